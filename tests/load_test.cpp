// The emulated load: tapes made here, as their formats describe them,
// played as pulses and loaded through a real ROM (Debian's opense-basic,
// the free replacement of the 48K ROM; CMake refuses a native build of the
// suite without it): a BASIC loader that has the ROM load a screen in two
// CODE blocks, and a loader of the tests' own (support/loader.asm) that
// reads a turbo block with its own edge loop and unpacks the screen it
// holds. And the rule that tells a picture from noise.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "load/load.h"
#include "tests/support/load_tapes.h"
#include "tools/testcard.h"

namespace {

using namespace load_tapes;

const load::Booted* rom_booted()
{
    static const load::Booted* booted = [] {
        std::vector<std::uint8_t> rom(load::rom_size);
        std::FILE* file = std::fopen(TAVO_TEST_ROM, "rb");
        if (file == nullptr)
            return static_cast<const load::Booted*>(nullptr);
        const std::size_t got = std::fread(rom.data(), 1, rom.size(), file);
        std::fclose(file);
        if (got != rom.size())
            return static_cast<const load::Booted*>(nullptr);
        const std::span<const std::uint8_t, load::rom_size> bytes(rom.data(), rom.size());
        return static_cast<const load::Booted*>(new load::Booted(load::boot(bytes)));
    }();
    return booted;
}

#define NEED_ROM()                                                                         \
    const load::Booted* booted = rom_booted();                                             \
    if (booted == nullptr)                                                                 \
        GTEST_SKIP() << "no ROM at " TAVO_TEST_ROM " (Debian's opense-basic)";            \
    ASSERT_TRUE(booted->ready) << "the ROM never took LOAD \"\" as typed"

// A tape's length in T-states: all its pulses, end to end.
std::uint64_t length_of(const load::Tape& tape)
{
    std::uint64_t length = 0;
    for (const load::Pulse& p : tape.pulses)
        length += p.length;
    return length;
}

// The character rows in which two screens differ.
std::vector<int> rows_differing(const std::array<std::uint8_t, screen::memory_size>& a,
                                const std::array<std::uint8_t, screen::memory_size>& b)
{
    std::vector<int> rows;
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; x += 8)
            if ((a[screen::bitmap_offset(x, y)] != b[screen::bitmap_offset(x, y)] ||
                 a[screen::attribute_offset(x, y)] != b[screen::attribute_offset(x, y)]) &&
                (rows.empty() || rows.back() != y / 8))
                rows.push_back(y / 8);
    return rows;
}

TEST(Load, TheRomLoadsAScreenInTwoCodeBlocksAndTheLoadShowsIt)
{
    NEED_ROM();
    const Bytes file = two_part_tape();
    const auto tape = load::pulses(load::Format::tap, file);
    ASSERT_TRUE(tape);
    EXPECT_FALSE(tape->basic_only);
    EXPECT_FALSE(tape->starts_with_code);
    for (const bool fast : {true, false}) {
        const load::Loaded loaded = load::run(*booted, *tape, fast);
        ASSERT_TRUE(loaded.found) << "fast: " << fast;
        EXPECT_EQ(loaded.block, 6u) << "the attributes' block";
        // The ROM prints the last header's name ("Bytes: colours") on
        // the loaded bitmap before the attributes come: one row of text.
        EXPECT_LE(rows_differing(loaded.memory, card).size(), 1u);
    }
}

// Code in RAM that has the ROM's loading routine (LD-BYTES, 0x0556) load
// the screen from a block of another flag than a screen's (0x55): no
// screen's block, and the ROM's writes while the tape plays data count as
// loaded.
TEST(Load, CodeThatCallsTheRomsLoadingRoutineWithItsOwnFlag)
{
    NEED_ROM();
    const Bytes code{
        0xDD, 0x21, 0x00, 0x40,   // ld ix,16384
        0x11, 0x00, 0x1B,         // ld de,6912
        0x3E, 0x55,               // ld a,0x55: the flag
        0x37,                     // scf: load, not verify
        0xCD, 0x56, 0x05,         // call 0x0556
        0xFB,                     // ei
        0x76,                     // stay: halt
        0x18, 0xFD,               //       jr stay
    };
    Bytes line{token_load, '"', '"', token_code, ':', token_randomize, token_usr};
    number(line, 32768);
    const Bytes program = basic_line(10, line);
    const Bytes file = tap({header(0, "caller", program.size(), 10, program.size()), block(0xFF, program),
                            header(3, "code", code.size(), 32768, 32768), block(0xFF, code),
                            block(0x55, Bytes(card.begin(), card.end()))});
    const auto tape = load::pulses(load::Format::tap, file);
    ASSERT_TRUE(tape);
    const load::Loaded loaded = load::run(*booted, *tape, true);
    ASSERT_TRUE(loaded.found);
    EXPECT_EQ(loaded.memory, card);
    EXPECT_EQ(loaded.block, 5u);
}

