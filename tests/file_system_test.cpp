// The built program on file systems that show one file by more than one
// name the system cannot tell apart by its numbers (a second view of a
// folder, as a FUSE mount or a network share gives; the layers of an
// overlay), and on one that reads and writes in pieces. They need root and
// the kernel's FUSE and overlay: each test skips, saying why, when it
// cannot have them, and every mount is undone whatever happens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/folder.h"
#include "tests/support/mounts.h"
#include "tests/support/pictures.h"
#include "tests/support/printed.h"
#include "tests/support/process.h"
#include "tests/support/same_bytes.h"

namespace {

namespace fs = std::filesystem;
using folder::Bytes;
using folder::Snapshot;

const Bytes screen_file = pictures::numbered();

class FileSystems : public folder::Test {
public:
    void TearDown() override
    {
        // The mounts go before the folder they are in.
        view.undo();
        overlay.undo();
        folder::Test::TearDown();
    }

    process::Outcome tavo(const std::vector<std::string>& arguments, const process::Setting& setting = {})
    {
        return process::run(TAVO_EXECUTABLE, arguments, root, setting);
    }

    // src/ shown again at view/, with the view's options.
    void mount_view(const std::vector<std::string>& options = {})
    {
        mounts::mount_view(view, at("src"), at("view"), options);
    }

