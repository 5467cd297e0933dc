// The keep rule (rules/keep.h) on a fake of its primitives: files in memory,
// each under numbers of its own, some of them views of another's bytes, with
// the failures real systems give (the open-files limit, a read error, a view
// that says nothing of a file it shows). Each case is judged under both
// programs' rules, tavo's (its head compared, writing in place) and
// tavo-screens' (every byte, replacing); the primitives are the same on
// every system, so the cases run on each.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rules/keep.h"

namespace {

namespace keep = rules::keep;
using keep::Handle;
using keep::Identity;
using keep::Verdict;
using Bytes = std::vector<std::uint8_t>;

// A file as the fake shows it: its numbers, and bytes that other files may
// show too (a view of it).
struct FakeFile {
    Identity identity;
    std::shared_ptr<Bytes> bytes = std::make_shared<Bytes>();
    bool no_identity = false;    // the system cannot tell what file it is
    bool read_fails = false;     // every read is an error
    keep::Open opens = keep::Open::open;     // how opening it as an input goes
};

struct Fake {
    std::vector<FakeFile> files;          // a handle is an index here
    std::vector<std::size_t> inputs;      // the run's inputs, as files
    std::optional<std::size_t> streams[2];// the files standard output and error go to
    bool standard_opens = true;           // the system can open a stream's own file to read it
    std::optional<bool> grows;            // what flushing standard output does to a file, where asked
    int open_now = 0;                     // handles open
};

Fake& fake(void* context) { return *static_cast<Fake*>(context); }

keep::Primitives primitives_of(Fake& world)
{
    keep::Primitives p;
    p.context = &world;
    p.identity = [](void* c, Handle h) -> std::optional<Identity> {
        const FakeFile& file = fake(c).files.at(static_cast<std::size_t>(h));
        if (file.no_identity)
            return std::nullopt;
        return file.identity;
    };
    p.read_at = [](void* c, Handle h, std::uint64_t offset, std::span<std::uint8_t> buffer) -> std::optional<std::size_t> {
        const FakeFile& file = fake(c).files.at(static_cast<std::size_t>(h));
        if (file.read_fails)
            return std::nullopt;
        const Bytes& bytes = *file.bytes;
        const std::size_t from = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(offset));
        const std::size_t count = std::min(buffer.size(), bytes.size() - from);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), count, buffer.begin());
        return count;
    };
    p.open_input = [](void* c, std::size_t index) -> keep::Opened {
        Fake& w = fake(c);
        const std::size_t file = w.inputs.at(index);
        if (w.files[file].opens != keep::Open::open)
            return {w.files[file].opens, keep::none};
        ++w.open_now;
        return {keep::Open::open, static_cast<Handle>(file)};
    };
    p.standard_identity = [](void* c, int stream) -> std::optional<Identity> {
        const auto& file = fake(c).streams[stream - 1];
        if (!file)
            return std::nullopt;
        return fake(c).files[*file].identity;
    };
    p.open_standard = [](void* c, int stream) -> Handle {
        Fake& w = fake(c);
        if (!w.standard_opens || !w.streams[stream - 1])
            return keep::none;
        ++w.open_now;
        return static_cast<Handle>(*w.streams[stream - 1]);
    };
    p.grows_with_standard_output = [](void* c, Handle) { return fake(c).grows; };
    p.close = [](void* c, Handle) { --fake(c).open_now; };
    return p;
}

Bytes pattern(std::size_t size, unsigned seed)
{
    Bytes bytes(size);
    for (std::size_t at = 0; at < size; ++at)
        bytes[at] = static_cast<std::uint8_t>((at * 7 + seed * 13 + at / 251) & 0xFF);
    return bytes;
}

FakeFile plain(std::uint64_t number, Bytes bytes)
{
    return {{1, number, keep::Kind::plain}, std::make_shared<Bytes>(std::move(bytes))};
}

// The same bytes under other numbers: a second view of the folder.
FakeFile view_of(const FakeFile& file, std::uint64_t number)
{
    FakeFile view = file;
    view.identity = {2, number, file.identity.kind};
    return view;
}

// tavo's rules and tavo-screens'.
constexpr keep::Rules tavo{.compared = 7040, .in_place = true};
constexpr keep::Rules screens{};