// A tape whose first header is of CODE is loaded with LOAD ""CODE, as a
// user would type it: LOAD "" alone would pass the block by.
TEST(Load, ATapeThatStartsWithCodeIsLoadedAsCode)
{
    NEED_ROM();
    const Bytes file = tap({header(3, "picture", card.size(), 16384, 32768), block(0xFF, Bytes(card.begin(), card.end()))});
    const auto tape = load::pulses(load::Format::tap, file);
    ASSERT_TRUE(tape);
    ASSERT_TRUE(tape->starts_with_code);
    const load::Loaded loaded = load::run(*booted, *tape, true);
    ASSERT_TRUE(loaded.found);
    EXPECT_EQ(loaded.memory, card) << "the screen where its data ends, before BASIC's report";
    EXPECT_EQ(loaded.block, 2u);
    // Typed LOAD "" instead, nothing loads.
    load::Tape as_program = *tape;
    as_program.starts_with_code = false;
    EXPECT_FALSE(load::run(*booted, as_program, true).found);
}

TEST(Load, AnOwnTurboLoaderUnpacksItsScreenAndTheLoadShowsExactlyIt)
{
    NEED_ROM();
    const Bytes file = own_loader_tape(Turbo{});
    const auto tape = load::pulses(load::Format::tzx, file);
    ASSERT_TRUE(tape);
    const load::Loaded fast = load::run(*booted, *tape, true);
    ASSERT_TRUE(fast.found);
    EXPECT_EQ(fast.memory, card);
    EXPECT_EQ(fast.block, 5u) << "the turbo block";
    // The accelerator changes nothing but the cost.
    const load::Loaded slow = load::run(*booted, *tape, false);
    ASSERT_TRUE(slow.found);
    EXPECT_EQ(slow.memory, card);
    EXPECT_EQ(slow.block, fast.block);
}

// A stop (0x20 with no pause) before the turbo block, which is then block
// 6: the tape starts again when the loader samples it; and when the
// loader first waits for a key (its wait reads the keyboard only in the
// ROM's interrupt, too seldom to start the tape), ENTER pressed while the
// tape waits lets it go on.
TEST(Load, ATapeStoppedStartsWhenTheLoaderSamplesItAndAKeyIsPressedMeanwhile)
{
    NEED_ROM();
    for (const bool wait : {false, true}) {
        Bytes file = own_loader_tape(Turbo{}, wait);
        const Bytes stop{0x20, 0, 0};
        const std::size_t at = file.size() - (18 + pack(card).size()) - 1;
        ASSERT_EQ(file[at], 0x11);
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), stop.begin(), stop.end());
        const auto tape = load::pulses(load::Format::tzx, file);
        ASSERT_TRUE(tape);
        const load::Loaded loaded = load::run(*booted, *tape, true);
        ASSERT_TRUE(loaded.found) << "waiting for a key: " << wait;
        EXPECT_EQ(loaded.memory, card);
        EXPECT_EQ(loaded.block, 6u);
    }
}

TEST(Load, ABasicProgramThatPrintsIsNoLoadingScreen)
{
    NEED_ROM();
    Bytes text{token_print, '"'};
    for (int i = 0; i < 30; ++i)
        text.push_back('#');
    text.push_back('"');
    Bytes program;
    for (unsigned line = 10; line <= 220; line += 10) {
        const Bytes l = basic_line(line, text);
        program.insert(program.end(), l.begin(), l.end());
    }
    const Bytes file = tap({header(0, "printer", program.size(), 10, program.size()), block(0xFF, program)});
    const auto tape = load::pulses(load::Format::tap, file);
    ASSERT_TRUE(tape);
    EXPECT_TRUE(tape->basic_only);
    const load::Loaded loaded = load::run(*booted, *tape, true);
    EXPECT_FALSE(loaded.found);
    EXPECT_GT(loaded.emulated, 0u);
}

