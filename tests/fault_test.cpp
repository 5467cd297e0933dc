// The built program against what goes wrong around it: outputs that cannot
// be written, outputs that are the input in disguise, inputs that are no
// files, sizes past 4 GiB, standard output closed or full, long and
// non-ASCII names. Each case runs in a folder of its own and checks what is
// printed, the exit status and every file left in the folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fault_process.h"
#include "tests/support/printed.h"
#include "tests/support/process.h"
#include "tests/support/reference.h"
#include "tools/testcard.h"

namespace {

namespace fs = std::filesystem;
using fault_process::Stdout;

using printed::usage_tail;
const std::string invalid_source = "Invalid source-file name\n";
const std::string cannot_create_derived = "Can't create dest.file name\n";
const std::string cannot_create_named = "Can't create dest. file\n";
const std::string invalid_input = "Error! Invalid input file!\n";
const std::string cannot_write = "Can't write dest. file\n";

std::string created(const std::string& name) { return "Create file: " + name + "\n"; }

std::string card_bytes()
{
    const auto card = testcard::draw();
    return {card.memory.begin(), card.memory.end()};
}

std::string card_bmp()
{
    const auto image = reference::build_bmp(testcard::draw());
    return {image.begin(), image.end()};
}

std::string read_file(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Equal bytes; when not, where they first differ (the whole of a bitmap
// file is no help in a test log).
::testing::AssertionResult same_bytes(const std::string& got, const std::string& expected)
{
    if (got == expected)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << expected.size()
                                         << " were expected, first difference at byte " << at;
}

// What the program printed after its banner.
std::string after_banner(const std::string& output)
{
    return output.starts_with(printed::banner) ? output.substr(printed::banner.size()) : "no banner: " + output;
}

class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = process::make_temporary_directory();
        write_file(folder / "s.scr", card_bytes());
    }
    void TearDown() override { fs::remove_all(folder); }

    // A new folder holding s.scr alone, for the next case of a table.
    void fresh_folder()
    {
        TearDown();
        SetUp();
    }

    fault_process::Outcome run(const std::vector<std::string>& arguments, Stdout where = Stdout::captured)
    {
        return fault_process::run(TAVO_EXECUTABLE, arguments, folder, {.where = where});
    }

    // Every name in the folder, folders below it included, without
    // following links.
    std::set<std::string> listing() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.insert(fs::relative(entry.path(), folder).string());
        return names;
    }

    fs::path folder;
};

// Outputs the program cannot write, or must not: each run fails with its
// message, and the folder holds what it held before.
TEST_F(Faults, OutputThatCannotBeMadeIsReportedAndNothingIsLeft)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        std::vector<std::string> arguments;
        std::string printed;
    };
    const std::vector<Case> cases{
        {"onto a full device", [](const fs::path&) {}, {"s.scr", "/dev/full"},
         created("/dev/full") + cannot_write},
        {"into a missing folder", [](const fs::path&) {}, {"s.scr", "missing/s.bmp"}, cannot_create_named},
        {"onto a folder",
         [](const fs::path& f) {
             fs::create_directory(f / "d");
             write_file(f / "d" / "kept", "kept");
         },
         {"s.scr", "d"}, cannot_create_named},
        {"derived onto a folder", [](const fs::path& f) { fs::create_directory(f / "s.scr.bmp"); }, {"-i", "s.scr"},
         cannot_create_derived},
        {"named too long for the system", [](const fs::path&) {}, {"s.scr", std::string(300, 'o')},
         cannot_create_named},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_folder();
        c.prepare(folder);
        const auto before = listing();
        const auto outcome = run(c.arguments);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(after_banner(outcome.output), c.printed + usage_tail);
        EXPECT_EQ(listing(), before);
        EXPECT_TRUE(same_bytes(read_file(folder / "s.scr"), card_bytes()));
        if (fs::exists(folder / "d" / "kept")) {
            EXPECT_EQ(read_file(folder / "d" / "kept"), "kept");
        }
    }
}

// A disk that takes only part of the image (here a limit on the size of a
// file): the write fails part way, and what was written is taken back.
TEST_F(Faults, OutputCutShortByTheSystemIsLeftEmpty)
{
    const auto outcome = fault_process::run(TAVO_EXECUTABLE, {"s.scr", "out.bmp"}, folder, {.file_size_limit = 10000});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(after_banner(outcome.output), created("out.bmp") + cannot_write + usage_tail);
    ASSERT_TRUE(fs::exists(folder / "out.bmp"));
    EXPECT_EQ(fs::file_size(folder / "out.bmp"), 0u);
    EXPECT_TRUE(same_bytes(read_file(folder / "s.scr"), card_bytes()));
}

