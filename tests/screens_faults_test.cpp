// tavo-screens where only a POSIX system shows what goes wrong: each of its
// system calls failing in turn (strace's fault injection, the real program
// unchanged), or the run killed at it; and second views of a folder (a FUSE
// view, an overlay) that show an input under other numbers.
//
// Whatever happens the inputs keep their bytes, and each output is in a
// state the manual promises:
//
//      exit status 0   every output the complete picture
//      exit status 1   a new output absent or complete, a replaced one as
//                      it was or complete, and nothing else left behind
//      killed          a new output absent, complete or the first part of
//                      the picture, a replaced one as it was or complete,
//                      and at most the one file written beside it (so too
//                      a run that a failed call of the C library's start-up
//                      or allocator ends)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/containers.h"
#include "tests/support/folder.h"
#include "tests/support/mounts.h"
#include "tests/support/one_processor.h"
#include "tests/support/pictures.h"
#include "tests/support/process.h"
#include "tests/support/tracing.h"

namespace {

namespace fs = std::filesystem;
using folder::Bytes;
using namespace containers;

const Bytes screen_1 = picture_pattern(31, 0);
const Bytes screen_2 = picture_pattern(32, 24);   // in a block no header names: a picture
const Bytes screen_3 = picture_pattern(33, 48);
const Bytes two_screens = tap({header_block("one"), screen_block(screen_1), screen_block(screen_2)});
const Bytes one_screen = tap({header_block("three"), screen_block(screen_3)});
const Bytes old_output(40000, 0xEE);

// The calls of a traced run, in order, as "name:when=N" (the Nth call of
// that name), the program's own start left out.
std::vector<std::string> call_names_in(const std::string& log)
{
    std::vector<std::string> names;
    for (const tracing::Call& call : tracing::calls_in(log))
        names.push_back(call.name + ":when=" + std::to_string(call.number));
    return names;
}

class ScreensFaults : public folder::Test {
public:
    void SetUp() override
    {
        folder::Test::SetUp();
        if (const auto reason = tracing::strace_unusable(strace))
            GTEST_SKIP() << "not run: " << *reason;
        ASSERT_EQ(tracing::traced_status(strace, TAVO_SCREENS_EXECUTABLE), 2) << "tavo-screens without arguments, under strace";
    }

    void prepare()
    {
        start_afresh();
        put("game.tap", two_screens);
        put("one.tap", one_screen);
        put("one.tap.bmp", old_output);   // replaced
    }

    process::Outcome traced(const std::vector<std::string>& options)
    {
        std::vector<std::string> command = options;
        command.insert(command.end(), {"--", TAVO_SCREENS_EXECUTABLE, "game.tap", "one.tap"});
        // On one processor: strace follows the program's own thread alone,
        // and there every call of the run is made.
        return one_processor::run(strace, command, root, {.limit = std::chrono::seconds(20), .capture_errors = true});
    }

