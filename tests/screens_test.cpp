// tavo-screens as a user runs it, on every system: in a folder of its own,
// with tapes and snapshots built from the formats' descriptions
// (tests/support/containers.h), checking its lines on both streams, its exit
// status and every file it leaves. Each BMP is the reference conversion of
// the screen (tests/support/pictures.h) and, where tavo is run on the same
// 6912 bytes, byte for byte tavo's; each .scr is the screen exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include <zlib.h>

#include "screen/screen.h"
#include "tests/support/containers.h"
#include "tests/support/load_tapes.h"
#include "tests/support/folder.h"
#include "tests/support/pictures.h"
#include "tests/support/printed.h"
#include "tests/support/process.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;
using folder::Bytes;
using folder::Snapshot;
using namespace containers;
using pictures::picture_of;

// Screens that differ everywhere (pictures, as tapes hold them in blocks
// no header names too), and RAM around them that is no screen.
const Bytes screen_a = picture_pattern(11, 0);
const Bytes screen_b = picture_pattern(12, 24);
const Bytes screen_c = picture_pattern(13, 48);
Bytes page_with(const Bytes& screen, std::uint32_t seed) { return join({screen, pattern(page_size - 6912, seed)}); }
Bytes ram48(const Bytes& screen) { return join({screen, pattern(3 * page_size - 6912, 3)}); }
// 128K banks: bank 5 holds screen_a, bank 7 screen_b.
std::vector<Bytes> banks128()
{
    std::vector<Bytes> banks;
    for (std::uint32_t bank = 0; bank < 8; ++bank)
        banks.push_back(bank == 5 ? page_with(screen_a, 50) : bank == 7 ? page_with(screen_b, 70) : pattern(page_size, 20 + bank));
    return banks;
}

