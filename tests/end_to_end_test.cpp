// The program as a user runs it: in a folder of its own, with real files,
// checking every byte it prints, its exit status and the files it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bmp/bmp.h"
#include "screen/screen.h"
#include "tests/support/printed.h"
#include "tests/support/process.h"
#include "tests/support/reference.h"
#include "tests/support/shown_colours.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string printed(const std::string& messages, bool failed) { return printed::run(messages, failed); }

// A screen whose every byte differs from its neighbours, so that any
// misplaced, lost or doubled byte shows in the output.
Bytes sample_screen(std::size_t size = screen::memory_size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 256) % 256);
    return bytes;
}

// The bitmap file the program should write for these screen bytes, after
// changing the screen as the switches do.
Bytes expected_bmp(const Bytes& file, const std::function<void(screen::ScreenImage&)>& change = {})
{
    screen::ScreenImage image;
    std::copy_n(file.begin(), std::min(file.size(), image.memory.size()), image.memory.begin());
    if (change)
        change(image);
    const bmp::OutputImage out = reference::build_bmp(image);
    return Bytes(out.begin(), out.end());
}

void for_bitmap(screen::ScreenImage& image, std::uint8_t (*f)(std::uint8_t))
{
    for (std::size_t i = 0; i < screen::bitmap_size; ++i)
        image.memory[i] = f(image.memory[i]);
}
void for_attributes(screen::ScreenImage& image, std::uint8_t (*f)(std::uint8_t))
{
    for (std::size_t i = screen::bitmap_size; i < screen::memory_size; ++i)
        image.memory[i] = f(image.memory[i]);
}
void inverse(screen::ScreenImage& s) { for_bitmap(s, [](std::uint8_t b) { return static_cast<std::uint8_t>(~b); }); }
void black_white(screen::ScreenImage& s) { for_attributes(s, [](std::uint8_t) { return std::uint8_t{7}; }); }
void bright_on(screen::ScreenImage& s) { for_attributes(s, [](std::uint8_t b) { return static_cast<std::uint8_t>(b | 0x40); }); }
void bright_off(screen::ScreenImage& s) { for_attributes(s, [](std::uint8_t b) { return static_cast<std::uint8_t>(b & 0xBF); }); }