    void check(const std::string& injection, bool killed)
    {
        SCOPED_TRACE(injection);
        prepare();
        const process::Outcome outcome = traced({"-qq", "-o", "/dev/null", "-e", "inject=" + injection});
        ASSERT_TRUE(outcome.finished) << "still running at the time limit";
        // A call the C library's start-up or its allocator cannot do without
        // ends the run as a kill would (a crash, or exit status 127).
        killed = killed || (outcome.exit_status != 0 && outcome.exit_status != 1);
        EXPECT_EQ(get("game.tap"), two_screens);
        EXPECT_EQ(get("one.tap"), one_screen);
        const std::map<std::string, Bytes> pictures = {{"game.tap.1.bmp", pictures::picture_of(screen_1)},
                                                       {"game.tap.2.bmp", pictures::picture_of(screen_2)},
                                                       {"one.tap.bmp", pictures::picture_of(screen_3)}};
        int others = 0;
        for (const auto& entry : fs::directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (name == "game.tap" || name == "one.tap")
                continue;
            const auto picture = pictures.find(name);
            if (picture == pictures.end()) {
                // Left by a kill, or said to be left.
                EXPECT_TRUE(name.starts_with(".tavo-screens.") &&
                            (killed || outcome.errors.find(name + " is left beside it") != std::string::npos))
                    << "left behind: " << name << "\n" << outcome.errors;
                ++others;
                continue;
            }
            const Bytes now = get(name);
            const bool whole = now == picture->second;
            // Written beside and then named: whole under its name, or absent,
            // even after a kill.
            if (name == "one.tap.bmp")
                EXPECT_TRUE(whole || now == old_output) << name << ": " << now.size() << " bytes, neither as it was nor the picture";
            else
                EXPECT_TRUE(whole) << name << ": " << now.size() << " bytes that are not the picture";
        }
        EXPECT_LE(others, 1);
        if (outcome.exit_status == 0) {
            for (const auto& [name, picture] : pictures)
                EXPECT_EQ(get(name), picture) << "exit status 0, and " << name << " is not the picture";
        } else if (!killed) {
            EXPECT_NE(outcome.errors.find("tavo-screens: "), std::string::npos) << "exit status 1 without a word";
        }
    }

    fs::path strace;
};

// A run that writes two new outputs and replaces a third.
TEST_F(ScreensFaults, EveryFailedCallLeavesTheFilesAsPromised)
{
    prepare();
    const fs::path log = root.parent_path() / (root.filename().string() + ".trace");
    const process::Outcome clean = traced({"-qq", "-o", log.string()});
    const Bytes log_text = folder::read(log);
    const std::vector<std::string> calls = call_names_in(std::string(log_text.begin(), log_text.end()));
    fs::remove(log);
    ASSERT_TRUE(clean.finished);
    ASSERT_EQ(clean.exit_status, 0) << clean.errors;
    ASSERT_GT(calls.size(), 15u) << "the trace lists too few calls to be the program's";
    for (const std::string& call : calls) {
        check(call.substr(0, call.find(':')) + ":signal=KILL" + call.substr(call.find(':')), true);
        if (!call.starts_with("exit_group"))
            check(call.substr(0, call.find(':')) + ":error=EIO" + call.substr(call.find(':')), false);
    }
}

// An input seen through a second view of its folder, which shows it under
// numbers of its own, is still an input: an output that is it there is
// kept, and the run says so.
class ScreensViews : public folder::Test {
public:
    void TearDown() override
    {
        view.undo();
        folder::Test::TearDown();
    }
    mounts::Mount view;
};

TEST_F(ScreensViews, AnInputThroughAViewOrAnOverlayIsKept)
{
    struct Case {
        const char* what;
        bool overlay;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"the output into a FUSE view of the input's folder", false, {"-d", "view", "src/one.tap", "src/one.tap.bmp"}},
        {"an input through the view, the output into its folder", false, {"-d", "src", "view/one.tap", "view/one.tap.bmp"}},
        {"the output into the merged folder of an overlay", true, {"-d", "merged", "src/one.tap", "src/one.tap.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.undo();
        start_afresh();
        fs::create_directory(at("src"));
        put("src/one.tap", one_screen);
        put("src/one.tap.bmp", screen_2);   // a screen dump, an input too
        if (c.overlay)
            mounts::mount_overlay(view, at("src"), at("upper"), at("work"), at("merged"));
        else
            mounts::mount_view(view, at("src"), at("view"));
        if (!view.mounted())
            GTEST_SKIP() << view.failure;
        const process::Outcome outcome = process::run(TAVO_SCREENS_EXECUTABLE, c.arguments, root, {.capture_errors = true});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_NE(outcome.errors.find("holds the same bytes as the input"), std::string::npos) << outcome.errors;
        EXPECT_EQ(get("src/one.tap.bmp"), screen_2);
        EXPECT_EQ(get("src/one.tap"), one_screen);
    }
}

}  // namespace