// A zlib stream (RFC 1950) of `bytes`, made by zlib's own deflater.
Bytes zlib_stream(const Bytes& bytes)
{
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// The origin sentences, as the manual gives them.
std::string named(std::size_t block, const std::string& name) { return "From block " + std::to_string(block) + ", \"" + name + "\"."; }
std::string unnamed(std::size_t block) { return "From block " + std::to_string(block) + ", which no header names."; }
std::string bank(int number) { return "The screen on show in the snapshot: RAM bank " + std::to_string(number) + "."; }
std::string dump(std::size_t size) { return "A screen dump of " + std::to_string(size) + " bytes."; }

// A line of standard output: the file, its screen, the output, the origin.
std::string line(const std::string& file, std::size_t number, std::size_t screens, const std::string& output,
                 const std::string& origin)
{
    return file + ", screen " + std::to_string(number) + " of " + std::to_string(screens) + " -> " + output + ": " + origin + "\n";
}

// Between -d's folder and a name: the system's own separator.
using folder::separator;

const std::string usage = "Usage: tavo-screens [-i] [-w] [-b] [-n] [--scr] [--png [--scale N]] [-d DIR] [--list] FILE...\n";

// The lines of standard error, each "tavo-screens: FILE: " and words (on
// Windows each line feed after a carriage return, which goes).
std::vector<std::string> error_lines(std::string errors)
{
    std::erase(errors, '\r');
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = errors.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(errors.substr(start, end - start + 1));
    return lines;
}

std::string command_line(const std::vector<std::string>& arguments)
{
    std::string text = "tavo-screens";
    for (const auto& a : arguments)
        text += " '" + a + "'";
    return text;
}

// The game's tape: a named screen, a block of code, a screen no header names.
const Bytes game_tap = tap({header_block("loading"), screen_block(screen_a), header_block("code", 100),
                            tape_block(255, pattern(100, 4)), screen_block(screen_b)});
const Bytes one_tap = tap({header_block("title"), screen_block(screen_c)});
const Bytes no_screen_tap = tap({header_block("code", 100), tape_block(255, pattern(100, 5))});

class Screens : public folder::Test {
public:
    process::Outcome screens(const std::vector<std::string>& arguments, process::Setting setting = {})
    {
        setting.capture_errors = true;
        return process::run(TAVO_SCREENS_EXECUTABLE, arguments, root, setting);
    }

    // Runs it; checks standard output exactly, standard error's lines by
    // their start and what they say (the reader's own words are the
    // reader's tests'), and the exit status.
    void expect_run(const std::vector<std::string>& arguments, const std::string& output,
                    const std::vector<std::string>& errors, int exit_status)
    {
        SCOPED_TRACE(command_line(arguments));
        const process::Outcome outcome = screens(arguments);
        ASSERT_TRUE(outcome.finished) << "still running at the time limit";
        EXPECT_EQ(outcome.output, printed::as_printed(output));
        const std::vector<std::string> got = error_lines(outcome.errors);
        ASSERT_EQ(got.size(), errors.size()) << outcome.errors;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NE(got[i].find(errors[i]), std::string::npos) << got[i] << " has no: " << errors[i];
        EXPECT_EQ(outcome.exit_status, exit_status) << outcome.errors;
    }
};

// Every exit status, the names beside the input and in -d's folder, the
// switches, --scr; a file that fails leaves the others done.
TEST_F(Screens, CommandLines)
{
    const screen::SwitchFlags inverse_bright{.inverse = true, .bright_on = true};
    const Bytes tiny{7};
    const std::string cannot_open = "tavo-screens: missing.tap: ";
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
        std::vector<std::string> errors;   // what each line of standard error starts with or holds
        int exit_status;
        Snapshot outputs;                  // files besides the inputs afterwards
    };
    const std::vector<Case> cases = {
        {{}, "", {"tavo-screens: no FILE named", usage, "--help"}, 2, {}},
        {{"-b", "-n", "game.tap"}, "", {"tavo-screens: -b (bright on) and -n (bright off) exclude each other", usage, "--help"}, 2, {}},
        {{"-bn", "game.tap"}, "", {"exclude each other", usage, "--help"}, 2, {}},
        {{"-x", "game.tap"}, "", {"tavo-screens: no such option: -x", usage, "--help"}, 2, {}},
        {{"game.tap", "--bright"}, "", {"tavo-screens: no such option: --bright", usage, "--help"}, 2, {}},
        {{"game.tap", "-d"}, "", {"tavo-screens: -d needs a folder", usage, "--help"}, 2, {}},
        {{"game.tap", "--rom"}, "", {"tavo-screens: --rom needs a file", usage, "--help"}, 2, {}},
        {{"--rom=", "game.tap"}, "", {"tavo-screens: --rom needs a file", usage, "--help"}, 2, {}},
        {{"--version"}, "tavo-screens " TAVO_VERSION "\n", {}, 0, {}},
        {{"game.tap"},
         line("game.tap", 1, 2, "game.tap.1.bmp", named(2, "loading")) + line("game.tap", 2, 2, "game.tap.2.bmp", unnamed(5)),
         {}, 0,
         {{"game.tap.1.bmp", folder::file(picture_of(screen_a))}, {"game.tap.2.bmp", folder::file(picture_of(screen_b))}}},
        {{"one.tap", "s.scr"},
         line("one.tap", 1, 1, "one.tap.bmp", named(2, "title")) + line("s.scr", 1, 1, "s.scr.bmp", dump(6912)), {}, 0,
         {{"one.tap.bmp", folder::file(picture_of(screen_c))}, {"s.scr.bmp", folder::file(picture_of(screen_b))}}},
        {{"-b", "one.tap", "-i"}, line("one.tap", 1, 1, "one.tap.bmp", named(2, "title")), {}, 0,
         {{"one.tap.bmp", folder::file(picture_of(screen_c, inverse_bright))}}},
        {{"-w", "s.scr"}, line("s.scr", 1, 1, "s.scr.bmp", dump(6912)), {}, 0,
         {{"s.scr.bmp", folder::file(picture_of(screen_b, {.black_white = true}))}}},
        // --scr: the screens of tapes and snapshots as their bytes; a
        // screen dump is one already, and becomes its BMP.
        {{"--scr", "-i", "game.tap", "s.scr"},
         line("game.tap", 1, 2, "game.tap.1.scr", named(2, "loading")) + line("game.tap", 2, 2, "game.tap.2.scr", unnamed(5)) +
             line("s.scr", 1, 1, "s.scr.bmp", dump(6912)),
         {}, 0,
         {{"game.tap.1.scr", folder::file(screen_a)}, {"game.tap.2.scr", folder::file(screen_b)},
          {"s.scr.bmp", folder::file(picture_of(screen_b, {.inverse = true}))}}},
        {{"-d", "out", "game.tap"},
         line("game.tap", 1, 2, "out" + separator + "game.tap.1.bmp", named(2, "loading")) +
             line("game.tap", 2, 2, "out" + separator + "game.tap.2.bmp", unnamed(5)),
         {}, 0,
         {{"out/game.tap.1.bmp", folder::file(picture_of(screen_a))}, {"out/game.tap.2.bmp", folder::file(picture_of(screen_b))}}},
        {{"-dout/", "sub/one.tap"}, line("sub/one.tap", 1, 1, "out/one.tap.bmp", named(2, "title")), {}, 0,
         {{"out/one.tap.bmp", folder::file(picture_of(screen_c))}}},
        {{"-d", "missing", "one.tap"}, "", {"tavo-screens: missing: "}, 1, {}},
        // Exit status 1 for any file that fails, 3 for one that holds no
        // screen (and nothing else wrong); the others are done.
        {{"missing.tap", "one.tap"}, line("one.tap", 1, 1, "one.tap.bmp", named(2, "title")), {cannot_open}, 1,
         {{"one.tap.bmp", folder::file(picture_of(screen_c))}}},
        {{"none.tap", "s.scr"}, line("s.scr", 1, 1, "s.scr.bmp", dump(6912)), {"tavo-screens: none.tap: "}, 3,
         {{"s.scr.bmp", folder::file(picture_of(screen_b))}}},
        {{"damaged.tap"}, line("damaged.tap", 1, 2, "damaged.tap.1.bmp", unnamed(1)) + line("damaged.tap", 2, 2, "damaged.tap.2.bmp", unnamed(3)),
         {"tavo-screens: damaged.tap: Block 2 "}, 1,
         {{"damaged.tap.1.bmp", folder::file(picture_of(screen_a))}, {"damaged.tap.2.bmp", folder::file(picture_of(screen_c))}}},
        {{"tiny.scr"}, "", {"tavo-screens: tiny.scr: "}, 1, {}},
        {{"sub"}, "", {"tavo-screens: sub: "}, 1, {}},
        // The kind by the ending in any case; "--" before a name that
        // starts with a dash; "-" alone is a name.
        {{"LOUD.TaP"}, line("LOUD.TaP", 1, 1, "LOUD.TaP.bmp", named(2, "title")), {}, 0,
         {{"LOUD.TaP.bmp", folder::file(picture_of(screen_c))}}},
        {{"--", "-dash.tap"}, line("-dash.tap", 1, 1, "-dash.tap.bmp", named(2, "title")), {}, 0,
         {{"-dash.tap.bmp", folder::file(picture_of(screen_c))}}},
        {{"-"}, line("-", 1, 1, "-.bmp", dump(6912)), {}, 0, {{"-.bmp", folder::file(picture_of(screen_b))}}},
    };
    for (const auto& c : cases) {
        start_afresh();
        put("game.tap", game_tap);
        put("one.tap", one_tap);
        fs::create_directory(at("sub"));
        put("sub/one.tap", one_tap);
        put("LOUD.TaP", one_tap);
        put("-dash.tap", one_tap);
        put("s.scr", screen_b);
        put("-", screen_b);
        put("none.tap", no_screen_tap);
        put("damaged.tap", tap({screen_block(screen_a), screen_block(screen_b, false), screen_block(screen_c)}));
        put("tiny.scr", tiny);
        fs::create_directory(at("out"));
        Snapshot expected = now();
        for (const auto& [name, entry] : c.outputs)
            expected[name] = entry;
        expect_run(c.arguments, c.output, c.errors, c.exit_status);
        EXPECT_TRUE(folder::same(now(), expected)) << command_line(c.arguments);
    }
}

