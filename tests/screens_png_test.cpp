// tavo-screens' PNGs as a user runs it: --png, --scale, the flash as an
// animation, and the thumbnail as a file manager asks for one, through the
// thumbnailer file's own Exec line. Every picture is decoded by stb_image
// (tests/support/png_file.h), each frame, and compared with the reference
// BMP of the same screen and switches.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "tests/support/containers.h"
#include "tests/support/folder.h"
#include "tests/support/pictures.h"
#include "tests/support/png_file.h"
#include "tests/support/process.h"

namespace {

namespace screens_png {

namespace fs = std::filesystem;
using folder::Bytes;
using namespace containers;

// A screen with flashing cells (a random one: about half its cells), and
// the same with the flash bit cleared in every cell.
const Bytes flashing = pattern(6912, 21);
Bytes without_flash(Bytes screen)
{
    for (std::size_t i = 6144; i < screen.size(); ++i)
        screen[i] &= 0x7F;
    return screen;
}
const Bytes still = without_flash(pattern(6912, 22));

// The screen of a file of these bytes with the switches carried out, and
// its BMP; the BMP of its second phase, ink and paper swapped, by
// attribute, in the flashing cells.
screen::ScreenImage adjusted(const Bytes& file, const screen::SwitchFlags& flags)
{
    screen::ScreenImage image;
    std::copy_n(file.begin(), std::min<std::size_t>(file.size(), 6912), image.memory.begin());
    return pictures::adjusted(image, flags);
}
bool flashes(const screen::ScreenImage& image)
{
    return std::any_of(image.memory.begin() + 6144, image.memory.end(), [](std::uint8_t a) { return a & 0x80; });
}

// Whether `file` is the PNG of the screen `file_bytes` gives with `flags`
// at `width`: its default image the BMP's picture, and, when (and only when)
// a cell flashes, a second frame of the other phase; `animate` false: a
// still picture whatever the flash.
::testing::AssertionResult is_png_of(const Bytes& file, const Bytes& screen_file, const screen::SwitchFlags& flags,
                                     int width, bool animate = true)
{
    std::vector<png_file::Chunk> chunks;
    if (auto read = png_file::read_chunks(file, chunks); !read)
        return read;
    const screen::ScreenImage image = adjusted(screen_file, flags);
    const bool animated = animate && flashes(image);
    const std::vector<std::string> types = png_file::types_of(chunks);
    const bool has_animation = std::find(types.begin(), types.end(), "acTL") != types.end();
    if (has_animation != animated)
        return ::testing::AssertionFailure() << (animated ? "no animation" : "an animation") << " in the PNG";
    if (auto shown = png_file::shows(png_file::decode(file), pictures::bmp_of(image), width); !shown)
        return shown << " (the default image)";
    if (animated) {
        const png_file::Decoded second = png_file::second_frame(file, chunks);
        if (auto shown = png_file::shows(second, pictures::bmp_of(pictures::second_phase(image)), width); !shown)
            return shown << " (the second frame)";
    }
    return ::testing::AssertionSuccess();
}

class ScreensPng : public folder::Test {
public:
    process::Outcome screens(const std::vector<std::string>& arguments)
    {
        process::Setting setting;
        setting.capture_errors = true;
        return process::run(TAVO_SCREENS_EXECUTABLE, arguments, root, setting);
    }

