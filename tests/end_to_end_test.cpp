// The program as a user runs it, on every system: in a folder of its own,
// with real files, checking every byte it prints, its exit status and every
// file it leaves. What differs between systems is in rows of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "screen/screen.h"
#include "tests/support/builders.h"
#include "tests/support/folder.h"
#include "tests/support/printed.h"
#include "tests/support/process.h"
#include "tests/support/reference.h"
#include "tests/support/pictures.h"
#include "tests/support/same_bytes.h"
#include "tests/support/shown_colours.h"

namespace {

namespace fs = std::filesystem;
using folder::Bytes;
using folder::Snapshot;

using pictures::numbered;
using pictures::picture_of;

// The switches, as flags.
constexpr screen::SwitchFlags inverse{.inverse = true};
constexpr screen::SwitchFlags bright_on{.bright_on = true};
constexpr screen::SwitchFlags bright_off{.bright_off = true};

// An arguments list, for a test log.
std::string shown(const std::vector<std::string>& arguments)
{
    std::string text = "tavo";
    for (const auto& a : arguments)
        text += " '" + a + "'";
    return text;
}

class EndToEnd : public folder::Test {
public:
    process::Outcome tavo(const std::vector<std::string>& arguments)
    {
        return process::run(TAVO_EXECUTABLE, arguments, root);
    }

