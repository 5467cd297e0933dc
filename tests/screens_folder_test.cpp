// tavo-screens on a folder as collectors keep one: tapes in .zip archives,
// bundles with folders inside, .pzx tapes, loaders' screens, pictures and
// files that are no Spectrum file; run a second time over its own outputs;
// outputs of one name in one run; the exit statuses that tell a file with
// no screen from a damaged one; --list. Every expectation is the manual's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "tests/support/containers.h"
#include "tests/support/folder.h"
#include "tests/support/pictures.h"
#include "tests/support/printed.h"
#include "tests/support/process.h"

namespace {
namespace collectors {

namespace fs = std::filesystem;
using folder::Bytes;
using folder::Snapshot;
using namespace containers;
using pictures::picture_of;

// Pictures, as a block no header names must hold to be a screen.
const Bytes screen_a = picture_pattern(21, 0);
const Bytes screen_b = picture_pattern(24, 8);
const Bytes screen_c = picture_pattern(26, 16);

using folder::separator;

// Raw deflate (RFC 1951) by zlib's own deflater, as archivers pack members.
Bytes deflated(const Bytes& bytes)
{
    z_stream deflater{};
    EXPECT_EQ(deflateInit2(&deflater, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&deflater, static_cast<uLong>(bytes.size())));
    deflater.next_in = const_cast<Bytef*>(bytes.data());
    deflater.avail_in = static_cast<uInt>(bytes.size());
    deflater.next_out = out.data();
    deflater.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&deflater, Z_FINISH), Z_STREAM_END);
    out.resize(deflater.total_out);
    deflateEnd(&deflater);
    return out;
}
ZipMember packed(const std::string& name, const Bytes& bytes) { return zip_deflated(name, bytes, deflated(bytes)); }

const Bytes title_tap = tap({header_block("title"), screen_block(screen_a)});
const Bytes none_tap = tap({header_block("basic", 100, 10, 0), tape_block(255, pattern(100, 5))});
const Bytes damaged_tap = tap({screen_block(screen_a, false)});
// A loader of 384 bytes at 16000, the screen after it.
const Bytes cover_tap = tap({header_block("loader", 7296, 16000), tape_block(255, join({pattern(384, 6), screen_b}))});
// The bitmap, then the attributes.
const Bytes split_tap = tap({header_block("bitmap", 6144), tape_block(255, Bytes(screen_c.begin(), screen_c.begin() + 6144)),
                             header_block("attrs", 768, 22528), tape_block(255, Bytes(screen_c.begin() + 6144, screen_c.end()))});
const Bytes title_pzx = pzx({pzx_pilot(), pzx_data(header_block("pzx")), pzx_pilot(), pzx_data(screen_block(screen_a)), pzx_pause()});

std::string line(const std::string& file, std::size_t number, std::size_t screens, const std::string& output,
                 const std::string& origin)
{
    return file + ", screen " + std::to_string(number) + " of " + std::to_string(screens) + " -> " + output + ": " + origin + "\n";
}

class CollectorsFolder : public folder::Test {
public:
    process::Outcome screens(const std::vector<std::string>& arguments)
    {
        process::Setting setting;
        setting.capture_errors = true;
        return process::run(TAVO_SCREENS_EXECUTABLE, arguments, root, setting);
    }
    // Every name in the folder, sorted, as a shell's * gives them (on
    // every system the same: the names are ASCII).
    std::vector<std::string> everything() const
    {
        std::vector<std::string> names;
        for (const auto& [name, entry] : now())
            if (entry.kind == folder::Entry::Kind::file && name.find('/') == std::string::npos)
                names.push_back(name);
        return names;
    }
};