    mounts::Mount view;
    mounts::Mount overlay;
};

#define SKIP_UNLESS_MOUNTED(mount)                                                                                     \
    if (!(mount).mounted())                                                                                            \
    GTEST_SKIP() << (mount).failure

// The input and the output one file, through a view the system shows with
// numbers of its own: refused before anything is cut, as by its own name.
// A file of the input's size that differs from it is no copy, and is
// written.
TEST_F(FileSystems, AnOutputThatIsTheInputThroughASecondViewIsRefused)
{
    const Bytes larger = pictures::numbered(10000);   // more than a run reads of it
    Bytes near = screen_file;
    near.back() ^= 1;
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string messages;   // empty: converts into the named output
    };
    const std::vector<Case> cases = {
        {"the input through the view", {"view/a.scr", "src/a.scr"}, printed::cannot_create_named},
        {"the output through the view", {"src/a.scr", "view/a.scr"}, printed::cannot_create_named},
        {"both through the view, by a hard link", {"view/a.scr", "view/linked.scr"}, printed::cannot_create_named},
        {"the derived name, a hard link seen through the view", {"view/t"}, printed::cannot_create_derived},
        {"an input larger than what is read of it", {"view/large", "src/large"}, printed::cannot_create_named},
        {"a file of the input's size that differs in its last byte", {"view/a.scr", "src/near.scr"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.undo();
        start_afresh();
        fs::create_directory(at("src"));
        put("src/a.scr", screen_file);
        put("src/near.scr", near);
        put("src/large", larger);
        put("src/t", screen_file);
        fs::create_hard_link(at("src/a.scr"), at("src/linked.scr"));
        fs::create_hard_link(at("src/t"), at("src/t.bmp"));
        mount_view();
        SKIP_UNLESS_MOUNTED(view);
        Snapshot expected = folder::snapshot(at("src"));
        const bool converts = c.messages.empty();
        if (converts)
            expected["near.scr"] = folder::file(pictures::picture_of(screen_file));
        const auto outcome = tavo(c.arguments);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, converts ? 0 : 1);
        EXPECT_EQ(outcome.output, printed::run(converts ? printed::created(c.arguments[1]) : c.messages, !converts));
        EXPECT_TRUE(folder::same(folder::snapshot(at("src")), expected));
    }
}

// Standard output a file, and the output the same file through the view
// (or the other way round): the picture would be written into the
// messages. Refused, and the file holds the messages alone. Another file
// of that size is written.
TEST_F(FileSystems, AnOutputThatIsStandardOutputThroughASecondViewIsRefused)
{
    struct Case {
        const char* what;
        const char* standard_output;
        const char* output;
        bool refused;
    };
    const Case cases[] = {
        {"standard output through the view", "view/log", "src/log", true},
        {"the output through the view", "src/log", "view/log", true},
        {"another empty file", "src/log", "src/other", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.undo();
        start_afresh();
        fs::create_directory(at("src"));
        put("src/a.scr", screen_file);
        put("src/other", Bytes{});
        mount_view();
        SKIP_UNLESS_MOUNTED(view);
        const auto outcome = tavo({"src/a.scr", c.output}, {.where = process::Stdout::file, .stdout_file = at(c.standard_output)});
        ASSERT_TRUE(outcome.finished);
        const std::string messages = c.refused ? printed::run(printed::cannot_create_named, true)
                                               : printed::run(printed::created(c.output), false);
        EXPECT_EQ(outcome.exit_status, c.refused ? 1 : 0);
        EXPECT_EQ(outcome.output, messages);
        Snapshot expected{{"a.scr", folder::file(screen_file)}, {"log", folder::file(Bytes(messages.begin(), messages.end()))},
                          {"other", folder::file(c.refused ? Bytes{} : pictures::picture_of(screen_file))}};
        EXPECT_TRUE(folder::same(folder::snapshot(at("src")), expected));
    }
}

// A view that keeps the sizes it last gave (as bindfs does for a second,
// longer with its attr_timeout): each file here was empty when the view
// last looked, and has had a screen written into it since. The input is
// read to its end all the same, and an output that is the input by the
// other way is refused, its screen kept, whichever way it is named.
TEST_F(FileSystems, AViewThatKeepsOldSizesHidesNeitherTheInputNorItsSize)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool refused;   // otherwise converts into src/new.bmp
    };
    const Case cases[] = {
        {"the input through the view, the output it by its own name", {"view/a.scr", "src/a.scr"}, true},
        {"the input by its own name, the output it through the view", {"src/a.scr", "view/a.scr"}, true},
        {"the input through the view, read to its end", {"view/a.scr", "src/new.bmp"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.undo();
        start_afresh();
        fs::create_directory(at("src"));
        put("src/a.scr", Bytes{});
        mount_view({"--keep-sizes"});
        SKIP_UNLESS_MOUNTED(view);
        ASSERT_EQ(fs::file_size(at("view/a.scr")), 0u);   // what the view keeps
        put("src/a.scr", screen_file);
        ASSERT_EQ(fs::file_size(at("view/a.scr")), 0u) << "the view does not keep sizes";
        Snapshot expected{{"a.scr", folder::file(screen_file)}};
        if (!c.refused)
            expected["new.bmp"] = folder::file(pictures::picture_of(screen_file));
        const auto outcome = tavo(c.arguments);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, c.refused ? 1 : 0);
        EXPECT_EQ(outcome.output, c.refused ? printed::run(printed::cannot_create_named, true)
                                            : printed::run(printed::created(c.arguments[1]), false));
        EXPECT_TRUE(folder::same(folder::snapshot(at("src")), expected));
    }
}

// Standard output appended (`>>`) to a log, the output that log by the
// other way, through a view that last saw the log empty before a line was
// added to it: refused, and the log holds its line and the messages.
TEST_F(FileSystems, StandardOutputThroughAViewThatKeepsOldSizesIsRefused)
{
    const std::string line = "previous\n";
    struct Case {
        const char* what;
        const char* standard_output;
        const char* output;
    };
    const Case cases[] = {
        {"standard output through the view", "view/log", "src/log"},
        {"the output through the view", "src/log", "view/log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.undo();
        start_afresh();
        fs::create_directory(at("src"));
        put("src/a.scr", screen_file);
        put("src/log", Bytes{});
        mount_view({"--keep-sizes"});
        SKIP_UNLESS_MOUNTED(view);
        ASSERT_EQ(fs::file_size(at("view/log")), 0u);
        put("src/log", Bytes(line.begin(), line.end()));
        ASSERT_EQ(fs::file_size(at("view/log")), 0u) << "the view does not keep sizes";
        const auto outcome =
            tavo({"src/a.scr", c.output}, {.where = process::Stdout::appended, .stdout_file = at(c.standard_output)});
        ASSERT_TRUE(outcome.finished);
        const std::string log = line + printed::run(printed::cannot_create_named, true);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.output, log);
        EXPECT_TRUE(folder::same(folder::snapshot(at("src")), {{"a.scr", folder::file(screen_file)},
                                                               {"log", folder::file(Bytes(log.begin(), log.end()))}}));
    }
}

// Another program copies a new screen over the input after the run has
// read it, just as the run opens the output (the input through the view)
// to compare the two: what the input holds then is what counts. Refused,
// and the new screen is kept.
TEST_F(FileSystems, AWriterBetweenTheReadingAndTheComparisonIsNotLost)
{
    Bytes newer = screen_file;
    for (std::uint8_t& byte : newer)
        byte = static_cast<std::uint8_t>(~byte);
    fs::create_directory(at("src"));
    put("src/a.scr", screen_file);
    put("newer.scr", newer);
    // The view's opens: the output's for writing (1), the comparison's (2).
    mount_view({"--rewrite-at-open=2:" + at("newer.scr").string()});
    SKIP_UNLESS_MOUNTED(view);
    const auto outcome = tavo({"src/a.scr", "view/a.scr"});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.output, printed::run(printed::cannot_create_named, true));
    EXPECT_TRUE(folder::same(folder::snapshot(at("src")), {{"a.scr", folder::file(newer)}}));
}