    // Runs the program and checks what it printed and how it exited.
    void expect_run(const std::vector<std::string>& arguments, const std::string& messages, int exit_status)
    {
        SCOPED_TRACE(shown(arguments));
        const process::Outcome outcome = tavo(arguments);
        ASSERT_TRUE(outcome.finished) << "still running at the time limit";
        EXPECT_EQ(outcome.output, printed::run(messages, exit_status != 0));
        EXPECT_EQ(outcome.exit_status, exit_status);
    }
};

// With a 6912-byte screen.scr in the folder.
TEST_F(EndToEnd, CommandLines)
{
    const Bytes input = numbered();
    const Bytes plain = picture_of(input);
    const Bytes empty;
    using printed::created;
    struct Case {
        std::vector<std::string> arguments;
        std::string messages;
        int exit_status;
        Snapshot outputs;   // files besides screen.scr afterwards
    };
    const std::vector<Case> cases = {
        {{}, "", 1, {}},
        {{"screen.scr"}, created("screen.scr.bmp"), 0, {{"screen.scr.bmp", folder::file(plain)}}},
        {{"screen.scr", "out.bmp"}, created("out.bmp"), 0, {{"out.bmp", folder::file(plain)}}},
        {{"-b", "screen.scr"}, created("screen.scr.bmp") + printed::bright_on, 0,
         {{"screen.scr.bmp", folder::file(picture_of(input, bright_on))}}},
        {{"screen.scr", "-b"}, created("-b"), 0, {{"-b", folder::file(plain)}}},
        {{"-x", "screen.scr"}, created("screen.scr.bmp"), 0, {{"screen.scr.bmp", folder::file(plain)}}},
        {{"-I", "screen.scr"}, created("screen.scr.bmp") + printed::inverse_on, 0,
         {{"screen.scr.bmp", folder::file(picture_of(input, inverse))}}},
        {{"-w", "-i", "screen.scr", "out.bmp"}, created("out.bmp") + printed::inverse_on + printed::black_white_on, 0,
         {{"out.bmp", folder::file(picture_of(input, {.inverse = true, .black_white = true}))}}},
        {{"-b", "-w", "screen.scr"}, created("screen.scr.bmp") + printed::black_white_on + printed::bright_on, 0,
         {{"screen.scr.bmp", folder::file(picture_of(input, {.black_white = true, .bright_on = true}))}}},
        {{"-n", "-w", "-i", "screen.scr"},
         created("screen.scr.bmp") + printed::inverse_on + printed::black_white_on + printed::bright_off, 0,
         {{"screen.scr.bmp",
           folder::file(picture_of(input, {.inverse = true, .black_white = true, .bright_off = true}))}}},
        {{"-n", "screen.scr"}, created("screen.scr.bmp") + printed::bright_off, 0,
         {{"screen.scr.bmp", folder::file(picture_of(input, bright_off))}}},
        {{"-b", "-n", "screen.scr"}, created("screen.scr.bmp") + printed::bright_conflict, 1,
         {{"screen.scr.bmp", folder::file(empty)}}},
        {{"-N", "-i", "-B", "screen.scr", "x"}, created("x") + printed::bright_conflict, 1, {{"x", folder::file(empty)}}},
        {{"a", "b", "c"}, "", 1, {}},
        {{"-i", "screen.scr", "b", "c"}, "", 1, {}},
        {{"-b", "-i"}, printed::invalid_input, 1, {}},
        {{"-b"}, printed::invalid_source, 1, {}},
        {{"-bb", "screen.scr"}, printed::invalid_source, 1, {}},
        {{"", "screen.scr"}, printed::invalid_source, 1, {}},
        {{"missing.scr"}, printed::invalid_source, 1, {}},
        {{"screen.scr", "missing/out.bmp"}, printed::cannot_create_named, 1, {}},
    };
    for (const auto& c : cases) {
        start_afresh();
        put("screen.scr", input);
        expect_run(c.arguments, c.messages, c.exit_status);
        Snapshot expected = c.outputs;
        expected["screen.scr"] = folder::file(input);
        EXPECT_TRUE(folder::same(now(), expected)) << shown(c.arguments);
    }
}

TEST_F(EndToEnd, SizeRules)
{
    using printed::created;
    struct Case {
        std::size_t size;
        std::string messages;
        int exit_status;
        bool black_white;
    };
    const Case cases[] = {
        {0, created("s.bmp") + printed::invalid_input, 1, false},
        {1, created("s.bmp") + printed::invalid_input, 1, false},
        {2, created("s.bmp") + printed::black_white_on, 0, true},
        {6144, created("s.bmp") + printed::black_white_on, 0, true},
        {6145, created("s.bmp"), 0, false},
        {7000, created("s.bmp"), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes");
        start_afresh();
        const Bytes input = numbered(c.size);
        put("s", input);
        const Bytes expected = c.exit_status != 0 ? Bytes{} : picture_of(input, {.black_white = c.black_white});
        // Run again over what the first run left, as over a folder done
        // before: the same words, the same files.
        for (const char* run : {"first run", "second run"}) {
            SCOPED_TRACE(run);
            expect_run({"s"}, c.messages, c.exit_status);
            EXPECT_TRUE(folder::same(now(), {{"s", folder::file(input)}, {"s.bmp", folder::file(expected)}}));
        }
    }
}

TEST_F(EndToEnd, APlus3dosHeaderIsSkipped)
{
    const Bytes body = numbered();
    put("disk.scr", build::with_plus3dos_header(body));
    expect_run({"disk.scr"}, printed::created("disk.scr.bmp"), 0);
    EXPECT_TRUE(same::bmp(get("disk.scr.bmp"), picture_of(body)));
}

// Sizes a 32-bit reading gets wrong: 2 GiB and 3 GiB would read as negative
// (and a 32-bit file offset cannot open them at all), 4 GiB as 0 and
// 4 GiB + 1 as 1 (too small), 4 GiB + 6144 as a bitmap alone (black-white
// forced). Each is a screen followed by a hole, and converts as the screen.
TEST_F(EndToEnd, AnInputPastTwoGibibytesIsJudgedByItsTrueSize)
{
    constexpr std::uint64_t gib = std::uint64_t{1} << 30;
    const Bytes screen_bytes = numbered();
    for (const std::uint64_t size : {2 * gib, 3 * gib, 4 * gib, 4 * gib + 1, 4 * gib + 6144}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        start_afresh();
        put("big", screen_bytes);
        fs::resize_file(at("big"), size);
        expect_run({"big", "big.bmp"}, printed::created("big.bmp"), 0);
        EXPECT_TRUE(same::bmp(get("big.bmp"), picture_of(screen_bytes)));
        EXPECT_EQ(fs::file_size(at("big")), size);
    }
}

// Another name for the input is still the input: refused, and every file
// keeps every byte.
TEST_F(EndToEnd, AnOutputThatIsTheInputIsRefused)
{
    using printed::cannot_create_derived;
    using printed::cannot_create_named;
    struct Case {
        const char* what;
        std::vector<std::string> arguments;   // <folder> stands for the folder's absolute path
        std::string messages;
    };
    const std::vector<Case> cases = {
        {"the same name", {"s.scr", "s.scr"}, cannot_create_named},
        {"dot slash", {"s.scr", "./s.scr"}, cannot_create_named},
        {"through a folder and back", {"s.scr", "sub/../s.scr"}, cannot_create_named},
        {"through the parent folder", {"s.scr", "../<name>/s.scr"}, cannot_create_named},
        {"the absolute path", {"-b", "s.scr", "<folder>/s.scr"}, cannot_create_named},
        {"a hard link", {"s.scr", "hard.scr"}, cannot_create_named},
        {"a derived name that is a hard link", {"t"}, cannot_create_derived},
        // A copy, byte for byte, is taken for the input (a second view of a
        // folder shows the input so), and keeping it loses nothing.
        {"a copy", {"s.scr", "copy.scr"}, cannot_create_named},
        {"a derived name that is a copy", {"v"}, cannot_create_derived},
#ifdef _WIN32
        // Names that differ in case only, or in the separator, are one file.
        {"in capitals", {"s.scr", "S.SCR"}, cannot_create_named},
        {"in mixed case", {"s.scr", "S.Scr"}, cannot_create_named},
        {"dot backslash", {"s.scr", ".\\s.scr"}, cannot_create_named},
#else
        {"a symbolic link", {"s.scr", "soft.scr"}, cannot_create_named},
        {"a link to a link", {"soft.scr", "softer.scr"}, cannot_create_named},
        {"the input through a link, the output by name", {"soft.scr", "s.scr"}, cannot_create_named},
        {"a derived name that is a symbolic link", {"u"}, cannot_create_derived},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh();
        put("s.scr", numbered());
        fs::create_directory(at("sub"));
        fs::create_hard_link(at("s.scr"), at("hard.scr"));
        fs::create_hard_link(at("s.scr"), at("t"));
        fs::create_hard_link(at("s.scr"), at("t.bmp"));
        put("copy.scr", numbered());
        put("v", numbered(7000));
        put("v.bmp", numbered(7000));
#ifndef _WIN32
        fs::create_symlink("s.scr", at("soft.scr"));
        fs::create_symlink("soft.scr", at("softer.scr"));
        fs::create_hard_link(at("s.scr"), at("u"));
        fs::create_symlink("s.scr", at("u.bmp"));
#endif
        const Snapshot before = now();
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments) {
            if (argument.starts_with("<folder>"))
                argument = folder::to_utf8(root) + argument.substr(8);
            if (argument.starts_with("../<name>"))
                argument = "../" + folder::to_utf8(root.filename()) + argument.substr(9);
        }
        expect_run(arguments, c.messages, 1);
        EXPECT_TRUE(folder::same(now(), before));
    }
}

// The file standard output goes to is no output: the picture would be
// mixed into the messages. Refused, and the file holds the messages alone
// (on Windows it is open for writing, and the output shares the reading
// only).
TEST_F(EndToEnd, TheFileStandardOutputGoesToIsRefused)
{
    put("s.scr", numbered());
    const Snapshot before = now();
    const std::string standard_output = "../" + folder::to_utf8(root.filename()) + ".stdout";
#ifdef _WIN32
    const process::Setting setting{};   // standard output is captured through that file
#else
    const process::Setting setting{.where = process::Stdout::file};
#endif
    const process::Outcome outcome = process::run(TAVO_EXECUTABLE, {"s.scr", standard_output}, root, setting);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.output, printed::run(printed::cannot_create_named, true));
    EXPECT_TRUE(folder::same(now(), before));
}