// A collector's folder: every screen written once, under its FILE's name,
// each member named in its origin line; nothing written for what is no
// Spectrum file, the text and the random bytes refused in a line each, and
// no fault: exit status 0. Run again over everything there, its own
// outputs among them: the same lines, the same bytes, exit status 0.
TEST_F(CollectorsFolder, EveryScreenOnceAndTheSameTheSecondTime)
{
    put("game.tap.zip", zip({packed("game.tap", title_tap)}));
    put("bundle.zip", zip({zip_stored("games/", {}), packed("games/x/one.tzx", tzx({tzx_standard(screen_block(screen_b))})),
                           zip_stored("games/s.scr", screen_c), packed("readme.txt", text("Spectrum games\n")),
                           zip_stored("games/inner.zip", zip({zip_stored("a.tap", title_tap)})),
                           packed("games/picture.png", join({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, pattern(50, 1)}))}));
    put("tape.pzx", title_pzx);
    put("cover.tap", cover_tap);
    put("split.tap", split_tap);
    put("notes.txt", text("not a screen\n"));
    put("random.bin", pattern(5000, 7));
    put("shot.png", join({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, pattern(300, 8)}));
    put("old.bmp", join({text("BM"), dword(2000), pattern(1994, 9)}));

    const std::string output =
        line("bundle.zip", 1, 2, "bundle.zip.1.bmp", "games/x/one.tzx: From block 1, which no header names.") +
        line("bundle.zip", 2, 2, "bundle.zip.2.bmp", "games/s.scr: A screen dump of 6912 bytes.") +
        line("cover.tap", 1, 1, "cover.tap.bmp",
             "From block 2, \"loader\": bytes 385 to 7,296 of the 7,296 bytes of CODE its header says are loaded at 16000, "
             "the screen's 6,912 from 16384.") +
        line("game.tap.zip", 1, 1, "game.tap.zip.bmp", "game.tap: From block 2, \"title\".") +
        line("split.tap", 1, 1, "split.tap.bmp",
             "From blocks 2 to 4: 2 blocks of CODE whose headers say they fill the screen's 6,912 bytes at 16384 between "
             "them, the last \"attrs\".") +
        line("tape.pzx", 1, 1, "tape.pzx.bmp", "From block 5, \"pzx\".");
    const std::string refused = ": The file is none of the kinds tavo-screens reads: no tape (.tap, .tzx, .pzx), snapshot "
                                "(.sna, .z80, .szx), .zip archive, nor a screen dump (.scr, or 6,912 or 6,144 bytes): it "
                                "is not read.\n";
    const std::string errors = printed::as_printed("tavo-screens: notes.txt" + refused + "tavo-screens: random.bin" + refused);
    Snapshot expected = now();
    expected["bundle.zip.1.bmp"] = folder::file(picture_of(screen_b));
    expected["bundle.zip.2.bmp"] = folder::file(picture_of(screen_c));
    expected["cover.tap.bmp"] = folder::file(picture_of(screen_b));
    expected["game.tap.zip.bmp"] = folder::file(picture_of(screen_a));
    expected["split.tap.bmp"] = folder::file(picture_of(screen_c));
    expected["tape.pzx.bmp"] = folder::file(picture_of(screen_a));

    for (const char* time : {"first", "second"}) {
        SCOPED_TRACE(time);
        const process::Outcome outcome = screens(everything());
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.output, printed::as_printed(output));
        EXPECT_EQ(outcome.errors, errors);
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_TRUE(folder::same(now(), expected));
    }
}

// A folder of Spectrum files alone: exit status 0 both times, BMPs and
// --scr's outputs alike; a .scr --scr wrote beside another FILE is passed
// over, and any other .scr is a screen dump.
TEST_F(CollectorsFolder, ASecondRunOverItsOwnOutputsChangesNothing)
{
    for (const bool scr : {false, true}) {
        SCOPED_TRACE(scr ? "--scr" : "BMP");
        start_afresh();
        put("game.tap", tap({header_block("one"), screen_block(screen_a), screen_block(screen_b)}));
        put("game.tap.zip", zip({packed("game.tap", title_tap)}));
        put("mine.scr", screen_c);
        std::vector<std::string> first = everything();
        if (scr)
            first.insert(first.begin(), "--scr");
        const process::Outcome once = screens(first);
        ASSERT_TRUE(once.finished);
        EXPECT_EQ(once.exit_status, 0) << once.errors;
        const Snapshot after_once = now();
        EXPECT_EQ(after_once.size(), 7u);   // 3 inputs, game.tap's 2 outputs, game.tap.zip's, mine.scr's
        EXPECT_EQ(after_once.count(scr ? "game.tap.2.scr" : "game.tap.2.bmp"), 1u);

        std::vector<std::string> again = everything();
        if (scr)
            again.insert(again.begin(), "--scr");
        const process::Outcome twice = screens(again);
        ASSERT_TRUE(twice.finished);
        EXPECT_EQ(twice.exit_status, 0) << twice.errors;
        EXPECT_EQ(twice.errors, "");
        EXPECT_EQ(twice.output, once.output);
        EXPECT_TRUE(folder::same(now(), after_once));
    }
}