TEST(Load, ALoaderThatNeverEndsIsStoppedSoonAfterTheTape)
{
    NEED_ROM();
    // The turbo block holds half the bytes the loader waits for: it reads
    // on for ever, a bit each time its edge loop runs out.
    Bytes file = own_loader_tape(Turbo{});
    const std::size_t packed = pack(card).size(), cut = packed / 2;
    const std::size_t length_at = file.size() - packed - 3;
    file.erase(file.end() - static_cast<std::ptrdiff_t>(cut), file.end());
    file[length_at] = static_cast<std::uint8_t>(packed - cut);
    file[length_at + 1] = static_cast<std::uint8_t>((packed - cut) >> 8);
    file[length_at + 2] = 0;
    const auto tape = load::pulses(load::Format::tzx, file);
    ASSERT_TRUE(tape);
    const std::uint64_t length = length_of(*tape);
    const load::Loaded loaded = load::run(*booted, *tape, true);
    EXPECT_FALSE(loaded.found);
    // The tape's length, the typing before it (2 s), two seconds after.
    EXPECT_GT(loaded.emulated, length + 2 * 50 * std::uint64_t{load::frame_length});
    EXPECT_LE(loaded.emulated, length + 5 * 50 * std::uint64_t{load::frame_length});
}

TEST(Load, ATapeThatStopsForGoodIsLoadedForItsLengthAndAMinute)
{
    NEED_ROM();
    // BASIC that loops for ever, and the tape stopped after it: nothing
    // samples the tape to start it again, and it never ends.
    Bytes loop{token_go_to};
    number(loop, 10);
    const Bytes program = basic_line(10, loop);
    Bytes file = tzx({header(0, "loop", program.size(), 10, program.size()), block(0xFF, program)}, Turbo{}, pack(card));
    const Bytes stop{0x20, 0, 0};
    const std::size_t at = file.size() - (18 + pack(card).size()) - 1;
    ASSERT_EQ(file[at], 0x11);
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), stop.begin(), stop.end());
    const auto tape = load::pulses(load::Format::tzx, file);
    ASSERT_TRUE(tape);
    const std::uint64_t length = length_of(*tape);
    const load::Loaded loaded = load::run(*booted, *tape, true);
    EXPECT_FALSE(loaded.found);
    const std::uint64_t second = 50 * std::uint64_t{load::frame_length};
    EXPECT_GE(loaded.emulated, length + 60 * second);
    EXPECT_LE(loaded.emulated, length + 63 * second);
}

// ---- The pulses, as each format describes them --------------------------------

TEST(Pulses, ATapBlockPlaysWithTheRomsStandardTimings)
{
    const Bytes file = tap({header(3, "x", 1, 0, 0), block(0xFF, {0x80})});
    const auto tape = load::pulses(load::Format::tap, file);
    ASSERT_TRUE(tape);
    EXPECT_TRUE(tape->starts_with_code);
    const std::vector<load::Pulse>& p = tape->pulses;
    // Header: 8063 pilot pulses, two sync pulses, 19 bytes of 16 pulses,
    // a second's pause (its first millisecond an edge, then low); data:
    // 3223 pilot pulses, sync, 3 bytes, pause.
    ASSERT_EQ(p.size(), 8063u + 2 + 19 * 16 + 2 + 3223 + 2 + 3 * 16 + 2);
    EXPECT_EQ(p[0].length, 2168u);
    EXPECT_EQ(p[8063].length, 667u);
    EXPECT_EQ(p[8064].length, 735u);
    const std::size_t data = 8063 + 2 + 19 * 16 + 2 + 3223 + 2;
    EXPECT_EQ(p[data].length, 1710u) << "flag 255: a 1 first";
    EXPECT_EQ(p[data + 16].length, 1710u) << "0x80: a 1 first";
    EXPECT_EQ(p[data + 18].length, 855u);
    EXPECT_EQ(p[data].flags & load::pulse_data, load::pulse_data);
    EXPECT_EQ(p[0].flags & load::pulse_data, 0);
    EXPECT_EQ(p[data - 1].block, 2u);
    const std::size_t pause = 8063 + 2 + 19 * 16;
    EXPECT_EQ(p[pause].length, load::t_per_ms);
    EXPECT_NE(p[pause].level, p[pause - 1].level) << "the last pulse ended by an edge";
    EXPECT_EQ(p[pause + 1].length, 999u * load::t_per_ms);
    EXPECT_EQ(p[pause + 1].level, 0u) << "a pause is low";
    for (std::size_t i = 1; i < 8063; ++i)
        ASSERT_NE(p[i].level, p[i - 1].level) << "every pulse an edge";
}