TEST_F(Screens, HelpGoesToStandardOutput)
{
    const process::Outcome outcome = screens({"--help", "game.tap"});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_TRUE(outcome.output.starts_with(printed::as_printed(usage))) << outcome.output;
    for (const char* option : {"-i", "-w", "-b", "-n", "--scr", "-d DIR", "--version"})
        EXPECT_NE(outcome.output.find(option), std::string::npos) << option;
    EXPECT_EQ(outcome.errors, "");
    EXPECT_TRUE(folder::same(now(), {}));
}

// Every kind the reader reads, as the page reads them: each screen in file
// order, its BMP the reference conversion of it, with switches too; --scr
// gives its bytes, and tavo's BMP of those bytes is tavo-screens' BMP.
TEST_F(Screens, EveryScreenOfEveryKind)
{
    const auto banks = banks128();
    std::map<std::uint8_t, Bytes> pages128, z80pages128;
    for (std::uint8_t number = 0; number < 8; ++number) {
        pages128[number] = banks[number];
        z80pages128[static_cast<std::uint8_t>(number + 3)] = banks[number];
    }
    const Bytes packed_a = zlib_stream(page_with(screen_a, 60));
    const Bytes packed_b = zlib_stream(banks[7]);
    struct Screen {
        Bytes memory;
        std::string origin;
    };
    struct Case {
        std::string name;
        Bytes file;
        std::vector<Screen> screens;
    };
    const std::vector<Case> cases = {
        {"game.tap", game_tap, {{screen_a, named(2, "loading")}, {screen_b, unnamed(5)}}},
        {"game.tzx",
         tzx({tzx_standard(header_block("first")), tzx_standard(screen_block(screen_a)), tzx_turbo(screen_block(screen_b)),
              tzx_pure_data(screen_block(screen_c))}),
         {{screen_a, named(2, "first")}, {screen_b, unnamed(3)}, {screen_c, unnamed(4)}}},
        {"48.sna", sna48(ram48(screen_a)), {{screen_a, bank(5)}}},
        {"128.sna", sna128(banks, 0x08), {{screen_b, bank(7)}}},
        {"128-bank5.sna", sna128(banks, 0x00), {{screen_a, bank(5)}}},
        {"v1.z80", z80v1(ram48(screen_c), false), {{screen_c, bank(5)}}},
        {"v1-packed.z80", z80v1(ram48(screen_a), true), {{screen_a, bank(5)}}},
        {"v3-48.z80", z80v3({{4, pattern(page_size, 4)}, {5, pattern(page_size, 5)}, {8, page_with(screen_b, 8)}}, 0, 0, true),
         {{screen_b, bank(5)}}},
        {"v3-128.z80", z80v3(z80pages128, 4, 0x08, true), {{screen_b, bank(7)}}},
        {"128.szx", szx(2, 0x08, pages128), {{screen_b, bank(7)}}},
        {"48-packed.szx", szx(1, 0, {{0, zlib_stream(pattern(page_size, 1))}, {2, zlib_stream(pattern(page_size, 2))}, {5, packed_a}}, true),
         {{screen_a, bank(5)}}},
        {"128-packed.SZX", szx(2, 0x0F, {{5, packed_a}, {7, packed_b}}, true), {{screen_b, bank(7)}}},
        {"128-stored.szx", szx(2, 0x08, {{5, zlib_stored(banks[5])}, {7, zlib_stored(banks[7])}}, true), {{screen_b, bank(7)}}},
        // A loading screen saved with its loader, as CODE 16384,6931.
        {"loader.tap", tap({header_block("loader", 6931), tape_block(255, join({screen_c, pattern(19, 7)}))}),
         {{screen_c, "From block 2, \"loader\": the first 6,912 of the 6,931 bytes of CODE its header says are loaded at "
                     "16384, the screen's address."}}},
        {"v2-128.z80", z80v2(z80pages128, 3, 0x08, true), {{screen_b, bank(7)}}},
    };
    const screen::SwitchFlags switches{.inverse = true, .black_white = true};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh();
        put(c.name, c.file);
        fs::create_directory(at("scr"));
        fs::create_directory(at("tavo"));
        std::string output, scr_output;
        Snapshot expected = now(), switched = now();
        const std::size_t count = c.screens.size();
        for (std::size_t i = 0; i < count; ++i) {
            const std::string stem = count > 1 ? c.name + "." + std::to_string(i + 1) : c.name;
            output += line(c.name, i + 1, count, stem + ".bmp", c.screens[i].origin);
            scr_output += line(c.name, i + 1, count, "scr" + separator + stem + ".scr", c.screens[i].origin);
            expected[stem + ".bmp"] = folder::file(picture_of(c.screens[i].memory));
            switched[stem + ".bmp"] = folder::file(picture_of(c.screens[i].memory, switches));
        }
        expect_run({c.name}, output, {}, 0);
        EXPECT_TRUE(folder::same(now(), expected));
        for (auto& [name, entry] : expected)   // replaced by the next run
            if (name.ends_with(".bmp"))
                entry = switched[name];
        expect_run({"-w", "-i", c.name}, output, {}, 0);
        EXPECT_TRUE(folder::same(now(), expected));

        expect_run({"--scr", "-d", "scr", c.name}, scr_output, {}, 0);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string stem = count > 1 ? c.name + "." + std::to_string(i + 1) : c.name;
            EXPECT_TRUE(same::screen(get("scr/" + stem + ".scr"), c.screens[i].memory)) << stem;
            // tavo on those bytes writes what tavo-screens wrote.
            const process::Outcome tavo = process::run(TAVO_EXECUTABLE, {"-i", "-w", "scr/" + stem + ".scr", "tavo/" + stem + ".bmp"}, root);
            ASSERT_TRUE(tavo.finished);
            EXPECT_EQ(tavo.exit_status, 0);
            EXPECT_TRUE(same::bmp(get("tavo/" + stem + ".bmp"), get(stem + ".bmp"))) << stem;
        }
    }
}