// Two outputs of one name in one run: the second named by its FILE's whole
// path; a FILE named twice gives its outputs once, and a fault.
TEST_F(CollectorsFolder, TwinsAreBothKept)
{
    fs::create_directories(at("a"));
    fs::create_directories(at("b"));
    fs::create_directories(at("out"));
    put("a/x.tap", title_tap);
    put("b/x.tap", cover_tap);
    put("x.tap", title_tap);
    Snapshot expected = now();
    expected["out/x.tap.bmp"] = folder::file(picture_of(screen_a));
    expected["out/b_x.tap.bmp"] = folder::file(picture_of(screen_b));
    for (const char* time : {"first", "second"}) {
        SCOPED_TRACE(time);
        const process::Outcome outcome = screens({"-d", "out", "a/x.tap", "b/x.tap"});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.output, printed::as_printed(
            line("a/x.tap", 1, 1, "out" + separator + "x.tap.bmp", "From block 2, \"title\".") +
            line("b/x.tap", 1, 1, "out" + separator + "b_x.tap.bmp",
                 "From block 2, \"loader\": bytes 385 to 7,296 of the 7,296 bytes of CODE its header says are loaded at "
                 "16000, the screen's 6,912 from 16384.")));
        EXPECT_EQ(outcome.errors, "");
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_TRUE(folder::same(now(), expected));
    }

    const process::Outcome named_twice = screens({"x.tap", "x.tap"});
    ASSERT_TRUE(named_twice.finished);
    EXPECT_EQ(named_twice.output, printed::as_printed(line("x.tap", 1, 1, "x.tap.bmp", "From block 2, \"title\".")));
    EXPECT_EQ(named_twice.errors, printed::as_printed("tavo-screens: x.tap: x.tap.bmp is the name of an output of x.tap in "
                                                      "this run already: this screen is not written over it\n"));
    EXPECT_EQ(named_twice.exit_status, 1);
    expected["x.tap.bmp"] = folder::file(picture_of(screen_a));
    EXPECT_TRUE(folder::same(now(), expected));
}

// The picture switches in either case, as tavo takes them.
TEST_F(CollectorsFolder, SwitchLettersInEitherCase)
{
    put("one.tap", title_tap);
    const struct {
        std::vector<std::string> arguments;
        screen::SwitchFlags flags;
    } cases[] = {
        {{"-I", "-B", "one.tap"}, {.inverse = true, .bright_on = true}},
        {{"-Wn", "one.tap"}, {.black_white = true, .bright_off = true}},
        {{"-iN", "one.tap"}, {.inverse = true, .bright_off = true}},
    };
    for (const auto& c : cases) {
        const process::Outcome outcome = screens(c.arguments);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 0) << c.arguments[0];
        EXPECT_EQ(get("one.tap.bmp"), picture_of(screen_a, c.flags)) << c.arguments[0];
    }
    const process::Outcome both = screens({"-B", "-n", "one.tap"});
    EXPECT_EQ(both.exit_status, 2);
    EXPECT_NE(both.errors.find("-b (bright on) and -n (bright off) exclude each other"), std::string::npos) << both.errors;
}