    void put_inputs()
    {
        put("game.tap", tap({header_block("loading"), screen_block(flashing), header_block("code", 100),
                             tape_block(255, pattern(100, 4)), header_block("title"), screen_block(still)}));
        put("still.tap", tap({header_block("title"), screen_block(still)}));
        put("flash.scr", flashing);
        put("still.scr", still);
        put("short.scr", Bytes(flashing.begin(), flashing.begin() + 6144));
        put("part.scr", Bytes(flashing.begin(), flashing.begin() + 6145));
        put("snap.sna", sna48(join({flashing, pattern(3 * page_size - 6912, 3)})));
        put("none.tap", tap({header_block("code", 100), tape_block(255, pattern(100, 5))}));
        put("tiny.scr", Bytes{7});
    }
};

TEST_F(ScreensPng, EachPictureIsTheBmpsPixelsAndAFlashingOneIsAnimated)
{
    struct Output {
        std::string name;
        Bytes screen;   // the screen file it is of
    };
    struct Case {
        std::vector<std::string> arguments;
        screen::SwitchFlags flags;
        int width;
        std::vector<Output> outputs;
    };
    const screen::SwitchFlags none{}, black_white{.black_white = true};
    const std::vector<Case> cases = {
        {{"--png", "game.tap"}, none, 256, {{"game.tap.1.png", flashing}, {"game.tap.2.png", still}}},
        {{"-i", "-b", "--png", "game.tap"}, {.inverse = true, .bright_on = true}, 256,
         {{"game.tap.1.png", flashing}, {"game.tap.2.png", still}}},
        {{"--png", "-n", "snap.sna", "flash.scr"}, {.bright_off = true}, 256, {{"snap.sna.png", flashing}, {"flash.scr.png", flashing}}},
        // -w clears the flash; a dump of 6144 bytes is black-white by the
        // size rules, one of 6145 keeps its first attribute.
        {{"--png", "-w", "flash.scr"}, black_white, 256, {{"flash.scr.png", flashing}}},
        {{"--png", "short.scr"}, black_white, 256, {{"short.scr.png", Bytes(flashing.begin(), flashing.begin() + 6144)}}},
        {{"--png", "part.scr"}, none, 256, {{"part.scr.png", Bytes(flashing.begin(), flashing.begin() + 6145)}}},
        // Scaled: 3 x 3 and 8 x 8 squares, the flash too; the joined form.
        {{"--png", "--scale", "3", "still.scr", "flash.scr"}, none, 768, {{"still.scr.png", still}, {"flash.scr.png", flashing}}},
        {{"--scale=8", "--png", "-d", "out", "still.tap"}, none, 2048, {{"out/still.tap.png", still}}},
        {{"--png", "--scale", "2", "-i", "flash.scr"}, {.inverse = true}, 512, {{"flash.scr.png", flashing}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        start_afresh();
        put_inputs();
        fs::create_directory(at("out"));
        const process::Outcome outcome = screens(c.arguments);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
        EXPECT_EQ(outcome.errors, "");
        for (const Output& output : c.outputs) {
            SCOPED_TRACE(output.name);
            EXPECT_TRUE(is_png_of(get(output.name), output.screen, c.flags, c.width));
            EXPECT_FALSE(fs::exists(at(output.name.substr(0, output.name.size() - 4) + ".bmp")));
        }
    }
}

TEST_F(ScreensPng, ScrKeepsTheScreensOfTapesAsTheirBytes)
{
    put_inputs();
    const process::Outcome outcome = screens({"--png", "--scr", "still.tap", "still.scr"});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
    EXPECT_EQ(get("still.tap.scr"), still);
    EXPECT_TRUE(is_png_of(get("still.scr.png"), still, {}, 256));
}

TEST_F(ScreensPng, WrongOptionsAreUsageErrorsAndWriteNothing)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--scale", "2", "still.scr"},   // the BMP has one size
        {"--png", "--scale", "0", "still.scr"},
        {"--png", "--scale", "9", "still.scr"},
        {"--png", "--scale", "2x", "still.scr"},
        {"--png", "--scale=", "still.scr"},
        {"--png", "still.scr", "--scale"},
        {"--png", "--scales", "2", "still.scr"},
        {"--thumbnail", "128", "still.scr"},
        {"--thumbnail", "128", "still.scr", "a.png", "b.png"},
        {"--thumbnail", "7", "still.scr", "a.png"},
        {"--thumbnail", "4097", "still.scr", "a.png"},
        {"--thumbnail", "128", "--png", "still.scr", "a.png"},
        {"--thumbnail", "128", "-d", "out", "still.scr", "a.png"},
        {"--thumbnail", "128", "--scr", "still.tap", "a.png"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        start_afresh();
        put_inputs();
        fs::create_directory(at("out"));
        const folder::Snapshot before = now();
        const process::Outcome outcome = screens(arguments);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 2);
        EXPECT_EQ(outcome.output, "");
        EXPECT_TRUE(outcome.errors.starts_with("tavo-screens: ")) << outcome.errors;
        EXPECT_TRUE(folder::same(now(), before));
    }
}

// The thumbnailer's Exec line, its %s, %i and %o put in as a file manager
// puts them, each a word of its own; its command the program built here.
std::vector<std::string> exec_line(const std::string& size, const std::string& input, const std::string& output)
{
    std::ifstream file(fs::path(TAVO_SOURCE_DIR) / "share" / "thumbnailers" / "tavo.thumbnailer");
    std::string line;
    while (std::getline(file, line) && !line.starts_with("Exec="))
        ;
    std::istringstream words(line.substr(5));
    std::vector<std::string> arguments;
    for (std::string word; words >> word;)
        arguments.push_back(word == "%s" ? size : word == "%i" ? input : word == "%o" ? output : word);
    return arguments;
}

TEST_F(ScreensPng, TheThumbnailerWritesTheFirstScreenWithinTheSizeAskedFor)
{
    const auto exec = exec_line("128", "in", "out");
    ASSERT_GE(exec.size(), 4u) << "no Exec line";
    EXPECT_EQ(exec.front(), "tavo-screens");

    struct Case {
        std::string size, input;
        int width;      // 0: no thumbnail
        Bytes screen;   // the screen it shows
    };
    const std::vector<Case> cases = {
        {"128", "game.tap", 128, flashing},   // a tape: its first screen, still
        {"256", "snap.sna", 256, flashing},
        {"1000", "still.scr", 768, still},
        {"4096", "still.tap", 2048, still},
        {"511", "still.scr", 256, still},
        {"100", "still.scr", 64, still},
        {"8", "still.scr", 8, still},
        {"128", "none.tap", 0, {}},   // a tape without a screen
        {"128", "tiny.scr", 0, {}},   // a file that is no screen dump
        {"128", "missing.tap", 0, {}},
    };
    for (const Case& c : cases) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(c.input + " at " + c.size + (existing ? ", over an empty file" : ""));
            start_afresh();
            put_inputs();
            if (existing)
                put("thumbnail.png", Bytes{});
            std::vector<std::string> arguments = exec_line(c.size, c.input, "thumbnail.png");
            arguments.erase(arguments.begin());
            const process::Outcome outcome = screens(arguments);
            ASSERT_TRUE(outcome.finished);
            if (c.width == 0) {
                EXPECT_NE(outcome.exit_status, 0);
                EXPECT_NE(outcome.errors.find("No thumbnail"), std::string::npos) << outcome.errors;
                if (existing)
                    EXPECT_TRUE(get("thumbnail.png").empty());
                else
                    EXPECT_FALSE(fs::exists(at("thumbnail.png")));
                continue;
            }
            EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
            const int size = std::stoi(c.size);
            EXPECT_LE(c.width, size);
            EXPECT_GE(2 * c.width, std::min(size, 4096));
            EXPECT_TRUE(is_png_of(get("thumbnail.png"), c.screen, {}, c.width, false));
        }
    }
}