struct Expected {
    Verdict verdict;
    std::size_t input = 0;
    int stream = 0;
};

// Each case: a world whose file 0 is the existing output, and the verdict
// under tavo's rules and under tavo-screens'.
struct Case {
    const char* what;
    std::function<void(Fake&)> make;
    Expected tavo, screens;
};

void judge_each(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        for (const auto& [rules, expected, program] :
             {std::tuple{tavo, c.tavo, "tavo"}, std::tuple{screens, c.screens, "tavo-screens"}}) {
            SCOPED_TRACE(std::string(c.what) + ", under " + program + "'s rules");
            Fake world;
            c.make(world);
            const keep::Primitives p = primitives_of(world);
            // tavo compares its one input with every file; tavo-screens picks
            // the inputs by their heads.
            const keep::Inputs inputs = keep::gather(p, world.inputs.size(), !rules.in_place);
            EXPECT_EQ(world.open_now, 0);
            const keep::Judgement judged = keep::judge(p, inputs, 0, rules);
            EXPECT_EQ(judged.verdict, expected.verdict);
            if (judged.verdict == expected.verdict) {
                EXPECT_EQ(judged.input, expected.input);
                EXPECT_EQ(judged.stream, expected.stream);
            }
            EXPECT_EQ(world.open_now, 0) << "files left open";
        }
    }
}

const Bytes screen = pattern(6912, 1);
const Bytes other = pattern(6912, 2);

// An input of the run under another name, a link, another view: kept,
// whatever sizes are said; any other file may go.
TEST(Keep, AnInputIsKeptByItsNumbersOrItsBytes)
{
    const Bytes longer = pattern(24694, 3);
    Bytes longer_changed_late = longer;
    longer_changed_late[20000] ^= 1;
    judge_each({
        {"a file that is no input", [&](Fake& w) {
             w.files = {plain(10, other), plain(11, screen)};
             w.inputs = {1};
         }, {Verdict::may_replace}, {Verdict::may_replace}},
        {"the input by its numbers (a hard link, another name)", [&](Fake& w) {
             w.files = {plain(11, screen), plain(11, screen)};
             w.inputs = {1};
         }, {Verdict::is_input}, {Verdict::is_input}},
        {"the second of two inputs, by its numbers", [&](Fake& w) {
             w.files = {plain(12, other), plain(11, screen), plain(12, other)};
             w.inputs = {1, 2};
         }, {Verdict::is_input, 1}, {Verdict::is_input, 1}},
        {"the input seen through another view", [&](Fake& w) {
             w.files = {plain(11, screen)};
             w.files.push_back(view_of(w.files[0], 90));
             w.inputs = {1};
         }, {Verdict::same_bytes}, {Verdict::same_bytes}},
        // A view that kept the size of a file just filled says 0, or an old
        // size; reading goes by neither. Here the input was empty when the
        // run found its inputs and has been filled since.
        {"the input, empty when found, filled since, seen through a view", [&](Fake& w) {
             w.files = {plain(11, {})};
             w.files.push_back(view_of(w.files[0], 90));
             w.inputs = {1};
             *w.files[0].bytes = screen;
         }, {Verdict::same_bytes}, {Verdict::same_bytes}},
        {"an empty file: nothing is lost", [&](Fake& w) {
             w.files = {plain(10, {}), plain(11, screen)};
             w.inputs = {1};
         }, {Verdict::may_replace}, {Verdict::may_replace}},
        {"a copy of a file that is no input", [&](Fake& w) {
             w.files = {plain(10, screen), plain(11, screen), plain(12, other)};
             w.inputs = {2};
         }, {Verdict::may_replace}, {Verdict::may_replace}},
        // tavo makes its picture of the head alone: a file that begins as
        // the input does, as far as tavo reads, is kept by tavo; tavo-screens
        // compares every byte.
        {"the input's head, differing after it", [&](Fake& w) {
             w.files = {plain(10, longer_changed_late), plain(11, longer)};
             w.inputs = {1};
         }, {Verdict::same_bytes}, {Verdict::may_replace}},
        {"the input with a byte more", [&](Fake& w) {
             Bytes more = screen;
             more.push_back(0);
             w.files = {plain(10, more), plain(11, screen)};
             w.inputs = {1};
         }, {Verdict::may_replace}, {Verdict::may_replace}},
        {"an input named that is missing: nothing to keep", [&](Fake& w) {
             w.files = {plain(10, screen), plain(11, screen)};
             w.files[1].opens = keep::Open::missing;
             w.inputs = {1};
         }, {Verdict::may_replace}, {Verdict::may_replace}},
    });
}