// File names are UTF-8 strings in these tests, on every system.
fs::path from_utf8(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }
std::string to_utf8(const fs::path& path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override { folder = process::make_temporary_directory(); }
    void TearDown() override { fs::remove_all(folder); }

    process::Outcome tavo(const std::vector<std::string>& arguments)
    {
        return process::run(TAVO_EXECUTABLE, arguments, folder);
    }

    void write(const std::string& name, const Bytes& bytes)
    {
        std::ofstream out(folder / from_utf8(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    Bytes read(const std::string& name)
    {
        std::ifstream in(folder / from_utf8(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Every file in the folder with its content.
    std::map<std::string, Bytes> files()
    {
        std::map<std::string, Bytes> found;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file())
                found[to_utf8(entry.path().filename())] = read(to_utf8(entry.path().filename()));
        return found;
    }

    fs::path folder;
};

// With a 6912-byte screen.scr in the folder.
TEST_F(EndToEnd, CommandLines)
{
    const Bytes input = sample_screen();
    const Bytes plain = expected_bmp(input);
    const Bytes empty;
    struct Case {
        std::vector<std::string> arguments;
        std::string messages;
        int exit_status;
        std::map<std::string, Bytes> outputs;   // files besides screen.scr afterwards
    };
    const Case cases[] = {
        {{}, "", 1, {}},
        {{"screen.scr"}, "Create file: screen.scr.bmp\n", 0, {{"screen.scr.bmp", plain}}},
        {{"screen.scr", "out.bmp"}, "Create file: out.bmp\n", 0, {{"out.bmp", plain}}},
        {{"-b", "screen.scr"}, "Create file: screen.scr.bmp\nBright is ON\n", 0,
         {{"screen.scr.bmp", expected_bmp(input, bright_on)}}},
        {{"screen.scr", "-b"}, "Create file: -b\n", 0, {{"-b", plain}}},
        {{"-x", "screen.scr"}, "Create file: screen.scr.bmp\n", 0, {{"screen.scr.bmp", plain}}},
        {{"-I", "screen.scr"}, "Create file: screen.scr.bmp\nInverse is ON\n", 0,
         {{"screen.scr.bmp", expected_bmp(input, inverse)}}},
        {{"-w", "-i", "screen.scr", "out.bmp"}, "Create file: out.bmp\nInverse is ON\nBlack-White is ON\n", 0,
         {{"out.bmp", expected_bmp(input, [](auto& s) { inverse(s); black_white(s); })}}},
        {{"-b", "-w", "screen.scr"}, "Create file: screen.scr.bmp\nBlack-White is ON\nBright is ON\n", 0,
         {{"screen.scr.bmp", expected_bmp(input, [](auto& s) { black_white(s); bright_on(s); })}}},
        {{"-n", "-w", "-i", "screen.scr"}, "Create file: screen.scr.bmp\nInverse is ON\nBlack-White is ON\nBright is OFF\n", 0,
         {{"screen.scr.bmp", expected_bmp(input, [](auto& s) { inverse(s); black_white(s); bright_off(s); })}}},
        {{"-n", "screen.scr"}, "Create file: screen.scr.bmp\nBright is OFF\n", 0,
         {{"screen.scr.bmp", expected_bmp(input, bright_off)}}},
        {{"-b", "-n", "screen.scr"}, "Create file: screen.scr.bmp\n\nError! Bright and NoBright (-b -n)!\n", 1,
         {{"screen.scr.bmp", empty}}},
        {{"-N", "-i", "-B", "screen.scr", "x"}, "Create file: x\n\nError! Bright and NoBright (-b -n)!\n", 1,
         {{"x", empty}}},
        {{"a", "b", "c"}, "", 1, {}},
        {{"-i", "screen.scr", "b", "c"}, "", 1, {}},
        {{"-b", "-i"}, "Error! Invalid input file!\n", 1, {}},
        {{"-b"}, "Invalid source-file name\n", 1, {}},
        {{"-bb", "screen.scr"}, "Invalid source-file name\n", 1, {}},
        {{"", "screen.scr"}, "Invalid source-file name\n", 1, {}},
        {{"missing.scr"}, "Invalid source-file name\n", 1, {}},
        {{"screen.scr", "screen.scr"}, "Can't create dest. file\n", 1, {}},
        {{"screen.scr", "./screen.scr"}, "Can't create dest. file\n", 1, {}},
        {{"screen.scr", "missing/out.bmp"}, "Can't create dest. file\n", 1, {}},
#ifndef _WIN32
        // Standard output is a file here: writing the picture into it would
        // mix it with the messages. (Windows has no name for it; a file the
        // shell holds open for writing is refused by the sharing rule.)
        {{"screen.scr", "/dev/stdout"}, "Can't create dest. file\n", 1, {}},
#endif
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.arguments)
            label += "'" + a + "' ";
        fs::remove_all(folder);
        fs::create_directory(folder);
        write("screen.scr", input);

        const process::Outcome outcome = tavo(c.arguments);
        EXPECT_EQ(outcome.output, printed(c.messages, c.exit_status != 0)) << label;
        EXPECT_EQ(outcome.exit_status, c.exit_status) << label;
        auto expected_files = c.outputs;
        expected_files["screen.scr"] = input;
        EXPECT_EQ(files(), expected_files) << label;
    }
}

TEST_F(EndToEnd, SizeRules)
{
    struct Case {
        std::size_t size;
        std::string messages;
        int exit_status;
        bool black_white;
    };
    const Case cases[] = {
        {0, "Create file: s.bmp\nError! Invalid input file!\n", 1, false},
        {1, "Create file: s.bmp\nError! Invalid input file!\n", 1, false},
        {2, "Create file: s.bmp\nBlack-White is ON\n", 0, true},
        {6144, "Create file: s.bmp\nBlack-White is ON\n", 0, true},
        {6145, "Create file: s.bmp\n", 0, false},
        {7000, "Create file: s.bmp\n", 0, false},
    };
    for (const auto& c : cases) {
        const Bytes input = sample_screen(c.size);
        write("s", input);
        const process::Outcome outcome = tavo({"s"});
        EXPECT_EQ(outcome.output, printed(c.messages, c.exit_status != 0)) << c.size;
        EXPECT_EQ(outcome.exit_status, c.exit_status) << c.size;
        const Bytes expected = c.exit_status != 0 ? Bytes{} : c.black_white ? expected_bmp(input, black_white)
                                                                           : expected_bmp(input);
        EXPECT_EQ(read("s.bmp"), expected) << c.size;
        EXPECT_EQ(read("s"), input) << c.size;
    }
}

// Another name for the input is still the input: refused, and the input
// keeps every byte.
TEST_F(EndToEnd, AnOutputThatIsTheInputByAnotherName)
{
    const Bytes input = sample_screen();
    write("screen.scr", input);
    fs::create_hard_link(folder / "screen.scr", folder / "linked.scr");
    std::vector<std::string> names = {"linked.scr", "../" + to_utf8(folder.filename()) + "/screen.scr"};
#ifdef _WIN32
    // Names that differ in case only, or in the separator, are one file.
    names.insert(names.end(), {"SCREEN.SCR", "Screen.Scr", ".\\screen.scr"});
#else
    fs::create_symlink("screen.scr", folder / "pointer.scr");
    names.push_back("pointer.scr");
#endif
    for (const std::string& name : names) {
        const process::Outcome outcome = tavo({"screen.scr", name});
        EXPECT_EQ(outcome.output, printed("Can't create dest. file\n", true)) << name;
        EXPECT_EQ(outcome.exit_status, 1) << name;
        EXPECT_EQ(read("screen.scr"), input) << name;
        EXPECT_EQ(read("linked.scr"), input) << name;
    }
}

// A device opens but has no size: no screen, and the output stays empty.
TEST_F(EndToEnd, ADeviceIsNoScreen)
{
#ifdef _WIN32
    const std::string device = "NUL";
#else
    const std::string device = "/dev/null";
#endif
    const process::Outcome outcome = tavo({device, "out.bmp"});
    EXPECT_EQ(outcome.output, printed("Create file: out.bmp\nError! Invalid input file!\n", true));
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(files(), (std::map<std::string, Bytes>{{"out.bmp", {}}}));
}

// Names in any language reach the files and the messages as typed.
TEST_F(EndToEnd, NamesInAnyLanguage)
{
    const Bytes input = sample_screen();
    for (const std::string name : {"экран.scr", "画面.scr"}) {
        write(name, input);
        const process::Outcome outcome = tavo({name});
        EXPECT_EQ(outcome.output, printed("Create file: " + name + ".bmp\n", false)) << name;
        EXPECT_EQ(outcome.exit_status, 0) << name;
        EXPECT_EQ(read(name + ".bmp"), expected_bmp(input)) << name;
    }
    const process::Outcome outcome = tavo({"-i", "экран.scr", "画面 экран.bmp"});
    EXPECT_EQ(outcome.output, printed("Create file: 画面 экран.bmp\nInverse is ON\n", false));
    EXPECT_EQ(read("画面 экран.bmp"), expected_bmp(input, inverse));
    EXPECT_EQ(files().size(), 5u);
}

TEST_F(EndToEnd, ReplacesAnExistingOutputWhole)
{
    const Bytes input = sample_screen();
    write("screen.scr", input);
    write("screen.scr.bmp", Bytes(40000, 0xEE));
    EXPECT_EQ(tavo({"screen.scr"}).exit_status, 0);
    EXPECT_EQ(read("screen.scr.bmp"), expected_bmp(input));

    // A later failure leaves it empty.
    write("screen.scr.bmp", Bytes(40000, 0xEE));
    EXPECT_EQ(tavo({"-b", "-n", "screen.scr"}).exit_status, 1);
    EXPECT_EQ(read("screen.scr.bmp"), Bytes{});
}

TEST_F(EndToEnd, ADirectoryIsNoInputAndNoOutput)
{
    fs::create_directory(folder / "shots");
    process::Outcome outcome = tavo({"shots"});
    EXPECT_EQ(outcome.output, printed("Invalid source-file name\n", true));
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_FALSE(fs::exists(folder / "shots.bmp"));

    write("screen.scr", sample_screen());
    fs::create_directory(folder / "screen.scr.bmp");
    outcome = tavo({"screen.scr"});
    EXPECT_EQ(outcome.output, printed("Can't create dest.file name\n", true));
    EXPECT_EQ(outcome.exit_status, 1);
    outcome = tavo({"screen.scr", "shots"});
    EXPECT_EQ(outcome.output, printed("Can't create dest. file\n", true));
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_TRUE(fs::is_empty(folder / "shots"));
}

TEST_F(EndToEnd, AnInputOfOverFourGibibytesIsAScreen)
{
    // Sparse: zeros but for a bright white-on-blue attribute at the start.
    {
        Bytes head(6912, 0);
        head[6144] = 0x4F;
        write("huge.scr", head);
    }
    fs::resize_file(folder / "huge.scr", (std::uintmax_t{1} << 32) + 1);
    const process::Outcome outcome = tavo({"huge.scr", "huge.bmp"});
    EXPECT_EQ(outcome.output, printed("Create file: huge.bmp\n", false));
    EXPECT_EQ(outcome.exit_status, 0);
    Bytes screen_bytes(6912, 0);
    screen_bytes[6144] = 0x4F;
    EXPECT_EQ(read("huge.bmp"), expected_bmp(screen_bytes));
}

TEST_F(EndToEnd, APlus3dosHeaderIsSkipped)
{
    Bytes file(128, 0);
    const char signature[] = "PLUS3DOS\x1A";
    std::copy(signature, signature + 9, file.begin());
    file[9] = 1;
    file[11] = 0x80;   // 7040 bytes in all
    file[12] = 0x1B;
    unsigned sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += file[static_cast<std::size_t>(i)];
    file[127] = static_cast<std::uint8_t>(sum);
    const Bytes body = sample_screen();
    file.insert(file.end(), body.begin(), body.end());
    write("disk.scr", file);

    const process::Outcome outcome = tavo({"disk.scr"});
    EXPECT_EQ(outcome.output, printed("Create file: disk.scr.bmp\n", false));
    EXPECT_EQ(read("disk.scr.bmp"), expected_bmp(body));
}

TEST_F(EndToEnd, AViewerSeesTheScreensColours)
{
    // Bright yellow ink on blue paper in the top left cell, a diagonal of ink
    // through it; the rest of the screen red ink on white, all paper.
    Bytes input(6912, 0);
    std::fill(input.begin() + 6144, input.end(), std::uint8_t{0x3A});
    input[6144] = 0x4E;
    for (int line = 0; line < 8; ++line)
        input[screen::bitmap_offset(line, line)] = static_cast<std::uint8_t>(0x80 >> line);
    write("card.scr", input);
    ASSERT_EQ(tavo({"card.scr"}).exit_status, 0);

    const Bytes out = read("card.scr.bmp");
    const std::vector<shown::Rgb> pixels = shown::decode(out.data(), out.size());
    ASSERT_EQ(pixels.size(), 256u * 192u);
    const shown::Rgb yellow{255, 255, 0}, blue{0, 0, 255}, light_grey{192, 192, 192};
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 256; ++x) {
            const shown::Rgb expected = (x < 8 && y < 8) ? (x == y ? yellow : blue) : light_grey;
            ASSERT_EQ(pixels[static_cast<std::size_t>(y * 256 + x)], expected) << x << "," << y;
        }
    }
}

TEST_F(EndToEnd, NamesOfAnyLength)
{
    // A path of over 300 bytes, in folders of 50-byte names.
    fs::path deep;
    for (int i = 0; i < 6; ++i)
        deep /= std::string(50, static_cast<char>('a' + i));
    fs::create_directories(folder / deep);
    const std::string input = (deep / "screen.scr").generic_string();
    ASSERT_GT(input.size(), 300u);
    write(input, sample_screen());

    const process::Outcome outcome = tavo({input});
    EXPECT_EQ(outcome.output, printed("Create file: " + input + ".bmp\n", false));
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(read(input + ".bmp"), expected_bmp(sample_screen()));
#ifdef _WIN32
    // MinGW's folder walk, which remove_all uses, stops at 260 characters:
    // take the deep end down by name first.
    fs::remove(folder / from_utf8(input));
    fs::remove(folder / from_utf8(input + ".bmp"));
    for (fs::path level = deep; !level.empty(); level = level.parent_path())
        fs::remove(folder / level);
#endif
}

}  // namespace