// The output is the input under another name: it is refused before a byte
// of the input is lost.
TEST_F(Faults, OutputThatIsTheInputLeavesItUntouched)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string printed;
    };
    const std::vector<Case> cases{
        {"same name", {"s.scr", "s.scr"}, cannot_create_named},
        {"dot slash", {"s.scr", "./s.scr"}, cannot_create_named},
        {"through a folder and back", {"s.scr", "sub/../s.scr"}, cannot_create_named},
        {"absolute path", {"-b", "s.scr", "<folder>/s.scr"}, cannot_create_named},
        {"hard link", {"s.scr", "hard.scr"}, cannot_create_named},
        {"symbolic link", {"s.scr", "soft.scr"}, cannot_create_named},
        {"link to a link", {"soft.scr", "softer.scr"}, cannot_create_named},
        {"input through a link, output by name", {"soft.scr", "s.scr"}, cannot_create_named},
        {"derived name a hard link", {"t"}, cannot_create_derived},
        {"derived name a symbolic link", {"u"}, cannot_create_derived},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_folder();
        fs::create_directory(folder / "sub");
        fs::create_hard_link(folder / "s.scr", folder / "hard.scr");
        fs::create_symlink("s.scr", folder / "soft.scr");
        fs::create_symlink("soft.scr", folder / "softer.scr");
        fs::create_hard_link(folder / "s.scr", folder / "t");
        fs::create_hard_link(folder / "s.scr", folder / "t.bmp");
        fs::create_hard_link(folder / "s.scr", folder / "u");
        fs::create_symlink("s.scr", folder / "u.bmp");
        const auto before = listing();

        auto arguments = c.arguments;
        if (arguments.back() == "<folder>/s.scr")
            arguments.back() = (folder / "s.scr").string();
        const auto outcome = run(arguments);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(after_banner(outcome.output), c.printed + usage_tail);
        EXPECT_TRUE(same_bytes(read_file(folder / "s.scr"), card_bytes()));
        EXPECT_EQ(listing(), before);
        EXPECT_TRUE(fs::is_symlink(folder / "soft.scr"));
    }
}

// Inputs that are no screen, or no file at all. None may hang the run.
TEST_F(Faults, InputThatIsNoScreenFailsPromptly)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        std::vector<std::string> arguments;
        std::string printed;
        const char* left_empty;   // the output left behind with length 0, if any
    };
    const std::vector<Case> cases{
        {"a folder", [](const fs::path& f) { fs::create_directory(f / "d"); }, {"d"}, invalid_source, nullptr},
        {"a FIFO nobody writes",
         [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "f").c_str(), 0644), 0); },
         {"f"}, created("f.bmp") + invalid_input, "f.bmp"},
        {"an empty device", [](const fs::path&) {}, {"/dev/null", "out.bmp"}, created("out.bmp") + invalid_input,
         "out.bmp"},
        {"an endless device", [](const fs::path&) {}, {"/dev/zero", "out.bmp"}, created("out.bmp") + invalid_input,
         "out.bmp"},
        {"an empty file", [](const fs::path& f) { write_file(f / "e", ""); }, {"e"}, created("e.bmp") + invalid_input,
         "e.bmp"},
        {"a 1-byte file", [](const fs::path& f) { write_file(f / "one", "\x01"); }, {"-w", "one"},
         created("one.bmp") + invalid_input, "one.bmp"},
        {"a name too long for the system", [](const fs::path&) {}, {std::string(300, 'n')}, invalid_source, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_folder();
        c.prepare(folder);
        auto expected = listing();
        if (c.left_empty != nullptr)
            expected.insert(c.left_empty);

        const auto outcome = run(c.arguments);
        ASSERT_TRUE(outcome.finished) << "still running at the limit";
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(after_banner(outcome.output), c.printed + usage_tail);
        EXPECT_EQ(listing(), expected);
        if (c.left_empty != nullptr) {
            EXPECT_EQ(fs::file_size(folder / c.left_empty), 0u);
        }
    }
}

// Sizes a 32-bit reading gets wrong: 3 GiB would read as negative, 4 GiB + 1
// as 1 (too small), 4 GiB + 6144 as a bitmap alone (black-white forced).
// Every one is a screen followed by a hole, and converts as the screen.
TEST_F(Faults, InputPastTwoGibibytesIsJudgedByItsTrueSize)
{
    constexpr std::uint64_t gib = std::uint64_t{1} << 30;
    for (const std::uint64_t size : {3 * gib, 4 * gib + 1, 4 * gib + 6144}) {
        SCOPED_TRACE(size);
        write_file(folder / "big", card_bytes());
        fs::resize_file(folder / "big", size);
        const auto outcome = run({"big"});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(after_banner(outcome.output), created("big.bmp"));
        EXPECT_TRUE(same_bytes(read_file(folder / "big.bmp"), card_bmp()));
        EXPECT_EQ(fs::file_size(folder / "big"), size);
        fs::remove(folder / "big");
        fs::remove(folder / "big.bmp");
    }
}