TEST(Pulses, TzxTonesSequencesLoopsStopsAndUnknownBlocks)
{
    Bytes file{'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
    file.insert(file.end(), {0x30, 3, 'a', 'b', 'c'});             // 1: text, no sound
    file.insert(file.end(), {0x24, 3, 0});                         // 2: loop 3 times
    file.insert(file.end(), {0x12, 100, 0, 2, 0});                 // 3: tone: 2 pulses of 100
    file.insert(file.end(), {0x25});                               // 4: loop end
    file.insert(file.end(), {0x13, 2, 0x2C, 0x01, 0x58, 0x02});    // 5: pulses of 300 and 600
    file.insert(file.end(), {0x20, 0, 0});                         // 6: stop the tape
    file.insert(file.end(), {0x20, 2, 0});                         // 7: a pause of 2 ms
    file.insert(file.end(), {0x2A, 0, 0, 0, 0});                   // 8: stop in 48K mode
    file.insert(file.end(), {0x99});                               // 9: no such kind: the end
    file.insert(file.end(), {0x12, 100, 0, 2, 0});
    const auto tape = load::pulses(load::Format::tzx, file);
    ASSERT_TRUE(tape);
    const std::vector<load::Pulse>& p = tape->pulses;
    ASSERT_EQ(p.size(), 6u + 2 + 2);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(p[i].length, 100u);
    EXPECT_EQ(p[6].length, 300u);
    EXPECT_EQ(p[7].length, 600u);
    EXPECT_EQ(p[7].block, 5u);
    EXPECT_EQ(p[7].flags & load::pulse_stop, load::pulse_stop) << "the stop after block 5's pulses";
    EXPECT_EQ(p[8].length, load::t_per_ms);
    EXPECT_EQ(p[9].length, load::t_per_ms);
    EXPECT_EQ(p[9].level, 0u);
    EXPECT_EQ(p[9].flags & load::pulse_stop, load::pulse_stop) << "block 8's stop after block 7's pause";
    EXPECT_EQ(p[9].block, 7u);
    EXPECT_FALSE(load::pulses(load::Format::tzx, Bytes{'Z', 'X'}));
}

// A generalized data block (0x19) that spells out the ROM's timings
// plays as the standard-speed block (0x10) of the same bytes does.
TEST(Pulses, AGeneralizedBlockOfTheRomsTimingsPlaysAsAStandardOne)
{
    const Bytes data = block(0xFF, {0x00, 0xFF, 0xA5, 0x3C});
    const Bytes signature{'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
    Bytes standard = signature;
    standard.insert(standard.end(), {0x10, 0xE8, 0x03});   // a pause of 1000 ms
    put16(standard, data.size());
    standard.insert(standard.end(), data.begin(), data.end());

    Bytes body;
    put16(body, 1000);                                     // pause
    put16(body, 2), put16(body, 0);                        // TOTP: a pilot symbol and a sync symbol
    body.insert(body.end(), {2, 2});                       // NPP 2, ASP 2
    put16(body, data.size() * 8), put16(body, 0);          // TOTD: a symbol a bit
    body.insert(body.end(), {2, 2});                       // NPD 2, ASD 2
    body.push_back(0), put16(body, 2168), put16(body, 0);  // pilot symbol: one pulse (the 0 ends it)
    body.push_back(0), put16(body, 667), put16(body, 735); // sync symbol: two
    body.push_back(0), put16(body, 3223);                  // the pilot: symbol 0, 3223 times
    body.push_back(1), put16(body, 1);                     // then the sync, once
    body.push_back(0), put16(body, 855), put16(body, 855);     // data symbol 0
    body.push_back(0), put16(body, 1710), put16(body, 1710);   // data symbol 1
    body.insert(body.end(), data.begin(), data.end());     // a bit a symbol (log2 2 = 1)
    Bytes general = signature;
    general.push_back(0x19);
    put16(general, body.size()), put16(general, 0);
    general.insert(general.end(), body.begin(), body.end());

    const auto a = load::pulses(load::Format::tzx, standard), b = load::pulses(load::Format::tzx, general);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->pulses.size(), b->pulses.size());
    for (std::size_t i = 0; i < a->pulses.size(); ++i) {
        EXPECT_EQ(a->pulses[i].length, b->pulses[i].length) << "pulse " << i;
        EXPECT_EQ(a->pulses[i].level, b->pulses[i].level) << "pulse " << i;
        EXPECT_EQ(a->pulses[i].flags, b->pulses[i].flags) << "pulse " << i;
    }
}

TEST(Pulses, PzxPulsesDataAndPauses)
{
    Bytes file;
    auto chunk = [&file](const char* tag, const Bytes& body) {
        file.insert(file.end(), tag, tag + 4);
        put16(file, body.size());
        put16(file, 0);
        file.insert(file.end(), body.begin(), body.end());
    };
    chunk("PZXT", {1, 0});
    // 3 pulses of 2168 (a count, 0x8003, then the duration), one of 667.
    chunk("PULS", {0x03, 0x80, 0x78, 0x08, 0x9B, 0x02});
    // 2 bits (10), starting high; tail 945; a 0 is 2 x 855, a 1 is 2 x 1710.
    chunk("DATA", {2, 0, 0, 0x80, 0xB1, 0x03, 2, 2, 0x57, 0x03, 0x57, 0x03, 0xAE, 0x06, 0xAE, 0x06, 0x80});
    chunk("PAUS", {0xB0, 0x36, 0, 0});   // 14,000 T-states, low
    chunk("STOP", {0, 0});
    const auto tape = load::pulses(load::Format::pzx, file);
    ASSERT_TRUE(tape);
    const std::vector<load::Pulse>& p = tape->pulses;
    const std::vector<std::uint32_t> lengths{2168, 2168, 2168, 667, 1710, 1710, 855, 855, 945, 14000};
    ASSERT_EQ(p.size(), lengths.size());
    for (std::size_t i = 0; i < lengths.size(); ++i)
        EXPECT_EQ(p[i].length, lengths[i]) << "pulse " << i;
    EXPECT_EQ(p[0].level, 0u) << "PULS starts low";
    EXPECT_EQ(p[1].level, 1u);
    EXPECT_EQ(p[4].level, 1u) << "DATA's initial level, bit 31";
    EXPECT_EQ(p[5].level, 0u);
    EXPECT_EQ(p[9].level, 0u);
    EXPECT_EQ(p[4].block, 3u);
    EXPECT_EQ(p.back().flags & load::pulse_stop, load::pulse_stop) << "STOP after the pause";
    EXPECT_EQ(p[8].flags & load::pulse_stop, 0);
    EXPECT_FALSE(load::pulses(load::Format::pzx, Bytes{'P', 'U', 'L', 'S', 0, 0, 0, 0}));
}

// ---- Picture or noise -------------------------------------------------------

std::array<std::uint8_t, screen::memory_size> deflated_data()
{
    // Text of random numbers, deflated: packed data, as a game holds it.
    std::mt19937 random(7);
    std::string text;
    while (text.size() < 40000)
        text += std::to_string(random() % 100000) + (random() % 7 == 0 ? "\n" : " ");
    std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(text.size())));
    uLongf size = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
    std::array<std::uint8_t, screen::memory_size> memory{};
    EXPECT_GE(size, memory.size());
    std::copy_n(packed.begin(), memory.size(), memory.begin());
    return memory;
}

