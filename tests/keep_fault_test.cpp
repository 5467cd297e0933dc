// What both programs keep, tried as an attacker of their manuals would: an
// input seen through views that keep old sizes (the system's, or their
// own), the open-files limit, standard output's file through a view with
// nothing waiting to go out, a rename said to fail after it was made, a
// failed write whose temporary file cannot be removed, a run killed before
// (its file left), the longest names, the old file's permissions. Each
// leaves the input and every kept file as they were, and says what is
// left.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/folder.h"
#include "tests/support/mounts.h"
#include "tests/support/pictures.h"
#include "tests/support/process.h"
#include "tests/support/tracing.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Two screens, unlike each other and unlike any BMP.
const Bytes keep_screen_a = pictures::numbered();
const Bytes keep_screen_b = [] {
    Bytes bytes = pictures::numbered();
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(~byte);
    return bytes;
}();

class KeepFaults : public folder::Test {
public:
    void TearDown() override
    {
        view.undo();
        folder::Test::TearDown();
    }

    process::Outcome screens(const std::vector<std::string>& arguments, const process::Setting& setting = {})
    {
        process::Setting with = setting;
        with.capture_errors = true;
        return process::run(TAVO_SCREENS_EXECUTABLE, arguments, root, with);
    }

    // src/ shown again at view/, with the view's options.
    bool mount_view(const std::vector<std::string>& options = {})
    {
        view.undo();
        mounts::mount_view(view, at("src"), at("view"), options);
        return view.mounted();
    }

    mounts::Mount view;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// src/one.scr.bmp, an input, is the output of src/one.scr written into the
// view: kept by both programs, whatever size the view says of it. Under
// --keep-sizes and --own-sizes the view last said 0 (it was just filled);
// under --own-sizes it says 0 to whoever asks, yet reads give every byte.
TEST_F(KeepFaults, AnInputThroughAViewIsKeptWhateverSizeTheViewSays)
{
    for (const std::string option : {"", "--keep-sizes", "--own-sizes"}) {
        SCOPED_TRACE("the view with '" + option + "'");
        view.undo();
        start_afresh();
        fs::create_directory(at("src"));
        put("src/one.scr", keep_screen_a);
        put("src/one.scr.bmp", {});
        if (!mount_view(option.empty() ? std::vector<std::string>{} : std::vector<std::string>{option}))
            GTEST_SKIP() << view.failure;
        ASSERT_EQ(fs::file_size(at("view/one.scr.bmp")), 0u);
        put("src/one.scr.bmp", keep_screen_b);   // filled since the view last looked

        const auto screens_run = screens({"-d", "view", "src/one.scr", "src/one.scr.bmp"});
        ASSERT_TRUE(screens_run.finished);
        EXPECT_EQ(screens_run.exit_status, 1);
        EXPECT_TRUE(has(screens_run.errors, "view/one.scr.bmp holds the same bytes as the input src/one.scr.bmp"))
            << screens_run.errors;
        EXPECT_EQ(get("src/one.scr.bmp"), keep_screen_b);

        const auto tavo_run = process::run(TAVO_EXECUTABLE, {"src/one.scr.bmp", "view/one.scr.bmp"}, root);
        ASSERT_TRUE(tavo_run.finished);
        EXPECT_EQ(tavo_run.exit_status, 1);
        EXPECT_TRUE(has(tavo_run.output, "Can't create dest. file")) << tavo_run.output;
        EXPECT_EQ(get("src/one.scr.bmp"), keep_screen_b);
    }
}

// At the open-files limit the input cannot be opened to be compared, nor
// perhaps the output's folder or the file itself: whatever the limit, the
// input is kept, and the run fails saying so.
TEST_F(KeepFaults, AtTheOpenFilesLimitTheInputIsKept)
{
    if (const char* preload = std::getenv("LD_PRELOAD"); preload != nullptr && std::string(preload).find("vgpreload") != std::string::npos)
        GTEST_SKIP() << "running under valgrind, which keeps the open-files limit for itself";
    start_afresh();
    fs::create_directory(at("src"));
    if (!mount_view())
        GTEST_SKIP() << view.failure;
    for (int limit = 4; limit <= 9; ++limit) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        put("src/one.scr", keep_screen_a);
        put("src/one.scr.bmp", keep_screen_b);
        const std::string command = "ulimit -n " + std::to_string(limit) + " && exec \"$0\" -d view src/one.scr src/one.scr.bmp";
        const auto outcome = process::run("/bin/sh", {"-c", command, TAVO_SCREENS_EXECUTABLE}, root, {.capture_errors = true});
        ASSERT_TRUE(outcome.finished);
        // A program linked dynamically (the sanitizers' builds) may not even
        // start at the lowest limits: its libraries cannot be opened. It
        // has touched nothing then either.
        if (!(outcome.exit_status == 127 && has(outcome.errors, "error while loading shared libraries"))) {
            EXPECT_EQ(outcome.exit_status, 1) << outcome.errors;
            EXPECT_TRUE(has(outcome.errors, "tavo-screens: src/one.scr")) << outcome.errors;
        }
        EXPECT_EQ(get("src/one.scr.bmp"), keep_screen_b);
        for (const auto& entry : fs::directory_iterator(at("src")))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".tavo-screens.")) << entry.path();
    }
}