// Messages are lost when standard output is closed, full or unread; the
// conversion is not, and the exit status still tells success from failure.
TEST_F(Faults, StandardOutputThatCannotBeWrittenChangesNothingElse)
{
    for (const Stdout where : {Stdout::closed, Stdout::also_stdin, Stdout::full, Stdout::broken_pipe}) {
        SCOPED_TRACE(static_cast<int>(where));
        fresh_folder();
        const auto converted = run({"-i", "s.scr", "out.bmp"}, where);
        ASSERT_TRUE(converted.finished);
        EXPECT_EQ(converted.exit_status, 0);
        const auto inverted = run({"-i", "s.scr", "check.bmp"});
        EXPECT_EQ(inverted.exit_status, 0);
        EXPECT_TRUE(same_bytes(read_file(folder / "out.bmp"), read_file(folder / "check.bmp")));
        EXPECT_EQ(read_file(folder / "out.bmp").size(), 24694u);

        const auto plain = run({"s.scr"}, where);
        ASSERT_TRUE(plain.finished);
        EXPECT_EQ(plain.exit_status, 0);
        EXPECT_TRUE(same_bytes(read_file(folder / "s.scr.bmp"), card_bmp()));

        const auto refused = run({"-b", "-n", "s.scr", "refused.bmp"}, where);
        ASSERT_TRUE(refused.finished);
        EXPECT_EQ(refused.exit_status, 1);
        ASSERT_TRUE(fs::exists(folder / "refused.bmp"));
        EXPECT_EQ(fs::file_size(folder / "refused.bmp"), 0u);

        const auto missing = run({"nothing.scr"}, where);
        ASSERT_TRUE(missing.finished);
        EXPECT_EQ(missing.exit_status, 1);
        EXPECT_EQ(listing(), (std::set<std::string>{"s.scr", "out.bmp", "check.bmp", "s.scr.bmp", "refused.bmp"}));
    }
}

// A program started with no argument vector at all, not even its own name,
// has nothing to do.
TEST_F(Faults, EmptyArgumentVectorIsAUsageError)
{
    if (!std::string(TAVO_EMULATOR).empty())
        GTEST_SKIP() << "under an emulator the program always gets its name: the emulator passes it on";
    const auto before = listing();
    const auto outcome = fault_process::run(TAVO_EXECUTABLE, {}, folder, {.program_name = false});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(after_banner(outcome.output), usage_tail);
    EXPECT_EQ(listing(), before);
}

// Names are taken byte for byte, however long and whatever their bytes:
// the derived name is the whole input name with ".bmp" after it.
TEST_F(Faults, NamesOfAnyLengthAndAnyBytesAreKeptWhole)
{
    const std::string long_folder = std::string(120, 'd') + "/" + std::string(120, 'e');
    const std::string long_path = long_folder + "/" + std::string(300 - long_folder.size() - 1, 'f');
    struct Case {
        const char* what;
        std::string input;
        std::string output;   // empty: derived
    };
    const std::vector<Case> cases{
        {"a path of 300 bytes", long_path, ""},
        {"a name of 251 bytes", std::string(251, 'a'), ""},
        {"a name of 251 bytes, output named", std::string(251, 'a'), std::string(255, 'b')},
        {"UTF-8", "экран.scr", ""},
        {"UTF-8 output", "s.scr", "画面 ☺.bmp"},
        {"not UTF-8", "\xE9" "cran\xFF.scr", ""},
        {"blanks and a line feed", " a b\nc ", ""},
        {"a dash alone", "-", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_folder();
        fs::create_directories((folder / c.input).parent_path());
        if (c.input != "s.scr")
            write_file(folder / c.input, card_bytes());
        const std::string output = c.output.empty() ? c.input + ".bmp" : c.output;
        auto expected = listing();
        expected.insert(fs::path(output).string());

        const auto outcome = run(c.output.empty() ? std::vector<std::string>{c.input}
                                                  : std::vector<std::string>{c.input, c.output});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(after_banner(outcome.output), created(output));
        EXPECT_EQ(listing(), expected);
        EXPECT_TRUE(same_bytes(read_file(folder / output), card_bmp()));
    }
}

// A derived name the system refuses (a component of 256 bytes) is the
// derived name's creation failure; nothing is cut short to make it fit.
TEST_F(Faults, DerivedNameTheSystemRefusesIsNotShortened)
{
    const std::string input(252, 'a');
    write_file(folder / input, card_bytes());
    const auto before = listing();
    const auto outcome = run({input});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(after_banner(outcome.output), cannot_create_derived + usage_tail);
    EXPECT_EQ(listing(), before);
}

}  // namespace