TEST(Picture, ScreensAreAndNoiseBlanksAndPackedDataAreNot)
{
    std::mt19937 random(9);
    std::array<std::uint8_t, screen::memory_size> encrypted{};
    for (auto& v : encrypted)
        v = static_cast<std::uint8_t>(random());
    std::array<std::uint8_t, screen::memory_size> blank{};
    std::fill(blank.begin() + 6144, blank.end(), 0x38);   // black on white, nothing drawn
    std::array<std::uint8_t, screen::memory_size> few = blank;
    std::fill(few.begin(), few.begin() + 32, 0xFF);        // one pixel line across the top: 256 pixels
    std::array<std::uint8_t, screen::memory_size> text = blank;
    for (std::size_t row = 0; row < 8; ++row)              // a character row's worth of glyph lines in the top third
        for (std::size_t x = 0; x < 32; ++x)
            text[row * 256 + x] = static_cast<std::uint8_t>(0x3C ^ (x * row));
    std::array<std::uint8_t, screen::memory_size> striped = blank;   // paper colours alone, nothing in the bitmap
    for (std::size_t i = 6144; i < striped.size(); ++i)
        striped[i] = static_cast<std::uint8_t>(((i - 6144) / 32 % 8) << 3);
    const struct {
        const char* what;
        std::array<std::uint8_t, screen::memory_size> memory;
        bool picture;
    } cases[] = {
        {"the test card (every colour pair)", card, true},
        {"a row of text", text, true},
        {"bands of paper colour", striped, true},
        {"a blank screen", blank, false},
        {"one pixel line", few, false},
        {"random bytes (encrypted data)", encrypted, false},
        {"deflated data", deflated_data(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(load::is_picture(c.memory), c.picture) << c.what;
}

}  // namespace