// A packed page that fails its check, or that inflates to more or fewer
// than 16,384 bytes, or not at all, is damaged: no file, exit status 1.
TEST_F(Screens, ADamagedPackedPageIsNoScreen)
{
    Bytes wrong_check = zlib_stream(page_with(screen_a, 60));
    wrong_check.back() ^= 1;
    Bytes cut = zlib_stream(page_with(screen_a, 60));
    cut.resize(cut.size() / 2);
    Bytes wrong_header = zlib_stream(page_with(screen_a, 60));
    wrong_header[0] = 0x79;   // method 9
    const struct {
        const char* what;
        Bytes page;
    } cases[] = {
        {"a wrong Adler-32", wrong_check},
        {"a page one byte longer", zlib_stream(join({page_with(screen_a, 60), {0}}))},
        {"a page one byte shorter", zlib_stream(Bytes(page_size - 1, 0))},
        {"a stream cut short", cut},
        {"a header of another method", wrong_header},
        {"no stream at all", pattern(900, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh();
        put("x.szx", szx(1, 0, {{5, c.page}}, true));
        const Snapshot before = now();
        expect_run({"x.szx"}, "", {"tavo-screens: x.szx: RAM page 5"}, 1);
        EXPECT_TRUE(folder::same(now(), before));
    }
}

// An output is never one of the run's inputs, by another name, a link, or
// a copy that may be it seen another way; nor the file standard output goes
// to. Each is refused with the file as it was, and the rest of the run
// done. Any other existing file is replaced whole.
TEST_F(Screens, AnOutputIsNeverAnInput)
{
    const Bytes old(40000, 0xEE);
    struct Case {
        const char* what;
        std::function<void(Screens&)> prepare;
        std::vector<std::string> arguments;
        std::string output;
        std::vector<std::string> errors;
        Snapshot outputs;   // files that differ afterwards
    };
    const std::string one = line("one.tap", 1, 1, "one.tap.bmp", named(2, "title"));
    std::vector<Case> cases = {
        {"another input of the run, by its name", [](Screens& t) { t.put("one.tap.bmp", screen_b); }, {"one.tap", "one.tap.bmp"},
         line("one.tap.bmp", 1, 1, "one.tap.bmp.bmp", dump(6912)), {"tavo-screens: one.tap: one.tap.bmp is the input one.tap.bmp"},
         {{"one.tap.bmp.bmp", folder::file(picture_of(screen_b))}}},
        {"an input by another path", [](Screens& t) { t.put("one.tap.bmp", screen_b); }, {"one.tap", "./sub/../one.tap.bmp"},
         line("./sub/../one.tap.bmp", 1, 1, "./sub/../one.tap.bmp.bmp", dump(6912)), {"is the input ./sub/../one.tap.bmp"},
         {{"one.tap.bmp.bmp", folder::file(picture_of(screen_b))}}},
        {"a hard link to an input",
         [](Screens& t) {
             t.put("keep.scr", screen_b);
             fs::create_hard_link(t.at("keep.scr"), t.at("one.tap.bmp"));
         },
         {"keep.scr", "one.tap"}, line("keep.scr", 1, 1, "keep.scr.bmp", dump(6912)), {"tavo-screens: one.tap: one.tap.bmp is the input keep.scr"},
         {{"keep.scr.bmp", folder::file(picture_of(screen_b))}}},
        {"a copy of an input, which may be it seen another way",
         [](Screens& t) {
             t.put("keep.scr", screen_b);
             t.put("one.tap.bmp", screen_b);
         },
         {"one.tap", "keep.scr"}, line("keep.scr", 1, 1, "keep.scr.bmp", dump(6912)),
         {"tavo-screens: one.tap: one.tap.bmp holds the same bytes as the input keep.scr"},
         {{"keep.scr.bmp", folder::file(picture_of(screen_b))}}},
        {"a folder", [](Screens& t) { fs::create_directories(t.at("one.tap.bmp/in")); }, {"one.tap"}, "",
         {"tavo-screens: one.tap: one.tap.bmp is not a plain file"}, {}},
        // Not kept: a file that is no input of the run, a copy of a file
        // that is none, an empty file.
        {"any other file", [&](Screens& t) { t.put("one.tap.bmp", old); }, {"one.tap"}, one, {},
         {{"one.tap.bmp", folder::file(picture_of(screen_c))}}},
        {"a copy of a file that is no input", [](Screens& t) {
             t.put("other.scr", screen_b);
             t.put("one.tap.bmp", screen_b);
         }, {"one.tap"}, one, {}, {{"one.tap.bmp", folder::file(picture_of(screen_c))}}},
        {"an empty file", [](Screens& t) { t.put("one.tap.bmp", {}); }, {"one.tap", "empty"}, one,
         {"tavo-screens: empty: "}, {{"one.tap.bmp", folder::file(picture_of(screen_c))}}},
#ifdef _WIN32
        {"an input in other capitals", [](Screens& t) { t.put("ONE.TAP.BMP", screen_b); }, {"one.tap", "ONE.TAP.BMP"},
         line("ONE.TAP.BMP", 1, 1, "ONE.TAP.BMP.bmp", dump(6912)), {"one.tap.bmp is the input ONE.TAP.BMP"},
         {{"ONE.TAP.BMP.bmp", folder::file(picture_of(screen_b))}}},
#else
        {"a symbolic link to an input",
         [](Screens& t) {
             t.put("keep.scr", screen_b);
             fs::create_symlink("keep.scr", t.at("one.tap.bmp"));
         },
         {"one.tap", "keep.scr"}, line("keep.scr", 1, 1, "keep.scr.bmp", dump(6912)), {"one.tap.bmp is the input keep.scr"},
         {{"keep.scr.bmp", folder::file(picture_of(screen_b))}}},
        {"the input given as a link, the output its file",
         [](Screens& t) {
             t.put("one.tap.bmp", screen_b);
             fs::create_symlink("one.tap.bmp", t.at("link.scr"));
         },
         {"one.tap", "link.scr"}, line("link.scr", 1, 1, "link.scr.bmp", dump(6912)), {"one.tap.bmp is the input link.scr"},
         {{"link.scr.bmp", folder::file(picture_of(screen_b))}}},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh();
        put("one.tap", one_tap);
        put("empty", {});
        fs::create_directory(at("sub"));
        c.prepare(*this);
        Snapshot expected = now();
        for (const auto& [name, entry] : c.outputs)
            expected[name] = entry;
        // An empty file is none of the kinds read: said, and no fault.
        expect_run(c.arguments, c.output, c.errors, c.errors.empty() || c.arguments.back() == "empty" ? 0 : 1);
        EXPECT_TRUE(folder::same(now(), expected));
    }
}

#ifndef _WIN32
// The file standard output goes to is no output: refused, and it holds the
// lines of the run alone.
TEST_F(Screens, TheFileStandardOutputGoesToIsNoOutput)
{
    put("one.tap", one_tap);
    put("s.scr", screen_b);
    const process::Outcome outcome =
        screens({"one.tap", "s.scr"}, {.where = process::Stdout::file, .stdout_file = at("one.tap.bmp")});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_NE(outcome.errors.find("tavo-screens: one.tap: one.tap.bmp is the file standard output goes to"), std::string::npos)
        << outcome.errors;
    const std::string lines = line("s.scr", 1, 1, "s.scr.bmp", dump(6912));
    EXPECT_EQ(outcome.output, lines);
    EXPECT_TRUE(folder::same(now(), {{"one.tap", folder::file(one_tap)}, {"s.scr", folder::file(screen_b)},
                                     {"one.tap.bmp", folder::file(Bytes(lines.begin(), lines.end()))},
                                     {"s.scr.bmp", folder::file(picture_of(screen_b))}}));
}

// Standard output that cannot be written: the files are written all the
// same, and the run fails, saying that their list is lost.
TEST_F(Screens, AStandardOutputThatCannotBeWrittenFailsTheRun)
{
    put("one.tap", one_tap);
    const process::Outcome outcome = screens({"one.tap"}, {.where = process::Stdout::full});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.errors, "tavo-screens: standard output cannot be written: the list of the files written is lost\n");
    EXPECT_TRUE(same::bmp(get("one.tap.bmp"), picture_of(screen_c)));
}
#endif

// Names in any language, with blanks; on Windows a device's name is
// refused, whatever its ending.
TEST_F(Screens, NamesInAnyLanguage)
{
    struct Case {
        std::string input;
        std::string output;   // empty: refused
    };
    const std::vector<Case> cases = {
        {"экран.tap", "экран.tap.bmp"},
        {"画面 ☺.tap", "画面 ☺.tap.bmp"},
        {std::string(200, 'l') + ".tap", std::string(200, 'l') + ".tap.bmp"},
#ifdef _WIN32
        {"aux.tap", ""},
        {"nul.tap", ""},
        {"COM1.x.tap", ""},
#else
        {"\xE9" "cran\xFF.tap", "\xE9" "cran\xFF.tap.bmp"},
        {" a b\nc .tap", " a b\nc .tap.bmp"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        start_afresh();
#ifdef _WIN32
        if (c.output.empty()) {   // a device, never a file: nothing is read, nothing made
            expect_run({c.input}, "", {"tavo-screens: " + c.input + ": "}, 1);
            EXPECT_TRUE(folder::same(now(), {}));
            continue;
        }
#endif
        put(c.input, one_tap);
        Snapshot expected = now();
        expected[c.output] = folder::file(picture_of(screen_c));
        expect_run({c.input}, line(c.input, 1, 1, c.output, named(2, "title")), {}, 0);
        EXPECT_TRUE(folder::same(now(), expected));
    }
}

// The tapes and snapshots an independent writer makes (Debian's
// fuse-emulator-utils), from the test's own: the screen put in comes out.
TEST_F(Screens, FilesAnotherToolMade)
{
#ifdef _WIN32
    GTEST_SKIP() << "the other tools are Linux programs";
#else
    for (const char* tool : {"snapconv", "tapeconv"})
        if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << tool << " is not installed (Debian's fuse-emulator-utils)";
    const auto banks = banks128();
    std::map<std::uint8_t, Bytes> z80pages128;
    for (std::uint8_t number = 0; number < 8; ++number)
        z80pages128[static_cast<std::uint8_t>(number + 3)] = banks[number];
    put("48k.sna", sna48(ram48(screen_a)));
    put("128k.z80", z80v3(z80pages128, 4, 0x08, true));
    put("game.tap", game_tap);
    const struct {
        const char* tool;
        const char* from;
        const char* to;
        std::vector<Bytes> screens;
    } cases[] = {
        {"snapconv", "48k.sna", "fuse-48.z80", {screen_a}}, {"snapconv", "48k.sna", "fuse-48.szx", {screen_a}},
        {"snapconv", "128k.z80", "fuse-128.szx", {screen_b}}, {"snapconv", "128k.z80", "fuse-128.sna", {screen_b}},
        {"tapeconv", "game.tap", "fuse-game.tzx", {screen_a, screen_b}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const std::string command = "cd '" + root.string() + "' && " + c.tool + " " + c.from + " " + c.to + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const process::Outcome outcome = screens({"--scr", c.to});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
        for (std::size_t i = 0; i < c.screens.size(); ++i) {
            const std::string name = std::string(c.to) + (c.screens.size() > 1 ? "." + std::to_string(i + 1) : "") + ".scr";
            EXPECT_TRUE(same::screen(get(name), c.screens[i])) << name;
        }
    }
#endif
}

#ifndef _WIN32
// The block after the line "<!-- MARKER -->" in the manual's source,
// without its fences.
std::string manual_block(const std::string& marker)
{
    std::ifstream in(fs::path(TAVO_SOURCE_DIR) / "docs" / "tavo-screens.1.md");
    std::string block, text;
    bool inside = false, found = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "<!-- " + marker + " -->") {
            found = true;
            std::getline(in, line);   // the opening fence
            inside = true;
            continue;
        }
        if (inside && line.starts_with("```"))
            return block;
        if (inside)
            block += line + "\n";
    }
    EXPECT_TRUE(found) << "the manual has no block " << marker;
    return block;
}
#endif

// The manual's session and recipes, run as they stand, with the built
// programs first on PATH.
TEST_F(Screens, TheManualsExamplesRunAsTheyStand)
{
#ifdef _WIN32
    GTEST_SKIP() << "the recipes are for a POSIX shell";
#else
    if (process::emulated())
        GTEST_SKIP() << "the programs run under an emulator, which a shell's PATH does not name";
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    const std::string programs = fs::absolute(TAVO_SCREENS_EXECUTABLE).parent_path().string();
    ASSERT_EQ(::setenv("PATH", (programs + ":" + path).c_str(), 1), 0);
    const auto shell = [&](const std::string& script) {
        put("recipe.sh", Bytes(script.begin(), script.end()));
        const process::Outcome outcome = process::run("/bin/sh", {"recipe.sh"}, root, {.capture_errors = true});
        fs::remove(at("recipe.sh"));
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 0) << script << outcome.errors;
        return outcome.output;
    };

    // The session: its command's lines, exactly.
    put("game.tap", game_tap);
    put("title.scr", screen_c);
    const std::string session = manual_block("transcript: lines");
    const std::size_t end_of_command = session.find('\n');
    ASSERT_TRUE(session.starts_with("$ ")) << session;
    EXPECT_EQ(shell(session.substr(2, end_of_command - 2)), session.substr(end_of_command + 1));

    // Every tape and snapshot of the folder, in any case, and nothing else.
    start_afresh();
    put("game.tap", game_tap);
    put("x.SNA", sna48(ram48(screen_a)));
    put("notes.txt", screen_b);
    shell(manual_block("recipe: screens"));
    Snapshot expected{{"game.tap", folder::file(game_tap)}, {"x.SNA", folder::file(sna48(ram48(screen_a)))},
                      {"notes.txt", folder::file(screen_b)}, {"screens", {folder::Entry::Kind::folder, {}, {}}},
                      {"screens/game.tap.1.bmp", folder::file(picture_of(screen_a))},
                      {"screens/game.tap.2.bmp", folder::file(picture_of(screen_b))},
                      {"screens/x.SNA.bmp", folder::file(picture_of(screen_a))}};
    EXPECT_TRUE(folder::same(now(), expected));

    // The exact screen, for tavo.
    start_afresh();
    put("game.z80", z80v1(ram48(screen_b), true));
    shell(manual_block("recipe: scr"));
    EXPECT_TRUE(same::screen(get("game.z80.scr"), screen_b));
    EXPECT_TRUE(same::bmp(get("inverse.bmp"), picture_of(screen_b, {.inverse = true})));
    ASSERT_EQ(::setenv("PATH", path.c_str(), 1), 0);
#endif
}

