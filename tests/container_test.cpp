// The reader of tapes and snapshots: where each format keeps its screens,
// on small files built from the formats' descriptions, and the faults it
// says in plain words rather than guessing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "container/container.h"
#include "tests/support/containers.h"

namespace {

using container::Found;
using container::Kind;
using containers::Bytes;
using namespace containers;

// Screens that differ everywhere, and RAM around them that is no screen.
const Bytes screen_a = pattern(6912, 1);
const Bytes screen_b = pattern(6912, 2);
Bytes page_with(const Bytes& screen, std::uint32_t seed) { return join({screen, pattern(page_size - 6912, seed)}); }
Bytes ram48(const Bytes& screen) { return join({screen, pattern(3 * page_size - 6912, 3)}); }
std::vector<Bytes> banks128()
{
    std::vector<Bytes> banks;
    for (std::uint32_t bank = 0; bank < 8; ++bank)
        banks.push_back(bank == 5 ? page_with(screen_a, 50) : bank == 7 ? page_with(screen_b, 70) : pattern(page_size, 10 + bank));
    return banks;
}

bool holds(const Found& found, const Bytes& screen)
{
    return found.what == container::What::screen && std::equal(screen.begin(), screen.end(), found.memory.begin(), found.memory.end());
}

// What the reader made of a file, in short: "screen 5 @2 'name'" for a
// screen of bank 5 or block 2, "fault: words" for a fault.
std::vector<std::string> summary(const std::vector<Found>& found)
{
    std::vector<std::string> lines;
    for (const Found& thing : found)
        lines.push_back(thing.what == container::What::screen ? "screen " + std::to_string(thing.bank) + " @" + std::to_string(thing.block) + " '" +
                                           thing.name + "'"
                                     : "fault: " + thing.fault);
    return lines;
}

TEST(Tapes, EveryScreenBlockInFileOrderNamedByTheHeaderJustBeforeIt)
{
    const Bytes file = tap({header_block("loading"), screen_block(screen_a), header_block("code", 100),
                            tape_block(255, pattern(100, 4)), screen_block(screen_b), header_block("odd\x01name")});
    const auto found = container::read(Kind::tap, file);
    ASSERT_EQ(summary(found), (std::vector<std::string>{"screen 0 @2 'loading'", "screen 0 @5 ''"}));
    EXPECT_TRUE(holds(found[0], screen_a));
    EXPECT_TRUE(holds(found[1], screen_b));
}

TEST(Tapes, OnlyABlockOfAScreensLengthAndFlagIsAScreen)
{
    const struct {
        const char* what;
        Bytes block;
    } cases[] = {
        {"flag 0", tape_block(0, screen_a)},
        {"one byte short", tape_block(255, Bytes(screen_a.begin(), screen_a.end() - 1))},
        {"one byte long", tape_block(255, join({screen_a, {0}}))},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        const auto found = container::read(Kind::tap, tap({c.block}));
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].what, container::What::fault) << c.what;
        EXPECT_NE(found[0].fault.find("holds no screen"), std::string::npos) << c.what << ": " << found[0].fault;
    }
}

TEST(Tapes, ADamagedBlockIsSaidAndTheOthersStillRead)
{
    // A bad checksum spoils its own block; a length past the end stops the tape.
    Bytes file = tap({screen_block(screen_a, false), header_block("second"), screen_block(screen_b)});
    append(file, word(7000));
    append(file, {255, 1, 2, 3});
    const auto found = container::read(Kind::tap, file);
    ASSERT_EQ(summary(found),
              (std::vector<std::string>{
                  "fault: Block 1 has the length and flag of a screen, but its checksum is wrong: its bytes are damaged, "
                  "so it is not converted.",
                  "screen 0 @3 'second'",
                  "fault: Block 4 says it is 7,000 bytes long, past the end of the file: the tape is cut short."}));
    EXPECT_EQ(summary(container::read(Kind::tap, Bytes{0x05})),
              (std::vector<std::string>{"fault: The file ends inside the length of block 1: the tape is cut short."}));
}