// A check that cannot be made keeps the file.
TEST(Keep, ACheckThatCannotBeMadeKeepsTheFile)
{
    judge_each({
        {"the file's numbers cannot be had", [&](Fake& w) {
             w.files = {plain(10, other), plain(11, screen)};
             w.files[0].no_identity = true;
             w.inputs = {1};
         }, {Verdict::cannot_look}, {Verdict::cannot_look}},
        {"the file cannot be read", [&](Fake& w) {
             w.files = {plain(10, other), plain(11, screen)};
             w.files[0].read_fails = true;
             w.inputs = {1};
         }, {Verdict::cannot_read}, {Verdict::cannot_read}},
        // At the open-files limit the input cannot be opened, ever: it is
        // compared with every file, and cannot be.
        {"the input cannot be opened (the open-files limit)", [&](Fake& w) {
             w.files = {plain(10, other), plain(11, screen)};
             w.files[1].opens = keep::Open::failed;
             w.inputs = {1};
         }, {Verdict::cannot_compare}, {Verdict::cannot_compare}},
        {"the input cannot be read to be compared", [&](Fake& w) {
             w.files = {plain(10, {}), plain(11, screen)};
             w.files.push_back(view_of(w.files[1], 90));
             w.files[0].bytes = w.files[1].bytes;   // the output is the input's view
             w.files[1].read_fails = true;
             w.inputs = {1};
         }, {Verdict::cannot_compare}, {Verdict::cannot_compare}},
        {"the input's numbers cannot be had", [&](Fake& w) {
             w.files = {plain(10, other), plain(11, screen)};
             w.files[1].no_identity = true;
             w.inputs = {1};
         }, {Verdict::may_replace}, {Verdict::may_replace}},
    });
}

// What is no plain file: tavo writes into a device in place, tavo-screens
// replaces none; neither writes into an input or a stream's file that is one.
TEST(Keep, WhatIsNoPlainFile)
{
    const Identity terminal{5, 3, keep::Kind::device};
    judge_each({
        {"a device", [&](Fake& w) {
             w.files = {{terminal}, plain(11, screen)};
             w.inputs = {1};
         }, {Verdict::may_replace}, {Verdict::not_plain}},
        {"a folder or FIFO", [&](Fake& w) {
             w.files = {{{1, 10, keep::Kind::other}}, plain(11, screen)};
             w.inputs = {1};
         }, {Verdict::may_replace}, {Verdict::not_plain}},
        {"a device that is the input", [&](Fake& w) {
             w.files = {{terminal}, {terminal}};
             w.inputs = {1};
         }, {Verdict::is_input}, {Verdict::is_input}},
        {"the terminal standard output goes to", [&](Fake& w) {
             w.files = {{terminal}, plain(11, screen), {terminal}};
             w.inputs = {1};
             w.streams[0] = 2;
         }, {Verdict::may_replace}, {Verdict::not_plain}},
        {"the FIFO standard output goes to", [&](Fake& w) {
             w.files = {{{1, 10, keep::Kind::other}}, plain(11, screen), {{1, 10, keep::Kind::other}}};
             w.inputs = {1};
             w.streams[0] = 2;
         }, {Verdict::is_standard, 0, 1}, {Verdict::is_standard, 0, 1}},
    });
}