#ifndef _WIN32
// The manual's PNG recipe, run as it stands by the shell, the program built
// here first on the PATH.
TEST_F(ScreensPng, TheManualsRecipeRunsAsItStands)
{
    if (process::emulated())
        GTEST_SKIP() << "the program runs under an emulator, which a shell's PATH does not name";
    std::ifstream manual(fs::path(TAVO_SOURCE_DIR) / "docs" / "tavo-screens.1.md");
    std::string recipe, line;
    while (std::getline(manual, line) && line != "<!-- recipe: png -->")
        ;
    std::getline(manual, line);   // the opening fence
    while (std::getline(manual, line) && !line.starts_with("```"))
        recipe += line + "\n";
    ASSERT_FALSE(recipe.empty()) << "the manual has no recipe png";

    put_inputs();
    put("recipe.sh", Bytes(recipe.begin(), recipe.end()));
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    const std::string programs = fs::absolute(TAVO_SCREENS_EXECUTABLE).parent_path().string();
    ASSERT_EQ(::setenv("PATH", (programs + ":" + path).c_str(), 1), 0);
    const process::Outcome outcome = process::run("/bin/sh", {"recipe.sh"}, root, {.capture_errors = true});
    ASSERT_EQ(::setenv("PATH", path.c_str(), 1), 0);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 0) << recipe << outcome.errors;
    EXPECT_TRUE(is_png_of(get("game.tap.1.png"), flashing, {}, 512));
    EXPECT_TRUE(is_png_of(get("game.tap.2.png"), still, {}, 512));
}
#endif

}  // namespace screens_png

}  // namespace