// Inputs that are no screen, or no file at all: each fails with its
// message, never hangs, and leaves at most an empty output.
TEST_F(EndToEnd, AnInputThatIsNoScreenFails)
{
    using printed::created;
    using printed::invalid_input;
    struct Case {
        const char* what;
        std::function<void(EndToEnd&)> prepare;
        std::vector<std::string> arguments;
        std::string messages;
        const char* left_empty;   // the output it leaves behind with length 0, if any
    };
    std::vector<Case> cases = {
        {"an empty file", [](EndToEnd& t) { t.put("e", Bytes{}); }, {"e"}, created("e.bmp") + invalid_input, "e.bmp"},
        {"a 1-byte file, black-white asked for", [](EndToEnd& t) { t.put("one", Bytes{1}); }, {"-w", "one"},
         created("one.bmp") + invalid_input, "one.bmp"},
#ifdef _WIN32
        {"an empty device", {}, {"NUL", "out.bmp"}, created("out.bmp") + invalid_input, "out.bmp"},
#else
        {"an empty device", {}, {"/dev/null", "out.bmp"}, created("out.bmp") + invalid_input, "out.bmp"},
        {"an endless device", {}, {"/dev/zero", "out.bmp"}, created("out.bmp") + invalid_input, "out.bmp"},
        {"a FIFO nobody writes", [](EndToEnd& t) { ASSERT_EQ(::mkfifo(t.at("f").c_str(), 0644), 0); }, {"f"},
         created("f.bmp") + invalid_input, "f.bmp"},
#endif
    };
#ifndef _WIN32
    // A file that claims a size and fails to read (the loopback device has
    // no speed), where the system has one.
    const char* const unreadable = "/sys/class/net/lo/speed";
    const int descriptor = ::open(unreadable, O_RDONLY);
    char byte = 0;
    if (descriptor != -1 && ::read(descriptor, &byte, 1) == -1 && fs::file_size(unreadable) > 1)
        cases.push_back({"a file that claims a size and fails to read", {}, {unreadable, "out.bmp"},
                         created("out.bmp") + invalid_input, "out.bmp"});
    if (descriptor != -1)
        ::close(descriptor);
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh();
        if (c.prepare)
            c.prepare(*this);
        Snapshot expected = now();
        if (c.left_empty != nullptr)
            expected[c.left_empty] = folder::file({});
        expect_run(c.arguments, c.messages, 1);
        EXPECT_TRUE(folder::same(now(), expected));
    }
}