// The files the standard streams go to, by their numbers or seen another
// way: whatever waits to be printed, and with nothing waiting.
TEST(Keep, AStandardStreamsFileIsKept)
{
    const Bytes lines = {'a', ' ', '-', '>', ' ', 'b', '\n'};
    judge_each({
        {"standard output's file", [&](Fake& w) {
             w.files = {plain(10, lines), plain(11, screen), plain(10, lines)};
             w.inputs = {1};
             w.streams[0] = 2;
         }, {Verdict::is_standard, 0, 1}, {Verdict::is_standard, 0, 1}},
        {"standard error's file", [&](Fake& w) {
             w.files = {plain(10, lines), plain(11, screen), plain(10, lines)};
             w.inputs = {1};
             w.streams[1] = 2;
         }, {Verdict::is_standard, 0, 2}, {Verdict::is_standard, 0, 2}},
        {"standard output's file through a view", [&](Fake& w) {
             w.files = {{}, plain(11, screen), plain(12, lines)};
             w.files[0] = view_of(w.files[2], 90);
             w.inputs = {1};
             w.streams[0] = 2;
         }, {Verdict::may_be_standard, 0, 1}, {Verdict::may_be_standard, 0, 1}},
        // The file is empty, and so is its view: as any stream's file before
        // anything went out to it. Only growth tells them apart, where
        // something printed waits to go out; with nothing, an empty file
        // loses nothing and is not kept.
        {"standard output's empty file through a view, a line waiting", [&](Fake& w) {
             w.files = {{}, plain(11, screen), plain(12, {})};
             w.files[0] = view_of(w.files[2], 90);
             w.inputs = {1};
             w.streams[0] = 2;
             w.grows = true;
         }, {Verdict::may_be_standard, 0, 1}, {Verdict::may_be_standard, 0, 1}},
        {"an empty file, standard output's file empty, nothing waiting", [&](Fake& w) {
             w.files = {plain(10, {}), plain(11, screen), plain(12, {}), plain(13, {})};
             w.inputs = {1};
             w.streams[0] = 2;
             w.streams[1] = 3;
             w.grows = false;
         }, {Verdict::may_replace}, {Verdict::may_replace}},
        // Where the stream's own file cannot be opened to be read, standard
        // output's file is the one that grows as what was printed goes out.
        {"a file that grows with standard output", [&](Fake& w) {
             w.files = {plain(10, lines), plain(11, screen), plain(12, lines)};
             w.inputs = {1};
             w.streams[0] = 2;
             w.standard_opens = false;
             w.grows = true;
         }, {Verdict::may_be_standard, 0, 1}, {Verdict::may_be_standard, 0, 1}},
        {"growth that cannot be seen", [&](Fake& w) {
             w.files = {plain(10, lines), plain(11, screen), plain(12, lines)};
             w.inputs = {1};
             w.streams[0] = 2;
             w.standard_opens = false;
         }, {Verdict::may_be_standard, 0, 1}, {Verdict::may_be_standard, 0, 1}},
        {"a file that does not grow with standard output", [&](Fake& w) {
             w.files = {plain(10, lines), plain(11, screen), plain(12, other)};
             w.inputs = {1};
             w.streams[0] = 2;
             w.standard_opens = false;
             w.grows = false;
         }, {Verdict::may_replace}, {Verdict::may_replace}},
        {"a file unlike standard output's", [&](Fake& w) {
             w.files = {plain(10, other), plain(11, screen), plain(12, lines)};
             w.inputs = {1};
             w.streams[0] = 2;
         }, {Verdict::may_replace}, {Verdict::may_replace}},
    });
}

// Many inputs: each compared only when its head is the file's, yet none
// missed, whatever its place in the run.
TEST(Keep, AmongManyInputsTheOneSeenAnotherWayIsFound)
{
    Fake world;
    world.files.push_back({});   // the existing output, set below
    for (unsigned index = 0; index < 500; ++index) {
        world.files.push_back(plain(100 + index, pattern(6912 + index % 3, index)));
        world.inputs.push_back(world.files.size() - 1);
    }
    for (const std::size_t seen : {std::size_t{0}, std::size_t{250}, std::size_t{499}}) {
        SCOPED_TRACE(seen);
        world.files[0] = view_of(world.files[world.inputs[seen]], 9000);
        const keep::Primitives p = primitives_of(world);
        const keep::Inputs inputs = keep::gather(p, world.inputs.size(), true);
        const keep::Judgement judged = keep::judge(p, inputs, 0, screens);
        EXPECT_EQ(judged.verdict, Verdict::same_bytes);
        EXPECT_EQ(judged.input, seen);
    }
}

}  // namespace