// 0: every FILE gave its screens (a file of none of the kinds is said, and
// is no fault); 3: some FILE holds no screen and nothing else went wrong;
// 1: something was damaged or could not be read or written, whatever else;
// 2: a usage error.
TEST_F(CollectorsFolder, ExitStatusesTellNoScreenFromDamage)
{
    ZipMember spoiled = packed("game.tap", title_tap);
    spoiled.crc ^= 1;
    ZipMember bomb = packed("bomb.tap", title_tap);
    bomb.size = 1032 * bomb.packed.size() + 1;
    const struct {
        std::vector<std::string> files;
        int exit_status;
    } cases[] = {
        {{"one.tap", "game.tap.zip"}, 0},
        {{"one.tap", "none.tap"}, 3},
        {{"notes.txt"}, 0},   // none of the kinds: said, and no fault
        {{"readme.zip"}, 3},
        {{"none.tap", "damaged.tap"}, 1},
        {{"one.tap", "spoiled.zip"}, 1},
        {{"bomb.zip"}, 1},
        {{"not-a.zip"}, 1},
        {{"missing.tap", "none.tap"}, 1},
        {{"-q", "one.tap"}, 2},
    };
    for (const auto& c : cases) {
        start_afresh();
        put("one.tap", title_tap);
        put("none.tap", none_tap);
        put("damaged.tap", damaged_tap);
        put("notes.txt", text("notes\n"));
        put("game.tap.zip", zip({packed("game.tap", title_tap)}));
        put("readme.zip", zip({packed("readme.txt", text("read me\n"))}));
        put("spoiled.zip", zip({spoiled}));
        put("bomb.zip", zip({bomb}));
        put("not-a.zip", title_tap);
        const process::Outcome outcome = screens(c.files);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, c.exit_status) << c.files[0] << " " << c.files.back() << ": " << outcome.errors;
    }
}

// An archive, like a tape, is read whole: past 64 MiB it is refused unread
// (a sparse file here: nothing of it is read to say so).
TEST_F(CollectorsFolder, AnArchivePast64MiBIsRefusedUnread)
{
    put("big.zip", {});
    fs::resize_file(at("big.zip"), 64 * 1024 * 1024 + 1);
    put("one.tap", title_tap);
    const process::Outcome outcome = screens({"big.zip", "one.tap"});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.output, printed::as_printed(line("one.tap", 1, 1, "one.tap.bmp", "From block 2, \"title\".")));
    EXPECT_EQ(outcome.errors, printed::as_printed("tavo-screens: big.zip: The archive is larger than 64 MiB, and is read "
                                                  "whole: it is not read. Unpack it, and name what it holds.\n"));
    EXPECT_EQ(outcome.exit_status, 1);
}

// --list: each FILE's blocks, a snapshot's machine and bank, an archive's
// members, and the screens a run would write under the names it would
// give them; nothing is written, and the exit status is a run's.
TEST_F(CollectorsFolder, ListShowsBlocksAndScreensAndWritesNothing)
{
    put("game.tzx", tzx({{0x30, 4, 'g', 'a', 'm', 'e'}, tzx_standard(header_block("run", 300, 10, 0)),
                         tzx_standard(tape_block(255, pattern(300, 1))), tzx_standard(header_block("screen")),
                         {0x12, 0x78, 0x08, 0x7F, 0x1F}, tzx_turbo(screen_block(screen_a))}));
    put("48.sna", sna48(join({screen_b, pattern(3 * page_size - 6912, 2)})));
    put("bundle.zip", zip({packed("tapes/one.tap", title_tap), packed("readme.txt", text("hello\n"))}));
    put("game.tzx.bmp", picture_of(screen_c));
    put("none.tap", none_tap);
    put("tiny.scr", Bytes{7});
    const Snapshot before = now();
    const process::Outcome outcome = screens({"--list", "game.tzx", "48.sna", "bundle.zip", "game.tzx.bmp", "none.tap", "tiny.scr"});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.output, printed::as_printed(
        "game.tzx: a .tzx tape of 6 blocks\n"
        "     1  text description (0x30)\n"
        "     2  standard speed data (0x10)  flag 0, 19 bytes: header of program \"run\", 300 bytes, run from line 10, "
        "32,768 without its variables\n"
        "     3  standard speed data (0x10)  flag 255, 302 bytes\n"
        "     4  standard speed data (0x10)  flag 0, 19 bytes: header of CODE \"screen\", 6,912 bytes at 16384\n"
        "     5  pure tone (0x12)\n"
        "     6  turbo speed data (0x11)  flag 255, 6,914 bytes\n"
        "  screen 1 of 1 -> game.tzx.bmp: From block 6, \"screen\".\n"
        "48.sna: a .sna snapshot of a 48K, RAM bank 5 on show\n"
        "  screen 1 of 1 -> 48.sna.bmp: The screen on show in the snapshot: RAM bank 5.\n"
        "bundle.zip: a .zip archive of 2 members\n"
        "  tapes/one.tap: a .tap tape of 2 blocks\n"
        "       1  flag 0, 19 bytes: header of CODE \"title\", 6,912 bytes at 16384\n"
        "       2  flag 255, 6,914 bytes\n"
        "  readme.txt: passed over: no tape, snapshot or screen dump\n"
        "  screen 1 of 1 -> bundle.zip.bmp: tapes/one.tap: From block 2, \"title\".\n"
        "game.tzx.bmp: passed over: a picture (a BMP or PNG), such as tavo-screens writes\n"
        "none.tap: a .tap tape of 2 blocks\n"
        "     1  flag 0, 19 bytes: header of program \"basic\", 100 bytes, run from line 10, 32,768 without its variables\n"
        "     2  flag 255, 102 bytes\n"
        "tiny.scr: a screen dump of 1 byte\n"));
    // A run's faults: the tape of no screen, the dump tavo's rules refuse.
    EXPECT_NE(outcome.errors.find("tavo-screens: none.tap: "), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find("tavo-screens: tiny.scr: The file is no screen dump"), std::string::npos) << outcome.errors;
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_TRUE(folder::same(now(), before));
}