// Standard output's file, seen through the view as an output's name, once
// the lines printed so far have gone out (a fault flushes them) and nothing
// waits: kept, and it holds the run's lines alone.
TEST_F(KeepFaults, StandardOutputsFileThroughAViewIsKeptWithNothingWaiting)
{
    start_afresh();
    fs::create_directory(at("src"));
    put("a.scr", keep_screen_a);
    put("one.scr", keep_screen_b);
    if (!mount_view())
        GTEST_SKIP() << view.failure;
    const auto outcome = screens({"-d", "view", "a.scr", "missing.scr", "one.scr"},
                                 {.where = process::Stdout::file, .stdout_file = at("src/one.scr.bmp")});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_TRUE(has(outcome.errors, "view/one.scr.bmp may be the file standard output goes to")) << outcome.errors;
    const std::string lines = "a.scr, screen 1 of 1 -> view/a.scr.bmp: A screen dump of 6912 bytes.\n";
    EXPECT_EQ(outcome.output, lines);
    EXPECT_EQ(get("src/one.scr.bmp"), Bytes(lines.begin(), lines.end()));
}

// The folder of -d swapped for a symbolic link to another folder during
// the run, just as the second input is opened (by the view it is read
// through): the outputs still go into the folder the run opened, now under
// its new name, and the other folder is as it was.
TEST_F(KeepFaults, AFolderSwappedForALinkDuringTheRunIsNotFollowed)
{
    start_afresh();
    fs::create_directory(at("src"));
    fs::create_directory(at("out"));
    fs::create_directory(at("elsewhere"));
    put("src/a.scr", keep_screen_a);
    put("src/b.scr", keep_screen_b);
    const Bytes kept(40000, 0xEE);
    put("elsewhere/b.scr.bmp", kept);
    const std::string swap = "mv '" + at("out").string() + "' '" + at("out.moved").string() + "' && ln -s '" +
                             at("elsewhere").string() + "' '" + at("out").string() + "'";
    if (!mount_view({"--run-at-open=2:" + swap}))
        GTEST_SKIP() << view.failure;
    const auto outcome = screens({"-d", "out", "view/a.scr", "view/b.scr"});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
    ASSERT_TRUE(fs::is_symlink(at("out"))) << "the folder was not swapped";
    EXPECT_EQ(get("elsewhere/b.scr.bmp"), kept);
    EXPECT_EQ(get("out.moved/a.scr.bmp"), pictures::picture_of(keep_screen_a));
    EXPECT_EQ(get("out.moved/b.scr.bmp"), pictures::picture_of(keep_screen_b));
}

