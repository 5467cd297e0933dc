// The run sequence of the driver (cli::run) against the scripted fake
// platform: every failure the platform interface can report, on every
// system, each checked by what is printed, the exit status, and what is
// left of the input and the output afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/run.h"
#include "tests/support/builders.h"
#include "tests/support/capture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/printed.h"
#include "tests/support/pictures.h"
#include "tests/support/same_bytes.h"

namespace {

using fake_platform::Bytes;
using fake_platform::Script;

struct Ran {
    int exit_status = -1;
    std::string output;
};

// A whole run on the command line `tavo arguments...`, standard output captured.
Ran run(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv{"tavo"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    Ran ran;
    ran.output = capture::standard_output(
        [&] { ran.exit_status = cli::run(static_cast<int>(argv.size() - 1), argv.data()); });
    return ran;
}

using pictures::numbered;

// The picture of the first `count` bytes of a screen file, the rest zero.
Bytes picture_of(const Bytes& file, std::size_t count, const screen::SwitchFlags& flags = {})
{
    return pictures::picture_of(std::span(file).first(std::min(count, file.size())), flags);
}

TEST(Run, EachFailureOfThePlatformEndsTheRunAsPromised)
{
    constexpr std::uint64_t gib = std::uint64_t{1} << 30;
    const Bytes input = numbered();
    const Bytes picture = picture_of(input, 6912);
    const Bytes old_output(40000, 0xEE);   // o.bmp before every run
    struct Case {
        const char* what;
        Script script;
        std::vector<std::string> arguments;
        std::string messages;
        int exit_status;
        std::optional<Bytes> output;   // what the output's name holds afterwards; nothing: no such file
    };
    const Case cases[] = {
        {"nothing goes wrong", {}, {"s.scr", "o.bmp"}, printed::created("o.bmp"), 0, picture},
        {"nothing goes wrong, the name derived", {}, {"s.scr"}, printed::created("s.scr.bmp"), 0, picture},
        {"the input cannot be opened", {.open_input_fails = true}, {"s.scr", "o.bmp"}, printed::invalid_source, 1,
         old_output},
        {"the output cannot be created", {.create_output_fails = true}, {"s.scr", "o.bmp"},
         printed::cannot_create_named, 1, old_output},
        {"the existing output cannot be cut", {.cut_fails = true}, {"s.scr", "o.bmp"}, printed::cannot_create_named, 1,
         old_output},
        {"the derived output cannot be created", {.create_output_fails = true}, {"s.scr"},
         printed::cannot_create_derived, 1, std::nullopt},
        {"the input's size cannot be had", {.size_fails = true}, {"s.scr", "o.bmp"},
         printed::created("o.bmp") + printed::invalid_input, 1, Bytes{}},
        {"reading the input fails", {.read_fails = true}, {"s.scr", "o.bmp"},
         printed::created("o.bmp") + printed::invalid_input, 1, Bytes{}},
        {"the input claims 4096 bytes and fails to read", {.size_claimed = 4096, .read_fails = true},
         {"s.scr", "o.bmp"}, printed::created("o.bmp") + printed::invalid_input, 1, Bytes{}},
        // The size rules go by what was read, never by the size reported.
        {"the input claims a single byte", {.size_claimed = 1}, {"s.scr", "o.bmp"},
         printed::created("o.bmp"), 0, picture},
        {"the input claims 4 GiB and a byte", {.size_claimed = 4 * gib + 1}, {"s.scr", "o.bmp"},
         printed::created("o.bmp"), 0, picture},
        {"the input turns out shorter than its size", {.read_at_most = 3000}, {"s.scr", "o.bmp"},
         printed::created("o.bmp") + printed::black_white_on, 0, picture_of(input, 3000, {.black_white = true})},
        {"writing stores part of the picture and fails", {.write_stores = 10000}, {"s.scr", "o.bmp"},
         printed::created("o.bmp") + printed::cannot_write, 1, Bytes{}},
        // The system refuses even to empty it: the run fails all the same.
        {"writing fails, and so does emptying the output", {.write_stores = 10000, .empty_fails = true},
         {"s.scr", "o.bmp"}, printed::created("o.bmp") + printed::cannot_write, 1,
         Bytes(picture.begin(), picture.begin() + 10000)},
        {"closing the output fails", {.close_output_fails = true}, {"s.scr", "o.bmp"},
         printed::created("o.bmp") + printed::cannot_write, 1, Bytes{}},
        {"bright on with bright off", {}, {"-b", "-n", "s.scr", "o.bmp"},
         printed::created("o.bmp") + printed::bright_conflict, 1, Bytes{}},
        {"bright on with bright off, and emptying fails", {.empty_fails = true}, {"-n", "-b", "s.scr", "o.bmp"},
         printed::created("o.bmp") + printed::bright_conflict, 1, Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_platform::world() = {};
        fake_platform::world().script = c.script;
        fake_platform::world().files = {{"s.scr", input}, {"o.bmp", old_output}};

        const Ran ran = run(c.arguments);
        const fake_platform::World& after = fake_platform::world();
        EXPECT_EQ(ran.output, printed::run(c.messages, c.exit_status != 0)) << fake_platform::calls_made();
        EXPECT_EQ(ran.exit_status, c.exit_status) << fake_platform::calls_made();
        const std::string output_name = c.arguments.size() == 1 ? "s.scr.bmp" : "o.bmp";
        ASSERT_EQ(after.files.contains(output_name), c.output.has_value()) << fake_platform::calls_made();
        if (c.output) {
            EXPECT_TRUE(same::bmp(after.files.at(output_name), *c.output)) << fake_platform::calls_made();
        }
        EXPECT_TRUE(same::screen(after.files.at("s.scr"), input));
        EXPECT_EQ(after.open_files, 0) << "files left open; the calls:\n" << fake_platform::calls_made();
    }
}

}  // namespace