// Archives an archiver made (Info-ZIP's zip, Debian's package zip): stored,
// deflated, and written to a pipe with each member's sizes after its bytes
// (-fd: data descriptors), none in its local header. The same screens as
// the archives built here give.
TEST_F(CollectorsFolder, ArchivesAnArchiverMadeGiveTheSameScreens)
{
#ifdef _WIN32
    GTEST_SKIP() << "zip is run as on POSIX systems";
#else
    if (process::emulated())
        GTEST_SKIP() << "the programs run under an emulator, and zip is the build machine's";
    std::filesystem::path zip_program;
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (fs::exists(fs::path(folder) / "zip"))
            zip_program = fs::path(folder) / "zip";
    if (zip_program.empty())
        GTEST_SKIP() << "zip is not installed: apt-get install zip";
    fs::create_directories(at("games/more"));
    put("games/one.tap", title_tap);
    put("games/more/cover.tap", cover_tap);
    put("games/notes.txt", text("two tapes\n"));
    const std::vector<std::string> members = {"games/", "games/one.tap", "games/more/", "games/more/cover.tap", "games/notes.txt"};
    const std::string output =
        line("games.zip", 1, 2, "games.zip.1.bmp", "games/one.tap: From block 2, \"title\".") +
        line("games.zip", 2, 2, "games.zip.2.bmp",
             "games/more/cover.tap: From block 2, \"loader\": bytes 385 to 7,296 of the 7,296 bytes of CODE its header "
             "says are loaded at 16000, the screen's 6,912 from 16384.");
    for (const std::string how : {"-0", "-9", "to a pipe"}) {
        SCOPED_TRACE(how);
        fs::remove(at("games.zip"));
        std::vector<std::string> arguments = {"-q", how == "-0" ? "-0" : "-9"};
        if (how == "to a pipe")
            arguments.insert(arguments.end(), {"-fd", "-"});
        else
            arguments.push_back("games.zip");
        arguments.insert(arguments.end(), members.begin(), members.end());
        const process::Outcome zipped = process::run(zip_program, arguments, root);
        ASSERT_TRUE(zipped.finished && zipped.exit_status == 0) << zipped.output;
        if (how == "to a pipe") {
            put("games.zip", Bytes(zipped.output.begin(), zipped.output.end()));
            // games/one.tap's local header: its signature, its flags at 6,
            // its name at 30.
            std::size_t local = zipped.output.find("PK\x03\x04");
            while (local != std::string::npos &&
                   zipped.output.substr(std::min(local + 30, zipped.output.size()), 13) != "games/one.tap")
                local = zipped.output.find("PK\x03\x04", local + 1);
            ASSERT_NE(local, std::string::npos);
            EXPECT_EQ(zipped.output[local + 6] & 0x08, 0x08) << "no data descriptor in games/one.tap's flags";
        }
        const process::Outcome outcome = screens({"games.zip"});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.output, output);
        EXPECT_EQ(outcome.errors, "");
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(get("games.zip.1.bmp"), picture_of(screen_a));
        EXPECT_EQ(get("games.zip.2.bmp"), picture_of(screen_b));
    }