// A rename that was made and then said to have failed (a network file
// system's lost reply): the run says what may be under the name, and the
// picture is whole under it or beside it, where the message says.
TEST_F(KeepFaults, ARenameSaidToFailAfterItWasMadeLosesNothing)
{
    start_afresh();
    fs::create_directory(at("src"));
    put("one.scr", keep_screen_a);
    const Bytes old(40000, 0xEE);
    put("src/one.scr.bmp", old);   // no input: replaced
    if (!mount_view({"--rename-then-fail"}))
        GTEST_SKIP() << view.failure;
    const auto outcome = screens({"-d", "view", "one.scr"});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 1);
    view.undo();
    const Bytes picture = pictures::picture_of(keep_screen_a);
    const Bytes now = get("src/one.scr.bmp");
    const std::string beside = "and the new file view/";
    if (const std::size_t said = outcome.errors.find(beside); said != std::string::npos) {
        const std::size_t from = said + beside.size();
        const std::string left = outcome.errors.substr(from, outcome.errors.find(" is left", from) - from);
        EXPECT_TRUE(now == old || now == picture);
        EXPECT_TRUE(now == picture || get("src/" + left) == picture) << left;
    } else {
        EXPECT_TRUE(has(outcome.errors, "view/one.scr.bmp holds the new file, but the system said that writing or "
                                        "naming it failed")) << outcome.errors;
        EXPECT_EQ(now, picture);
    }
    EXPECT_EQ(get("one.scr"), keep_screen_a);
}

// Two faults in one write: the write fails, and so does removing the file
// written beside. The message names the file left, which is there.
TEST_F(KeepFaults, AFileWrittenBesideThatCannotBeRemovedIsNamed)
{
    fs::path strace;
    if (const auto reason = tracing::strace_unusable(strace))
        GTEST_SKIP() << "not run: " << *reason;
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "replacing a file" : "a new file");
        start_afresh();
        put("one.scr", keep_screen_a);
        const Bytes old(40000, 0xEE);
        if (existing)
            put("one.scr.bmp", old);
        const auto outcome = process::run(strace,
                                          {"-qq", "-o", "/dev/null", "-e", "inject=write:error=ENOSPC:when=1", "-e",
                                           "inject=unlinkat:error=EIO", "--", TAVO_SCREENS_EXECUTABLE, "one.scr"},
                                          root, {.limit = std::chrono::seconds(20), .capture_errors = true});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 1);
        std::string left;
        for (const auto& entry : fs::directory_iterator(root))
            if (entry.path().filename().string().starts_with(".tavo-screens."))
                left = entry.path().filename().string();
        ASSERT_FALSE(left.empty()) << "no file written beside is left, yet unlinkat failed";
        EXPECT_TRUE(has(outcome.errors, std::string(existing ? "the file that was there is as it was"
                                                             : "nothing is left under that name") +
                                            "; the unfinished file " + left + " is left beside it"))
            << outcome.errors;
        if (existing)
            EXPECT_EQ(get("one.scr.bmp"), old);
        else
            EXPECT_FALSE(fs::exists(at("one.scr.bmp")));
    }
}

// A run killed while it wrote left its file beside: the next run in that
// folder removes it, and only it (not one of a process that still runs, nor
// another name).
TEST_F(KeepFaults, TheNextRunRemovesWhatAKilledRunLeft)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);   // a process that runs no more
    start_afresh();
    fs::create_directory(at("out"));
    put("one.scr", keep_screen_a);
    const std::string dead = ".tavo-screens." + std::to_string(child) + ".3";
    const std::string alive = ".tavo-screens." + std::to_string(::getpid()) + ".3";
    const std::string other = ".tavo-screens.notes";
    for (const std::string& name : {dead, alive, other})
        put("out/" + name, Bytes{1, 2, 3});
    const auto outcome = screens({"-d", "out", "one.scr"});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
    EXPECT_FALSE(fs::exists(at("out/" + dead)));
    EXPECT_TRUE(fs::exists(at("out/" + alive)));
    EXPECT_TRUE(fs::exists(at("out/" + other)));
    EXPECT_EQ(get("out/one.scr.bmp"), pictures::picture_of(keep_screen_a));
}