TEST(Tapes, TzxCarriesTheTapBlocksInItsThreeDataBlocks)
{
    const Bytes file = tzx({tzx_standard(header_block("one")), tzx_standard(screen_block(screen_a)),
                            tzx_turbo(screen_block(screen_b)), tzx_pure_data(header_block("three")),
                            tzx_pure_data(screen_block(screen_a))});
    const auto found = container::read(Kind::tzx, file);
    ASSERT_EQ(summary(found), (std::vector<std::string>{"screen 0 @2 'one'", "screen 0 @3 ''", "screen 0 @5 'three'"}));
    EXPECT_TRUE(holds(found[0], screen_a));
    EXPECT_TRUE(holds(found[1], screen_b));
    EXPECT_TRUE(holds(found[2], screen_a));
}

// Every other kind of block skipped by its own length rule: the screen
// after it is found, as block 2.
TEST(Tapes, TzxSkipsEveryOtherKindByItsOwnLength)
{
    const struct {
        const char* what;
        Bytes block;
    } cases[] = {
        {"0x12 pure tone", {0x12, 1, 2, 3, 4}},
        {"0x13 pulse sequence", {0x13, 2, 1, 2, 3, 4}},
        {"0x15 direct recording", join({{0x15, 0, 0, 0, 0, 8}, three(3), {1, 2, 3}})},
        {"0x18 CSW recording", join({{0x18}, dword(3), {1, 2, 3}})},
        {"0x19 generalized data", join({{0x19}, dword(2), {1, 2}})},
        {"0x20 pause", {0x20, 0, 0}},
        {"0x21 group start", {0x21, 3, 'a', 'b', 'c'}},
        {"0x22 group end", {0x22}},
        {"0x23 jump", {0x23, 1, 0}},
        {"0x24 loop start", {0x24, 2, 0}},
        {"0x25 loop end", {0x25}},
        {"0x26 call sequence", {0x26, 2, 0, 1, 0, 2, 0}},
        {"0x27 return", {0x27}},
        {"0x28 select block", join({{0x28}, word(4), {1, 1, 0, 0}})},
        {"0x2A stop in 48K mode", join({{0x2A}, dword(0)})},
        {"0x2B signal level", join({{0x2B}, dword(1), {1}})},
        {"0x30 text", {0x30, 2, 'h', 'i'}},
        {"0x31 message", {0x31, 5, 2, 'h', 'i'}},
        {"0x32 archive info", join({{0x32}, word(4), {1, 0, 1, 'x'}})},
        {"0x33 hardware type", {0x33, 2, 0, 0, 1, 0, 1, 3}},
        {"0x35 custom info", join({{0x35}, text("Spectrum Screen "), dword(3), {1, 2, 3}})},
        {"0x5A glue", join({{0x5A}, text("XTape!"), {0x1A, 1, 20}})},
    };
    for (const auto& c : cases) {
        const auto found = container::read(Kind::tzx, tzx({c.block, tzx_standard(screen_block(screen_b))}));
        ASSERT_EQ(summary(found), (std::vector<std::string>{"screen 0 @2 ''"})) << c.what;
        EXPECT_TRUE(holds(found[0], screen_b)) << c.what;
    }
}

TEST(Tapes, TzxStopsAtWhatItCannotKnow)
{
    const struct {
        const char* what;
        Bytes file;
        std::string fault;
    } cases[] = {
        {"unknown kind", tzx({tzx_standard(screen_block(screen_a)), {0x99, 0, 0, 0, 0}, tzx_standard(screen_block(screen_b))}),
         "Block 2 (ID 0x99) is of a kind the .tzx format does not describe (up to its version 1.20), so where the "
         "blocks after it start cannot be known: they are not read."},
        {"length past the end", tzx({tzx_standard(screen_block(screen_a)), {0x32, 9, 0, 1}}),
         "Block 2 (ID 0x32) says it is 9 bytes long, past the end of the file: the tape is cut short."},
        {"cut in its fixed part", tzx({tzx_standard(screen_block(screen_a)), {0x11, 0, 0}}),
         "The file ends inside block 2: the tape is cut short."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summary(container::read(Kind::tzx, c.file)),
                  (std::vector<std::string>{"screen 0 @1 ''", "fault: " + c.fault}))
            << c.what;
    EXPECT_EQ(summary(container::read(Kind::tzx, join({text("ZXTape?"), {0x1A, 1, 20}}))),
              (std::vector<std::string>{"fault: The file does not start with \"ZXTape!\", as a .tzx tape does."}));
}

// ---- Snapshots ------------------------------------------------------------

TEST(Snapshots, SnaGivesTheBankOnShow)
{
    const auto banks = banks128();
    const struct {
        const char* what;
        Bytes file;
        int bank;
        const Bytes& screen;
    } cases[] = {
        {"48K", sna48(ram48(screen_a)), 5, screen_a},
        {"128K, bank 0 paged, bank 5 shown", sna128(banks, 0x10), 5, screen_a},
        {"128K, bank 3 paged, bank 7 shown", sna128(banks, 0x08 | 3), 7, screen_b},
        {"128K, bank 7 paged and shown", sna128(banks, 0x08 | 7), 7, screen_b},
        {"128K, bank 2 paged (saved twice), bank 7 shown", sna128(banks, 0x08 | 2), 7, screen_b},
        {"128K, bank 5 paged (saved twice), bank 5 shown", sna128(banks, 0x05), 5, screen_a},
    };
    for (const auto& c : cases) {
        const auto found = container::read(Kind::sna, c.file);
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].bank, c.bank) << c.what;
        EXPECT_TRUE(holds(found[0], c.screen)) << c.what;
    }
}

