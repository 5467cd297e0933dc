// tavo-screens on every processor against the same run on one: the same
// lines on both streams, the same exit status, the same files left, over
// a folder of tapes that need an emulated load (some that find nothing,
// which cost the most), plain tapes, snapshots, screen dumps, archives and
// faults, in an order that lets later FILEs finish first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/containers.h"
#include "tests/support/folder.h"
#include "tests/support/load_tapes.h"
#include "tests/support/one_processor.h"
#include "tests/support/process.h"

// Named: the suite's files are compiled as one unit.
namespace screens_parallel {

namespace fs = std::filesystem;
using folder::Bytes;
using namespace containers;

const Bytes screen_a = picture_pattern(21, 0);
const Bytes screen_b = picture_pattern(22, 24);

// A tape that needs a load and whose load finds nothing: CODE that is no
// loader, so that the load runs on past the tape's end.
Bytes data_tape(std::size_t length)
{
    return load_tapes::tap({load_tapes::header(3, "data", length, 32768, 32768),
                            load_tapes::block(0xFF, pattern(length, static_cast<std::uint32_t>(length)))});
}

// The folder: FILE names in the order the run is given them.
struct File {
    std::string name;
    Bytes bytes;   // empty: not made (a missing FILE, or an output that comes before it)
};
std::vector<File> files()
{
    const Bytes turbo = load_tapes::own_loader_tape(load_tapes::Turbo{});
    const Bytes two_parts = load_tapes::two_part_tape();
    const Bytes plain = tap({header_block("loading"), screen_block(screen_a)});
    return {
        {"data.tap", data_tape(300)},
        {"turbo.tzx", turbo},
        {"plain.tap", plain},
        {"plain.tap.bmp", {}},   // the output of the FILE before: a picture, passed over once written
        {"noise.tap", tap({screen_block(pattern(6912, 5))})},
        {"two.tap", two_parts},
        {"snapshot.sna", sna48(join({screen_b, pattern(3 * 16384 - 6912, 9)}))},
        {"missing.tap", {}},
        {"cut.tap", join({tap({header_block("loading")}), Bytes{0x02, 0x1B, 0xFF}})},
        {"dump.scr", screen_b},
        {"a/x.tzx", turbo},
        {"notes.txt", text("no Spectrum file")},
        {"more.tap", data_tape(100)},
        {"b/x.tzx", turbo},
        {"tapes.zip", zip({zip_stored("t.tzx", turbo), zip_deflated("p.tap", plain)})},
        {"basic.tap", load_tapes::tap({load_tapes::header(0, "p", 5, 10, 5),
                                       load_tapes::block(0xFF, load_tapes::basic_line(10, {0xF5}))})},
        {"last.tzx", turbo},
        {"again.tap", plain},
    };
}

class ScreensParallel : public folder::Test {
protected:
    // The run of `arguments` in two folders holding the same files, on one
    // processor and on all: everything it says and leaves is the same.
    // Gives the run on one.
    process::Outcome expect_alike(const std::vector<std::string>& arguments)
    {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        start_afresh();
        process::Setting setting;
        setting.capture_errors = true;
        std::vector<process::Outcome> outcomes;
        for (const std::string where : {"one", "all"}) {
            for (const std::string folder : {"/a", "/b", "/out"})
                fs::create_directories(at(where + folder));
            for (const File& file : files())
                if (!file.bytes.empty())
                    put(where + "/" + file.name, file.bytes);
            outcomes.push_back(where == "one" ? one_processor::run(TAVO_SCREENS_EXECUTABLE, arguments, at(where), setting)
                                              : process::run(TAVO_SCREENS_EXECUTABLE, arguments, at(where), setting));
            EXPECT_TRUE(outcomes.back().finished) << where << ": still running at the time limit";
        }
        EXPECT_EQ(outcomes[1].output, outcomes[0].output);
        EXPECT_EQ(outcomes[1].errors, outcomes[0].errors);
        EXPECT_EQ(outcomes[1].exit_status, outcomes[0].exit_status);
        EXPECT_TRUE(folder::same(folder::snapshot(at("all")), folder::snapshot(at("one"))));
        return outcomes[0];
    }

    static std::vector<std::string> names()
    {
        std::vector<std::string> all;
        for (const File& file : files())
            all.push_back(file.name);
        return all;
    }
    static std::vector<std::string> with(std::vector<std::string> options)
    {
        const std::vector<std::string> all = names();
        options.insert(options.end(), all.begin(), all.end());
        return options;
    }
};

// Written beside the FILEs, into -d's folder (where a/x.tzx and b/x.tzx
// are twins, told apart in FILE order), as PNGs, as .scr, and listed.
TEST_F(ScreensParallel, SaysAndWritesAsOneProcessorDoes)
{
    if (!fs::exists(TAVO_TEST_ROM))
        GTEST_SKIP() << "no ROM at " TAVO_TEST_ROM " (Debian's opense-basic)";
    const std::string rom = TAVO_TEST_ROM;
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--rom", rom}, {"--rom", rom, "-d", "out"}, {"--rom", rom, "--png", "--scr"}, {"--rom", rom, "--list"}}) {
        const process::Outcome outcome = expect_alike(with(options));
        // And the run did what it is for: each tape's screen, by its load
        // where it needs one, and the faults.
        std::vector<std::string> loaded;
        std::istringstream lines(outcome.output);
        for (std::string line; std::getline(lines, line);)
            if (line.find("From an emulated load of the tape") != std::string::npos)
                loaded.push_back(line);
        for (const std::string file : {"turbo.tzx", "a/x.tzx", "b/x.tzx", "tapes.zip", "last.tzx"})
            EXPECT_TRUE(std::any_of(loaded.begin(), loaded.end(),
                                    [&](const std::string& line) { return line.find(file) != std::string::npos; }))
                << file << " is not loaded:\n" << outcome.output;
        EXPECT_NE(outcome.errors.find("tavo-screens: missing.tap: "), std::string::npos) << outcome.errors;
        EXPECT_EQ(outcome.exit_status, 1);
    }
}

// Without a ROM the line that says what to install comes once, at the
// first FILE in order that needs a load, however the loads are shared out.
TEST_F(ScreensParallel, SaysWhatToInstallOnceAtTheFirstTape)
{
    process::Setting setting;
    setting.capture_errors = true;
    fs::create_directories(at("a"));
    fs::create_directories(at("b"));
    for (const File& file : files())
        if (!file.bytes.empty())
            put(file.name, file.bytes);
    const process::Outcome outcome = process::run(TAVO_SCREENS_EXECUTABLE, with({"--rom", "no-such.rom"}), root, setting);
    ASSERT_TRUE(outcome.finished);
    const std::string rom_line = "tavo-screens: data.tap: its blocks hold no screen, and the ROM named by --rom cannot be read";
    EXPECT_EQ(outcome.errors.rfind(rom_line, 0), 0U) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("the ROM named by --rom", rom_line.size()), std::string::npos) << outcome.errors;
    expect_alike(with({"--rom", "no-such.rom"}));
}

}  // namespace screens_parallel
