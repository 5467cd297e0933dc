// What a run leaves behind when one of its system calls fails, or when it
// is killed at one: strace's fault injection drives the real program, call
// by call, without any change to it.
//
// For each case the program is first traced once to list the calls it
// makes; then, for every one of those calls in turn, it is run again with
// that call failing (EIO, and EINTR), and once more killed as it makes it.
// Whatever happens, the input keeps its bytes, and the output is in one of
// the states the manual promises:
//
//      exit status 0   the complete picture
//      exit status 1   the output as it was before the run, or empty
//      killed          as it was, empty, or the first part of the picture
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "tests/support/builders.h"
#include "tests/support/folder.h"
#include "tests/support/mounts.h"
#include "tests/support/process.h"
#include "tests/support/pictures.h"
#include "tests/support/same_bytes.h"
#include "tests/support/tracing.h"
#include "tools/testcard.h"

namespace {

namespace fs = std::filesystem;

using Bytes = build::Bytes;

Bytes read_file(const fs::path& file) { return folder::read(file); }

void write_file(const fs::path& file, const Bytes& bytes) { ASSERT_TRUE(build::save(file, bytes)); }

bool starts_with(const Bytes& whole, const Bytes& part)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

std::string as_text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

using pictures::bmp_of;

screen::ScreenImage inverted(const screen::ScreenImage& screen) { return pictures::adjusted(screen, {.inverse = true}); }

using tracing::Call;
using tracing::calls_in;

// A run of the program in a folder prepared for it, and what must hold of
// what it leaves.
struct InjectionCase {
    const char* what;
    std::function<void(const fs::path&)> prepare;   // besides in.scr, the test card
    std::vector<std::string> arguments;
    const char* output;    // the output's name in the folder
    bool converts;         // whether the run converts when nothing goes wrong
};

class FaultInjection : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = tracing::strace_unusable(strace))
            GTEST_SKIP() << "not run: " << *reason;
        ASSERT_EQ(tracing::traced_status(strace, TAVO_EXECUTABLE), 1) << "tavo without arguments, under strace";
        folder = process::make_temporary_directory();
    }
    void TearDown() override
    {
        view.undo();
        if (!folder.empty())
            fs::remove_all(folder);
        if (!elsewhere.empty())
            fs::remove_all(elsewhere);
    }

    void prepare(const InjectionCase& c)
    {
        fs::remove_all(folder);
        fs::create_directory(folder);
        write_file(folder / "in.scr", input);
        if (c.prepare)
            c.prepare(folder);
    }

    std::set<std::string> listing() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    process::Outcome traced(const std::vector<std::string>& strace_options, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command = strace_options;
        command.push_back("--");
        command.push_back(TAVO_EXECUTABLE);
        command.insert(command.end(), arguments.begin(), arguments.end());
        return process::run(strace, command, folder, {.limit = std::chrono::seconds(20)});
    }

    // The calls the case's run makes when nothing goes wrong.
    std::vector<Call> calls_of(const InjectionCase& c)
    {
        prepare(c);
        const fs::path log = folder.parent_path() / (folder.filename().string() + ".trace");
        const auto outcome = traced({"-qq", "-o", log.string()}, c.arguments);
        const std::string text = as_text(read_file(log));
        fs::remove(log);
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, c.converts ? 0 : 1);
        return calls_in(text);
    }

    // Runs the case with `injection` and checks what it leaves.
    void check(const InjectionCase& c, const std::string& injection, bool must_convert)
    {
        SCOPED_TRACE(injection);
        prepare(c);
        const auto before = listing();
        const bool existed = fs::exists(folder / c.output);
        const Bytes old = existed ? read_file(folder / c.output) : Bytes{};

        const auto outcome = traced({"-qq", "-o", "/dev/null", "-e", "inject=" + injection}, c.arguments);
        ASSERT_TRUE(outcome.finished) << "still running at the time limit";
        EXPECT_TRUE(same::screen(read_file(folder / "in.scr"), input)) << "the input changed";
        auto expected_names = before;
        expected_names.insert(c.output);
        const auto names = listing();
        EXPECT_TRUE(names == before || names == expected_names) << "files came or went besides the output";

        const bool exists = fs::exists(folder / c.output);
        const Bytes now = exists ? read_file(folder / c.output) : Bytes{};
        const bool as_it_was = exists == existed && now == old;
        const bool empty = exists && now.empty();
        const bool whole = exists && now == picture;
        const bool prefix = exists && starts_with(picture, now);
        if (outcome.exit_status == 0) {
            EXPECT_TRUE(c.converts) << "a run that must fail exited 0";
            EXPECT_TRUE(whole) << "exit status 0, and the output is " << now.size() << " bytes that are not the picture";
        } else if (outcome.exit_status == 1) {
            EXPECT_FALSE(must_convert) << "an interrupted call was not made again";
            EXPECT_TRUE(as_it_was || empty) << "exit status 1, and the output is " << now.size()
                                            << " bytes, neither as it was nor empty";
        } else {
            EXPECT_TRUE(as_it_was || empty || prefix) << "killed, and the output is " << now.size()
                                                      << " bytes, neither as it was, nor empty, nor part of the picture";
        }
    }

    void run_every_injection(const InjectionCase& c)
    {
        SCOPED_TRACE(c.what);
        const std::vector<Call> calls = calls_of(c);
        ASSERT_GT(calls.size(), 10u) << "the trace lists too few calls to be the program's";
        for (const Call& call : calls) {
            const std::string when = ":when=" + std::to_string(call.number);
            check(c, call.name + ":signal=KILL" + when, false);
            if (call.name == "exit_group")
                continue;
            check(c, call.name + ":error=EIO" + when, false);
            // An interrupted read or write is made again, and the run goes on.
            const bool retried = call.name == "read" || call.name == "write";
            check(c, call.name + ":error=EINTR" + when, retried && c.converts);
        }
    }

    fs::path strace;
    fs::path folder;
    fs::path elsewhere;   // files the case's folder does not hold, and a view of them
    mounts::Mount view;
    const Bytes input = build::bytes_of(testcard::draw());
    const Bytes picture = bmp_of(testcard::draw());
};