TEST(Snapshots, SnaOfAnotherLengthIsSaidSo)
{
    const auto banks = banks128();
    Bytes doubled_without_reason = sna128(banks, 0x08 | 3);
    append(doubled_without_reason, Bytes(page_size));
    EXPECT_EQ(summary(container::read(Kind::sna, Bytes(49180))),
              (std::vector<std::string>{"fault: A .sna snapshot is 49,179 bytes (48K) or 131,103 or 147,487 bytes (128K); "
                                        "this file is 49,180 bytes, so it is no .sna snapshot, or a damaged one."}));
    EXPECT_EQ(summary(container::read(Kind::sna, doubled_without_reason)),
              (std::vector<std::string>{"fault: This 128K .sna snapshot's length does not fit the RAM bank it says is paged "
                                        "in (bank 3): the snapshot is damaged."}));
}

TEST(Snapshots, Z80VersionOnePackedOrNot)
{
    // A RAM with runs of every kind the packing knows: long runs, runs of
    // ED, a single ED before a run.
    Bytes ram = ram48(screen_a);
    std::fill_n(ram.begin() + 100, 300, 0x00);
    std::fill_n(ram.begin() + 1000, 2, 0xED);
    ram[2000] = 0xED;
    std::fill_n(ram.begin() + 2001, 6, 0x42);
    for (const bool packed : {false, true}) {
        const auto found = container::read(Kind::z80, z80v1(ram, packed));
        ASSERT_EQ(found.size(), 1u) << packed;
        EXPECT_TRUE(holds(found[0], Bytes(ram.begin(), ram.begin() + 6912))) << packed << ": " << found[0].fault;
    }
    // Packed data that makes too little, or too much.
    const std::string damaged = "fault: The memory of this version 1 .z80 snapshot is not the 49,152 bytes of a 48K "
                                "machine: the snapshot is damaged.";
    Bytes short_one = z80v1(ram, true);
    short_one.erase(short_one.end() - 300, short_one.end() - 4);
    EXPECT_EQ(summary(container::read(Kind::z80, short_one)), std::vector<std::string>{damaged});
    Bytes long_one = z80v1(ram, true);
    long_one.insert(long_one.end() - 4, {0xED, 0xED, 10, 1});
    EXPECT_EQ(summary(container::read(Kind::z80, long_one)), std::vector<std::string>{damaged});
}