// ---- The emulated load --------------------------------------------------------

// A screen-sized block no header names that holds noise (encrypted or
// packed data) is no screen: left out beside a true screen, and said as a
// fault where the tape has no other.
TEST_F(Screens, ABlockOfNoiseIsNoScreen)
{
    const Bytes noise = pattern(6912, 77);
    put("noise.tap", tap({header_block("title"), screen_block(screen_a), screen_block(noise)}));
    put("only.tap", tap({screen_block(noise)}));
    expect_run({"noise.tap", "only.tap"}, line("noise.tap", 1, 1, "noise.tap.bmp", named(2, "title")),
               {"tavo-screens: only.tap: Block 1 has the length and flag of a screen, but its bytes are no picture"}, 3);
}

// A tape whose blocks hold no screen is loaded through the ROM named (the
// load's own tests are load_test.cpp): its loader's screen written, the
// origin line naming the load and the block; --no-load leaves it; without
// a ROM, standard error says once a run what to install and the rest is
// as before.
TEST_F(Screens, ATapeWhoseBlocksHoldNoScreenIsLoaded)
{
    if (!fs::exists(TAVO_TEST_ROM))
        GTEST_SKIP() << "no ROM at " TAVO_TEST_ROM " (Debian's opense-basic)";
    const std::string rom = TAVO_TEST_ROM;
    put("turbo.tzx", load_tapes::own_loader_tape(load_tapes::Turbo{}));
    put("game.tap", game_tap);
    put("basic.tap", load_tapes::tap({load_tapes::header(0, "p", 5, 10, 5),
                                      load_tapes::block(0xFF, load_tapes::basic_line(10, {0xF5}))}));
    const Bytes card(load_tapes::card.begin(), load_tapes::card.end());
    const std::string loaded = "From an emulated load of the tape: the screen its loader showed at the end of block 5.";
    const std::string none = "The tape holds no block";
    expect_run({"--rom", rom, "turbo.tzx", "basic.tap", "game.tap"},
               line("turbo.tzx", 1, 1, "turbo.tzx.bmp", loaded) + line("game.tap", 1, 2, "game.tap.1.bmp", named(2, "loading")) +
                   line("game.tap", 2, 2, "game.tap.2.bmp", unnamed(5)),
               {"tavo-screens: basic.tap: " + none}, 3);
    EXPECT_EQ(folder::read(root / "turbo.tzx.bmp"), picture_of(card));

    start_afresh();
    put("turbo.tzx", load_tapes::own_loader_tape(load_tapes::Turbo{}));
    expect_run({"--no-load", "--rom=" + rom, "turbo.tzx"}, "", {"tavo-screens: turbo.tzx: " + none}, 3);

    start_afresh();
    put("turbo.tzx", load_tapes::own_loader_tape(load_tapes::Turbo{}));
    put("again.tzx", load_tapes::own_loader_tape(load_tapes::Turbo{}));
    put("game.tap", game_tap);
    expect_run({"--rom", "no-such.rom", "turbo.tzx", "again.tzx", "game.tap"},
               line("game.tap", 1, 2, "game.tap.1.bmp", named(2, "loading")) +
                   line("game.tap", 2, 2, "game.tap.2.bmp", unnamed(5)),
               {"tavo-screens: turbo.tzx: its blocks hold no screen, and the ROM named by --rom cannot be read",
                "tavo-screens: turbo.tzx: " + none, "tavo-screens: again.tzx: " + none},
               3);
}

// A screen dump longer than a screen: its first 6912 bytes are the picture,
// and the origin gives the file's whole size, not the bytes read of it (the
// first 7,040 at most, a +3DOS header's 128 and a screen's).
TEST_F(Screens, AScreenDumpOfAnySizeIsSaidByItsSize)
{
    for (const std::size_t size : {std::size_t{6913}, std::size_t{7040}, std::size_t{7041}, std::size_t{100000}}) {
        start_afresh();
        const Bytes bytes = pattern(size, static_cast<std::uint32_t>(size));
        put("big.scr", bytes);
        expect_run({"big.scr"}, line("big.scr", 1, 1, "big.scr.bmp", dump(size)), {}, 0);
        EXPECT_TRUE(folder::same(now(), {{"big.scr", folder::file(bytes)}, {"big.scr.bmp", folder::file(picture_of(bytes))}}))
            << size << " bytes";
    }
}

}  // namespace