TEST_F(FaultInjection, EveryFailedCallLeavesTheFilesAsPromised)
{
    const std::vector<InjectionCase> cases{
        {"an existing output larger than the picture",
         [](const fs::path& f) { write_file(f / "old.bmp", Bytes(40000, 0xEE)); },
         {"in.scr", "old.bmp"}, "old.bmp", true},
        {"an existing picture of another screen",
         [](const fs::path& f) { write_file(f / "other.bmp", bmp_of(inverted(testcard::draw()))); },
         {"in.scr", "other.bmp"}, "other.bmp", true},
        {"a new output under the derived name", nullptr, {"in.scr"}, "in.scr.bmp", true},
        {"the output is the input", nullptr, {"in.scr", "in.scr"}, "in.scr", false},
        {"an existing output, and the run refused",
         [](const fs::path& f) { write_file(f / "old.bmp", Bytes(40000, 0xEE)); },
         {"-b", "-n", "in.scr", "old.bmp"}, "old.bmp", false},
    };
    for (const InjectionCase& c : cases)
        run_every_injection(c);
}

// Where statx is missing (an older kernel, an emulator) or refused (a
// filter of a container), the sizes come from fstat: every run goes as it
// would, converting, and refusing the input and a copy of it. Where the C
// library's own fstat is a statx (32-bit glibc), it falls back by itself
// only when statx is missing: refused, it would fail every program there,
// so that case is not run.
TEST_F(FaultInjection, WithoutStatxTheRunsGoAsWithIt)
{
    std::vector<std::string> errors{"ENOSYS"};
    {
        const fs::path log = folder.parent_path() / (folder.filename().string() + ".trace");
        write_file(folder / "in.scr", input);
        traced({"-qq", "-o", log.string(), "-e", "trace=statx"}, {"in.scr", "probe.bmp"});
        std::istringstream lines(as_text(read_file(log)));
        fs::remove(log);
        bool library_statx = false;
        for (std::string line; std::getline(lines, line);)
            library_statx = library_statx || (line.starts_with("statx(") && line.find("AT_STATX_FORCE_SYNC") == std::string::npos);
        if (!library_statx)
            errors.push_back("EPERM");
    }
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* output;
        bool converts;
    };
    const Case cases[] = {
        {"a new output", {"in.scr", "new.bmp"}, "new.bmp", true},
        {"an existing output of another size", {"in.scr", "old.bmp"}, "old.bmp", true},
        {"the output is the input", {"in.scr", "in.scr"}, "in.scr", false},
        {"the output is a copy of the input", {"in.scr", "copy.scr"}, "copy.scr", false},
    };
    for (const std::string& error : errors) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", statx failing with " + error);
            fs::remove_all(folder);
            fs::create_directory(folder);
            write_file(folder / "in.scr", input);
            write_file(folder / "copy.scr", input);
            write_file(folder / "old.bmp", Bytes(40000, 0xEE));
            const Bytes old = read_file(folder / c.output);
            const auto outcome =
                traced({"-qq", "-o", "/dev/null", "-e", "inject=statx:error=" + error}, c.arguments);
            ASSERT_TRUE(outcome.finished);
            EXPECT_EQ(outcome.exit_status, c.converts ? 0 : 1);
            EXPECT_TRUE(same::screen(read_file(folder / "in.scr"), input)) << "the input changed";
            EXPECT_EQ(read_file(folder / c.output), c.converts ? picture : old);
        }
    }
}