TEST(Snapshots, Z80VersionThreePagesByMachine)
{
    std::map<std::uint8_t, Bytes> pages128;
    const auto banks = banks128();
    for (std::uint8_t bank = 0; bank < 8; ++bank)
        pages128[static_cast<std::uint8_t>(bank + 3)] = banks[bank];
    const std::map<std::uint8_t, Bytes> pages48{{4, pattern(page_size, 4)}, {5, pattern(page_size, 5)}, {8, page_with(screen_a, 8)}};
    const struct {
        const char* what;
        Bytes file;
        int bank;
        const Bytes& screen;
    } cases[] = {
        {"48K, packed", z80v3(pages48, 0, 0, true), 5, screen_a},
        {"48K, not packed", z80v3(pages48, 0, 0x08, false), 5, screen_a},   // a 48K has no port 0x7FFD
        {"128K, bank 5", z80v3(pages128, 4, 0x00, true), 5, screen_a},
        {"128K, bank 7", z80v3(pages128, 4, 0x08, true), 7, screen_b},
        {"+3, bank 7, not packed", z80v3(pages128, 7, 0x0F, false), 7, screen_b},
        {"+2A, bank 7", z80v3(pages128, 13, 0x08, true), 7, screen_b},
    };
    for (const auto& c : cases) {
        const auto found = container::read(Kind::z80, c.file);
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].bank, c.bank) << c.what;
        EXPECT_TRUE(holds(found[0], c.screen)) << c.what << ": " << found[0].fault;
    }
    EXPECT_EQ(summary(container::read(Kind::z80, z80v3(pages48, 2, 0, true))),
              (std::vector<std::string>{"fault: This .z80 snapshot is of a SamRam (hardware mode 2), whose memory is not "
                                        "laid out as the 48K's or the 128K's: its screen is not read."}));
    EXPECT_EQ(summary(container::read(Kind::z80, z80v3({{4, pattern(page_size, 4)}}, 0, 0, true))),
              (std::vector<std::string>{"fault: The snapshot holds no memory page 8, RAM bank 5, where the screen on show is."}));
    Bytes cut = z80v3(pages48, 0, 0, false);
    cut.resize(cut.size() - 1);
    EXPECT_EQ(summary(container::read(Kind::z80, cut)),
              (std::vector<std::string>{"fault: Memory page 8 runs past the end of the file: the snapshot is cut short."}));
    Bytes odd_header = z80v3(pages48, 0, 0, false);
    odd_header[30] = 40;
    EXPECT_NE(summary(container::read(Kind::z80, odd_header))[0].find("40 bytes long, which no version"), std::string::npos);
}

TEST(Snapshots, SzxPageOnShowPackedOrNot)
{
    const auto banks = banks128();
    std::map<std::uint8_t, Bytes> pages;
    for (std::uint8_t bank = 0; bank < 8; ++bank)
        pages[bank] = banks[bank];
    for (const auto& [port, bank] : {std::pair{0x00, 5}, std::pair{0x08, 7}}) {
        const auto found = container::read(Kind::szx, szx(2, static_cast<std::uint8_t>(port), pages));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].bank, bank);
        EXPECT_TRUE(holds(found[0], bank == 5 ? screen_a : screen_b)) << found[0].fault;
    }
    // Packed: where the page's bytes lie in the file, for the caller.
    const Bytes packed_page = pattern(900, 9);
    const Bytes file = szx(1, 0, {{0, pattern(50, 1)}, {5, packed_page}}, true);
    const auto found = container::read(Kind::szx, file);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].what, container::What::packed);
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(found[0].packed_offset),
                    file.begin() + static_cast<std::ptrdiff_t>(found[0].packed_offset + found[0].packed_size)),
              packed_page);
}

TEST(Snapshots, SzxFaults)
{
    const struct {
        const char* what;
        Bytes file;
        std::string fault;
    } cases[] = {
        {"no signature", text("ZXSX\1\4\1\0"), "The file does not start with \"ZXST\", as a .szx snapshot does."},
        {"a Pentagon 512", szx(13, 0, {{5, page_with(screen_a, 5)}}),
         "This .szx snapshot is of a Pentagon 512 (machine 13), whose memory is not laid out as the 48K's or the "
         "128K's: its screen is not read."},
        {"page 5 short", szx(1, 0, {{5, screen_a}}), "RAM page 5 is 6,912 bytes, not 16,384: the snapshot is damaged."},
        {"no page 5", szx(1, 0, {{2, page_with(screen_a, 5)}}), "The snapshot holds no RAM page 5, where the screen on show is."},
        {"a chunk past the end", join({szx(1, 0, {}), text("RAMP"), dword(20), {0, 0, 5}}),
         "A chunk of the snapshot runs past the end of the file: it is cut short."},
        {"128K without SPCR", join({text("ZXST"), {1, 4, 2, 0}, szx_chunk("RAMP", join({word(0), {5}, page_with(screen_a, 5)}))}),
         "The snapshot has no SPCR chunk, which says which RAM bank is on show."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summary(container::read(Kind::szx, c.file)), std::vector<std::string>{"fault: " + c.fault}) << c.what;
}

}  // namespace