// A folder is no input and no output; one that is in the way keeps what
// it holds.
TEST_F(EndToEnd, AFolderIsNoInputAndNoOutput)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string messages;
    };
    const Case cases[] = {
        {"a folder as the input", {"d"}, printed::invalid_source},
        {"a folder as the named output", {"s.scr", "d"}, printed::cannot_create_named},
        {"a folder under the derived output name", {"-i", "s.scr"}, printed::cannot_create_derived},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh();
        put("s.scr", numbered());
        fs::create_directory(at("d"));
        put("d/kept", Bytes{'k'});
        fs::create_directory(at("s.scr.bmp"));
        const Snapshot before = now();
        expect_run(c.arguments, c.messages, 1);
        EXPECT_TRUE(folder::same(now(), before));
    }
}

// Names are taken byte for byte, however long and whatever their bytes:
// the derived name is the whole input name with ".bmp" after it, and a
// name the system refuses is refused, never shortened.
TEST_F(EndToEnd, NamesOfAnyLengthAndInAnyLanguage)
{
    using printed::created;
    std::string fifty_each;   // a path of over 300 bytes in folders of 50-byte names
    for (int i = 0; i < 6; ++i)
        fifty_each += std::string(50, static_cast<char>('a' + i)) + "/";
    fifty_each += "screen.scr";
    const std::string long_folders = std::string(120, 'd') + "/" + std::string(120, 'e');
    const std::string three_hundred = long_folders + "/" + std::string(300 - long_folders.size() - 1, 'f');
    const std::string a251(251, 'a'), a252(252, 'a'), b255(255, 'b');
    struct Case {
        const char* what;
        std::string input;                    // made in the folder, unless it is s.scr
        std::vector<std::string> arguments;
        std::string messages;
        std::string picture;                  // the file that gets the picture; empty: none
        screen::SwitchFlags change = {};      // what the switches do to it
    };
    const std::vector<Case> cases = {
        {"a path of over 300 bytes", fifty_each, {fifty_each}, created(fifty_each + ".bmp"), fifty_each + ".bmp"},
        {"a path of 300 bytes", three_hundred, {three_hundred}, created(three_hundred + ".bmp"),
         three_hundred + ".bmp"},
        {"a name of 251 bytes", a251, {a251}, created(a251 + ".bmp"), a251 + ".bmp"},
        {"a name of 251 bytes, the output one of 255", a251, {a251, b255}, created(b255), b255},
        {"a name of 252 bytes: the derived name is one too long", a252, {a252}, printed::cannot_create_derived, ""},
        {"an output name too long for the system", "s.scr", {"s.scr", std::string(300, 'o')},
         printed::cannot_create_named, ""},
        {"an input name too long for the system", "s.scr", {std::string(300, 'n')}, printed::invalid_source, ""},
        {"Cyrillic", "экран.scr", {"экран.scr"}, created("экран.scr.bmp"), "экран.scr.bmp"},
        {"Japanese", "画面.scr", {"画面.scr"}, created("画面.scr.bmp"), "画面.scr.bmp"},
        {"an output name with a blank and a symbol", "s.scr", {"s.scr", "画面 ☺.bmp"}, created("画面 ☺.bmp"),
         "画面 ☺.bmp"},
        {"both names in other scripts, a switch before them", "экран.scr", {"-i", "экран.scr", "画面 экран.bmp"},
         created("画面 экран.bmp") + printed::inverse_on, "画面 экран.bmp", inverse},
        {"a dash alone", "-", {"-"}, created("-.bmp"), "-.bmp"},
#ifndef _WIN32
        {"bytes that are not UTF-8", "\xE9" "cran\xFF.scr", {"\xE9" "cran\xFF.scr"},
         created("\xE9" "cran\xFF.scr.bmp"), "\xE9" "cran\xFF.scr.bmp"},
        {"blanks and a line feed", " a b\nc ", {" a b\nc "}, created(" a b\nc .bmp"), " a b\nc .bmp"},
#endif
    };
    const Bytes input = numbered();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh();
        put("s.scr", input);
        fs::create_directories(at(c.input).parent_path());
        put(c.input, input);
        Snapshot expected = now();
        if (!c.picture.empty())
            expected[c.picture] = folder::file(picture_of(input, c.change));
        expect_run(c.arguments, c.messages, c.picture.empty() ? 1 : 0);
        EXPECT_TRUE(folder::same(now(), expected));
    }
}