// The layers of an overlay and the folder that merges them show one file
// under other numbers: each pair is refused, and no layer changes.
TEST_F(FileSystems, AnOutputThatIsTheInputThroughAnOverlayIsRefused)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"a lower file through the merged folder, the output the lower file", {"merged/a.scr", "lower/a.scr"}},
        {"the lower file, the output it through the merged folder", {"lower/a.scr", "merged/a.scr"}},
        {"an upper file through the merged folder, the output the upper file", {"merged/b.scr", "upper/b.scr"}},
        {"the upper file, the output it through the merged folder", {"upper/b.scr", "merged/b.scr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        overlay.undo();
        start_afresh();
        fs::create_directory(at("lower"));
        fs::create_directory(at("upper"));
        put("lower/a.scr", screen_file);
        put("upper/b.scr", pictures::numbered(6144));
        mounts::mount_overlay(overlay, at("lower"), at("upper"), at("work"), at("merged"));
        SKIP_UNLESS_MOUNTED(overlay);
        const Snapshot lower = folder::snapshot(at("lower"));
        const Snapshot merged = folder::snapshot(at("merged"));
        const auto outcome = tavo(c.arguments);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.output, printed::run(printed::cannot_create_named, true));
        EXPECT_TRUE(folder::same(folder::snapshot(at("lower")), lower));
        EXPECT_TRUE(folder::same(folder::snapshot(at("merged")), merged));
    }
}

// A file system that gives at most 1000 bytes a read and takes at most
// 1000 a write (as a network file system may): the input is read to its
// end, piece after piece, and the picture written whole, each piece after
// the one before, over an existing file too.
TEST_F(FileSystems, AnInputReadAndAnOutputWrittenInPieces)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* picture;   // in src/
    };
    const Case cases[] = {
        {"the input read in pieces", {"view/a.scr", "src/new.bmp"}, "new.bmp"},
        {"the output written in pieces", {"src/a.scr", "view/new.bmp"}, "new.bmp"},
        {"an existing output written over in pieces", {"-i", "src/a.scr", "view/old.bmp"}, "old.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.undo();
        start_afresh();
        fs::create_directory(at("src"));
        put("src/a.scr", screen_file);
        put("src/old.bmp", Bytes(40000, 0xEE));
        mount_view({"--read-most=1000", "--write-most=1000"});
        SKIP_UNLESS_MOUNTED(view);
        const auto outcome = tavo(c.arguments);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 0);
        const bool inverse = c.arguments.front() == "-i";
        EXPECT_EQ(outcome.output,
                  printed::run(printed::created(c.arguments.back()) + (inverse ? printed::inverse_on : ""), false));
        EXPECT_TRUE(same::bmp(get(std::string("src/") + c.picture),
                              pictures::picture_of(screen_file, {.inverse = inverse})));
    }
}

}  // namespace