#endif
}

// The text of the manual's block marked "<!-- KIND: NAME -->".
std::string manual_block(const std::string& marker)
{
    std::ifstream manual(TAVO_SOURCE_DIR "/docs/tavo-screens.1.md");
    std::string text, line;
    bool marked = false, inside = false;
    while (std::getline(manual, line)) {
        if (inside) {
            if (line.starts_with("```"))
                return text;
            text += line + "\n";
        } else if (marked) {
            inside = line.starts_with("```");
            marked = false;
        } else {
            marked = line == "<!-- " + marker + " -->";
        }
    }
    ADD_FAILURE() << "the manual has no block " << marker;
    return {};
}

// The manual's listing, as it stands, on the files it names; its recipe
// of the exit statuses, in a folder of each kind of outcome.
TEST_F(CollectorsFolder, TheManualsListingAndStatusRecipe)
{
    put("game.tzx", tzx({tzx_standard(header_block("screen")), {0x12, 0x78, 0x08, 0x7F, 0x1F}, {0x13, 2, 0x9B, 0x02, 0xDF, 0x02},
                         tzx_pure_data(screen_block(screen_a))}));
    put("48.sna", sna48(join({screen_b, pattern(3 * page_size - 6912, 2)})));
    const Snapshot before = now();
    const std::string session = manual_block("transcript: list");
    ASSERT_TRUE(session.starts_with("$ tavo-screens ")) << session;
    const std::size_t end_of_command = session.find('\n');
    std::vector<std::string> arguments;
    std::istringstream words(session.substr(15, end_of_command - 15));
    for (std::string word; words >> word;)
        arguments.push_back(word);
    const process::Outcome listed = screens(arguments);
    ASSERT_TRUE(listed.finished);
    EXPECT_EQ(listed.output, printed::as_printed(session.substr(end_of_command + 1)));
    EXPECT_EQ(listed.exit_status, 0) << listed.errors;
    EXPECT_TRUE(folder::same(now(), before));

#ifdef _WIN32
    GTEST_SKIP() << "the recipes are for a POSIX shell";
#else
    if (process::emulated())
        GTEST_SKIP() << "the programs run under an emulator, which a shell's PATH does not name";
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    const std::string programs = fs::absolute(TAVO_SCREENS_EXECUTABLE).parent_path().string();
    ASSERT_EQ(::setenv("PATH", (programs + ":" + path).c_str(), 1), 0);
    const std::string recipe = manual_block("recipe: status");
    const struct {
        std::vector<std::pair<std::string, Bytes>> files;
        std::string said;
    } cases[] = {
        {{{"one.tap", title_tap}, {"game.zip", zip({packed("game.tap", cover_tap)})}}, "every file gave its screens\n"},
        {{{"one.tap", title_tap}, {"none.tap", none_tap}, {"game.zip", zip({packed("game.tap", cover_tap)})}},
         "some file holds no screen\n"},
        {{{"none.tap", none_tap}, {"damaged.tap", damaged_tap}, {"game.zip", zip({packed("game.tap", cover_tap)})}},
         "something failed: see the faults above\n"},
    };
    for (const auto& c : cases) {
        start_afresh();
        for (const auto& [name, bytes] : c.files)
            put(name, bytes);
        put("recipe.sh", Bytes(recipe.begin(), recipe.end()));
        const process::Outcome outcome = process::run("/bin/sh", {"recipe.sh"}, root, {.capture_errors = true});
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
        const std::string& output = outcome.output;
        EXPECT_TRUE(output.ends_with(c.said)) << output;
        EXPECT_TRUE(fs::exists(at("screens/game.zip.bmp")));
    }
    ASSERT_EQ(::setenv("PATH", path.c_str(), 1), 0);
#endif
}

}  // namespace collectors
}  // namespace