// An input that takes several reads (a view that gives at most 1000 bytes a
// read), each read interrupted in turn: the reading goes on where it
// stopped, and the picture is the whole screen's.
TEST_F(FaultInjection, AnInterruptedReadOfAnInputInPiecesGoesOnWhereItStopped)
{
    elsewhere = process::make_temporary_directory();
    fs::create_directory(elsewhere / "src");
    write_file(elsewhere / "src" / "in.scr", input);
    mounts::mount_view(view, elsewhere / "src", elsewhere / "view", {"--read-most=1000"});
    if (!view.mounted())
        GTEST_SKIP() << "not run: " << view.failure;
    const InjectionCase in_pieces{"an input read in pieces", nullptr, {(elsewhere / "view" / "in.scr").string(), "out.bmp"},
                         "out.bmp", true};
    int reads = 0;
    for (const Call& call : calls_of(in_pieces)) {
        if (call.name != "read")
            continue;
        ++reads;
        check(in_pieces, "read:error=EINTR:when=" + std::to_string(call.number), true);
    }
    EXPECT_GE(reads, 7) << "the input was not read in pieces";
}

// Two runs on one output: a run that converts is held up at each of its
// calls in turn while a run that fails (bright on with bright off) goes
// through on the same output. The first run's output is then its picture,
// or empty; never anything else.
TEST_F(FaultInjection, ARunThatFailsMeanwhileLeavesThePictureOrNothing)
{
    const InjectionCase converting{"converting", nullptr, {"in.scr", "o.bmp"}, "o.bmp", true};
    const std::vector<Call> calls = calls_of(converting);
    write_file(folder / "other.scr", build::bytes_of(inverted(testcard::draw())));
    for (const Call& call : calls) {
        if (call.name == "exit_group")
            continue;
        SCOPED_TRACE(call.name + " " + std::to_string(call.number));
        prepare(converting);
        write_file(folder / "other.scr", build::bytes_of(inverted(testcard::draw())));
        std::thread failing([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const auto refused = process::run(TAVO_EXECUTABLE, {"-b", "-n", "other.scr", "o.bmp"}, folder,
                                                    {.limit = std::chrono::seconds(20)});
            EXPECT_EQ(refused.exit_status, 1);
        });
        const auto outcome = traced({"-qq", "-o", "/dev/null", "-e",
                                     "inject=" + call.name + ":delay_enter=250000:when=" + std::to_string(call.number)},
                                    converting.arguments);
        failing.join();
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 0);
        const Bytes left = read_file(folder / "o.bmp");
        EXPECT_TRUE(left == picture || left.empty()) << left.size() << " bytes that are neither the picture nor nothing";
    }
}

}  // namespace