// A device takes the picture as it is: there is nothing to cut. On
// Windows, only the null device: a name that is any other device is
// refused, whatever its extension.
TEST_F(EndToEnd, ADeviceAsTheOutput)
{
    struct Case {
        const char* device;
        std::string messages;
        int exit_status;
    };
    const Case cases[] = {
#ifdef _WIN32
        {"NUL", printed::created("NUL"), 0},
        {"nul.bmp", printed::created("nul.bmp"), 0},
        // Any other device is refused: the picture would go to a port.
        {"AUX.bmp", printed::cannot_create_named, 1},
        {"aux", printed::cannot_create_named, 1},
        {"aux .bmp", printed::cannot_create_named, 1},
        {"CON", printed::cannot_create_named, 1},
        {"com1.bmp", printed::cannot_create_named, 1},
        {"COM\xC2\xB9.bmp", printed::cannot_create_named, 1},
        {"sub\\LPT9.tar.gz", printed::cannot_create_named, 1},
        {"PRN.txt", printed::cannot_create_named, 1},
#else
        {"/dev/null", printed::created("/dev/null"), 0},
        {"/dev/full", printed::created("/dev/full") + printed::cannot_write, 1},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        start_afresh();
        put("s.scr", numbered());
        const Snapshot before = now();
        expect_run({"s.scr", c.device}, c.messages, c.exit_status);
        EXPECT_TRUE(folder::same(now(), before));
    }
}

// The input is only read: a file the system will not open for writing
// (the running program itself) converts like any other.
TEST_F(EndToEnd, AFileThatCannotBeWrittenIsAnInput)
{
    const fs::path program = fs::absolute(TAVO_EXECUTABLE);
    const Bytes before = folder::read(program);
    ASSERT_GT(before.size(), 6912u);
    expect_run({folder::to_utf8(program), "out.bmp"}, printed::created("out.bmp"), 0);
    EXPECT_TRUE(same::bmp(get("out.bmp"), picture_of(before)));
    EXPECT_TRUE(same::bytes(folder::read(program), before));
}

TEST_F(EndToEnd, ReplacesAnExistingOutputWhole)
{
    const Bytes input = numbered();
    put("screen.scr", input);
    put("screen.scr.bmp", Bytes(40000, 0xEE));
    expect_run({"screen.scr"}, printed::created("screen.scr.bmp"), 0);
    EXPECT_TRUE(same::bmp(get("screen.scr.bmp"), picture_of(input)));

    // A later failure leaves it empty.
    put("screen.scr.bmp", Bytes(40000, 0xEE));
    expect_run({"-b", "-n", "screen.scr"}, printed::created("screen.scr.bmp") + printed::bright_conflict, 1);
    EXPECT_TRUE(same::bytes(get("screen.scr.bmp"), Bytes{}));
}

TEST_F(EndToEnd, AViewerSeesTheScreensColours)
{
    // Bright yellow ink on blue paper in the top left cell, a diagonal of ink
    // through it; the rest of the screen red ink on white, all paper.
    screen::ScreenImage image;
    for (int row = 0; row < 24; ++row)
        for (int column = 0; column < 32; ++column)
            build::set_cell(image, column, row, build::attribute(build::red, build::white));
    build::set_cell(image, 0, 0, build::attribute(build::yellow, build::blue, true));
    for (int line = 0; line < 8; ++line)
        build::set_pixel(image, line, line);
    put("card.scr", image.memory);
    expect_run({"card.scr"}, printed::created("card.scr.bmp"), 0);

    const Bytes out = get("card.scr.bmp");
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

}  // namespace