// Removes the folder `name` of `parent` and all in it, each step relative to
// the folder it is in: its whole path is longer than a path may be.
void remove_deep_at(int parent, const std::string& name)
{
    const int inside = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    ASSERT_NE(inside, -1);
    for (const std::string& entry : [&] {
             std::vector<std::string> names;
             const int listing = ::dup(inside);
             DIR* entries = ::fdopendir(listing);
             while (const dirent* found = ::readdir(entries))
                 if (std::string(found->d_name) != "." && std::string(found->d_name) != "..")
                     names.emplace_back(found->d_name);
             ::closedir(entries);
             return names;
         }()) {
        struct stat status {};
        ASSERT_EQ(::fstatat(inside, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW), 0);
        if (S_ISDIR(status.st_mode))
            remove_deep_at(inside, entry);
        else
            ASSERT_EQ(::unlinkat(inside, entry.c_str(), 0), 0);
    }
    ::close(inside);
    ASSERT_EQ(::unlinkat(parent, name.c_str(), AT_REMOVEDIR), 0);
}

void remove_deep(const fs::path& parent, const std::string& name)
{
    const int at_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_NE(at_fd, -1);
    remove_deep_at(at_fd, name);
    ::close(at_fd);
}

// An output whose name is as long as a path may be (4,094 bytes, the
// folder's part nearly all of it) is written, new and again over itself; a
// replaced file keeps its permissions, and its owner.
TEST_F(KeepFaults, TheLongestNamesAndTheOldPermissions)
{
    start_afresh();
    put("one.scr", keep_screen_a);
    // Folders of 250 bytes each, made one inside the other: the whole path
    // is longer than any name the tests' own helpers may give.
    std::string folder;
    int at_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_NE(at_fd, -1);
    const std::string leaf = "one.scr.bmp";
    while (folder.size() + 251 + leaf.size() <= 4094) {
        const std::string part(250, static_cast<char>('a' + folder.size() / 251 % 26));
        ASSERT_EQ(::mkdirat(at_fd, part.c_str(), 0755), 0);
        const int inner = ::openat(at_fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(at_fd);
        at_fd = inner;
        ASSERT_NE(at_fd, -1);
        folder += part + "/";
    }
    const std::string pad(4094 - folder.size() - leaf.size() - 1, 'z');
    ASSERT_EQ(::mkdirat(at_fd, pad.c_str(), 0755), 0);
    const int last = ::openat(at_fd, pad.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(at_fd);
    ASSERT_NE(last, -1);
    folder += pad;
    ASSERT_EQ(folder.size() + 1 + leaf.size(), 4094u);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "new" : "replacing itself");
        const auto outcome = screens({"-d", folder, "one.scr"});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 0) << outcome.errors.substr(0, 300);
        struct stat status {};
        ASSERT_EQ(::fstatat(last, leaf.c_str(), &status, 0), 0);
        EXPECT_EQ(status.st_size, 24694);
    }
    ::close(last);
    remove_deep(root, folder.substr(0, folder.find('/')));

    // Another's 0600 file: its permissions kept, and its owner where the
    // run may give it (as root).
    put("one.scr.bmp", Bytes(40000, 0xEE));
    fs::permissions(at("one.scr.bmp"), fs::perms::owner_read | fs::perms::owner_write);
    const bool root_runs = ::geteuid() == 0;
    if (root_runs) {
        ASSERT_EQ(::chown(at("one.scr.bmp").c_str(), uid_t{4321}, gid_t{4322}), 0);
    }
    const auto outcome = screens({"one.scr"});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
    EXPECT_EQ(get("one.scr.bmp"), pictures::picture_of(keep_screen_a));
    EXPECT_EQ(fs::status(at("one.scr.bmp")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    struct stat status {};
    ASSERT_EQ(::stat(at("one.scr.bmp").c_str(), &status), 0);
    if (root_runs) {
        EXPECT_EQ(status.st_uid, 4321u);
        EXPECT_EQ(status.st_gid, 4322u);
    }
}

}  // namespace
