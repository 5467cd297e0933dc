// The reader of tapes and snapshots: where each format keeps its screens,
// on small files built from the formats' descriptions, and the faults it
// says in plain words rather than guessing; the one rule for a packed page;
// the screens converted as memory, as the program converts the same 6912
// bytes; and files written by another program (Debian's
// fuse-emulator-utils), where it is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "container/container.h"
#include "rules/convert.h"
#include "tests/support/builders.h"
#include "tests/support/containers.h"
#include "tests/support/folder.h"
#include "tests/support/process.h"
#include "tests/support/reference.h"

namespace {

using container::Found;
using container::Kind;
using container::What;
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
    return found.what == What::screen && std::equal(screen.begin(), screen.end(), found.memory.begin(), found.memory.end());
}

// What the reader made of a file, in short: "screen 5 @2 'name'" for a
// screen of bank 5 or block 2, "fault: words" for a fault.
std::vector<std::string> summary(const std::vector<Found>& found)
{
    std::vector<std::string> lines;
    for (const Found& thing : found)
        lines.push_back(thing.what == What::screen ? "screen " + std::to_string(thing.bank) + " @" + std::to_string(thing.block) + " '" +
                                           thing.name + "'"
                                     : "fault: " + thing.fault);
    return lines;
}

TEST(Kinds, ByTheNamesEndingInAnyCase)
{
    const struct {
        const char* name;
        std::optional<Kind> kind;
    } cases[] = {
        {"game.sna", Kind::sna}, {"GAME.Z80", Kind::z80}, {"a.b.SzX", Kind::szx}, {"tape.tap", Kind::tap},
        {"Tape.TZX", Kind::tzx}, {".tap", Kind::tap}, {"screen.scr", std::nullopt}, {"tap", std::nullopt},
        {"game.tap.scr", std::nullopt}, {"game.tapx", std::nullopt}, {"gametap", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(container::kind_of(c.name), c.kind) << c.name;
}

TEST(Tapes, EveryScreenBlockInFileOrderNamedByTheHeaderJustBeforeIt)
{
    const Bytes file = tap({header_block("loading"), screen_block(screen_a), header_block("code", 100),
                            tape_block(255, pattern(100, 4)), screen_block(screen_b), header_block("odd\x01name")});
    const auto found = container::read(Kind::tap, file);
    ASSERT_EQ(summary(found), (std::vector<std::string>{"screen 0 @2 'loading'", "screen 0 @5 ''"}));
    EXPECT_TRUE(holds(found[0], screen_a));
    EXPECT_TRUE(holds(found[1], screen_b));
    EXPECT_EQ(found[0].origin, "From block 2, \"loading\".");
    EXPECT_EQ(found[1].origin, "From block 5, which no header names.");
}

// A loading screen saved with its loader as one block of CODE at 16384, the
// screen's address: the block right after its header starts with the
// screen. Nothing else is taken for one.
TEST(Tapes, CodeAtTheScreensAddressStartsWithAScreen)
{
    const Bytes loader = pattern(19, 7);
    const Bytes code = join({screen_a, loader});   // 6,931 bytes
    const std::string code_origin = "From block 2, \"loader\": the first 6,912 of the 6,931 bytes of CODE its header "
                                    "says are loaded at 16384, the screen's address.";
    const struct {
        const char* what;
        Bytes file;
        std::vector<std::string> summary;
        std::string origin;
    } cases[] = {
        {"CODE 16384,6931", tap({header_block("loader", 6931), tape_block(255, code)}), {"screen 0 @2 'loader'"}, code_origin},
        {"the same in a .tzx", tzx({tzx_standard(header_block("loader", 6931)), tzx_pure_data(tape_block(255, code))}),
         {"screen 0 @2 'loader'"}, code_origin},
        {"CODE 16384,6912, a screen's block", tap({header_block("loader", 6912), screen_block(screen_a)}),
         {"screen 0 @2 'loader'"}, "From block 2, \"loader\"."},
        {"counted after other blocks", tzx({{0x30, 1, 'x'}, {0x5A, 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20},
                                            tzx_standard(header_block("loader", 6931)), tzx_standard(tape_block(255, code))}),
         {"screen 0 @4 'loader'"}, "From block 4, \"loader\": the first 6,912 of the 6,931 bytes of CODE its header "
                                   "says are loaded at 16384, the screen's address."},
        {"CODE 16385", tap({header_block("loader", 6931, 16385), tape_block(255, code)}), {}, ""},
        {"CODE 16384 shorter than a screen", tap({header_block("loader", 6911), tape_block(255, Bytes(code.begin(), code.begin() + 6911))}), {}, ""},
        {"a program (type 0) of 16384", tap({header_block("loader", 6931, 16384, 0), tape_block(255, code)}), {}, ""},
        {"a block of another length than the header's", tap({header_block("loader", 6931), tape_block(255, join({code, {0}}))}), {}, ""},
        {"a block between", tzx({tzx_standard(header_block("loader", 6931)), {0x30, 1, 'x'}, tzx_standard(tape_block(255, code))}), {}, ""},
        {"a damaged block", tap({header_block("loader", 6931), tape_block(255, code, false)}),
         {"fault: Block 2 holds CODE that its header says fills 16384 to 23295, the screen's bytes, but its checksum is "
          "wrong: its bytes are damaged, so it is not converted."}, ""},
    };
    for (const auto& c : cases) {
        const auto found = container::read(c.file[0] == 'Z' ? Kind::tzx : Kind::tap, c.file);
        if (c.summary.empty()) {
            ASSERT_EQ(found.size(), 1u) << c.what;
            EXPECT_NE(found[0].fault.find("holds no screen"), std::string::npos) << c.what << ": " << found[0].fault;
            continue;
        }
        ASSERT_EQ(summary(found), c.summary) << c.what;
        if (found[0].what == What::screen) {
            EXPECT_TRUE(holds(found[0], screen_a)) << c.what;
            EXPECT_EQ(found[0].origin, c.origin) << c.what;
        }
    }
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
        EXPECT_EQ(found[0].what, What::fault) << c.what;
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

// A checksum that fails for a change of any one bit, wherever it is: at
// each place of the first 16 bytes, and among the last, past a multiple of
// 8 bytes.
TEST(Tapes, AChangeAnywhereInABlockFailsItsChecksum)
{
    const Bytes good = screen_block(screen_a);
    ASSERT_EQ(summary(container::read(Kind::tap, tap({good}))), (std::vector<std::string>{"screen 0 @1 ''"}));
    std::vector<std::size_t> places;
    for (std::size_t at = 0; at < 16; ++at)
        places.push_back(at);
    for (std::size_t at = good.size() - 9; at < good.size(); ++at)
        places.push_back(at);
    for (const std::size_t at : places) {
        if (at == 0)
            continue;   // another flag: no screen's block at all
        for (const int bit : {0x01, 0x80}) {
            Bytes block = good;
            block[at] = static_cast<std::uint8_t>(block[at] ^ bit);
            const auto found = container::read(Kind::tap, tap({block}));
            ASSERT_EQ(found.size(), 1u) << at;
            EXPECT_EQ(found[0].what, What::fault) << "byte " << at << ", bit " << bit;
        }
    }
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
        // The deprecated kinds, each holding what would be a screen's block
        // if its body were read as blocks.
        {"0x16 C64 ROM data", tzx_c64(0x16, tzx_standard(screen_block(screen_a)))},
        {"0x17 C64 turbo data", tzx_c64(0x17, tzx_standard(screen_block(screen_a)))},
        {"0x34 emulation info", tzx_emulation_info()},
        {"0x40 snapshot", tzx_snapshot(1, tzx_standard(screen_block(screen_a)))},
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
        {"a deprecated kind past the end", tzx({tzx_standard(screen_block(screen_a)), {0x40, 1, 0, 1, 0, 1, 2}}),
         "Block 2 (ID 0x40) says it is 256 bytes long, past the end of the file: the tape is cut short."},
        {"0x34 cut in its 8 bytes", tzx({tzx_standard(screen_block(screen_a)), {0x34, 0, 0, 1, 50, 0, 0, 0}}),
         "The file ends inside block 2: the tape is cut short."},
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

// A loader saved with its screen in one block of CODE: whatever its address,
// when its header's address and length cover 16384 to 23295, the screen is
// the bytes that land there.
TEST(Tapes, CodeCoveringTheScreensBytesGivesThem)
{
    const struct {
        const char* what;
        std::size_t start, length;
        bool screen;
    } cases[] = {
        {"CODE 16000 of 7,296: 384 bytes of loader, then the screen", 16000, 7296, true},
        {"CODE 10000 of 20,000, far past the screen on both sides", 10000, 20000, true},
        {"CODE 16000 of 7,295, a byte short of the attributes' end", 16000, 7295, false},
        {"CODE 16385 of 6,913, a byte past the screen's start", 16385, 6913, false},
        {"CODE 60000 of 10,000, past the top of memory", 60000, 10000, false},
    };
    for (const auto& c : cases) {
        Bytes code = pattern(c.length, 9);
        if (c.start <= 16384 && c.start + c.length >= 23296)
            std::copy(screen_a.begin(), screen_a.end(), code.begin() + static_cast<std::ptrdiff_t>(16384 - c.start));
        for (const Kind kind : {Kind::tap, Kind::tzx}) {
            const Bytes file = kind == Kind::tap ? tap({header_block("loader", c.length, c.start), tape_block(255, code)})
                                                 : tzx({tzx_standard(header_block("loader", c.length, c.start)),
                                                        tzx_turbo(tape_block(255, code))});
            const auto found = container::read(kind, file);
            ASSERT_EQ(found.size(), 1u) << c.what;
            if (!c.screen) {
                EXPECT_TRUE(found[0].no_screen) << c.what << ": " << found[0].fault;
                continue;
            }
            ASSERT_EQ(summary(found), (std::vector<std::string>{"screen 0 @2 'loader'"})) << c.what;
            EXPECT_TRUE(holds(found[0], screen_a)) << c.what;
        }
    }
    const auto found = container::read(Kind::tap, tap({header_block("loader", 7296, 16000),
                                                       tape_block(255, join({pattern(384, 9), screen_a}))}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].origin, "From block 2, \"loader\": bytes 385 to 7,296 of the 7,296 bytes of CODE its header says "
                               "are loaded at 16000, the screen's 6,912 from 16384.");
}

// Loaders that load the screen in parts, bitmap then attributes or in any
// order and size: the screen is found when its last byte is loaded, as the
// bytes stand then; parts that never fill it give none.
TEST(Tapes, CodeInPartsGivesTheScreenOnceTheLastIsLoaded)
{
    const auto part = [](std::size_t start, std::size_t length, const Bytes& screen) {
        const Bytes bytes(screen.begin() + static_cast<std::ptrdiff_t>(start - 16384),
                          screen.begin() + static_cast<std::ptrdiff_t>(start - 16384 + length));
        return std::pair{header_block("part" + std::to_string(start), length, start), tape_block(255, bytes)};
    };
    const auto [bitmap_header, bitmap] = part(16384, 6144, screen_a);
    const auto [attributes_header, attributes] = part(22528, 768, screen_a);
    const auto [first_third_header, first_third] = part(16384, 2048, screen_a);
    const auto [rest_header, rest] = part(18432, 4096, screen_a);
    // The attributes of another screen, loaded first.
    const auto [other_header, other] = part(22528, 768, screen_b);

    const struct {
        const char* what;
        Bytes file;
        std::vector<std::string> summary;
    } cases[] = {
        {"bitmap, then attributes", tap({bitmap_header, bitmap, attributes_header, attributes}), {"screen 0 @4 'part22528'"}},
        {"attributes, then bitmap", tap({attributes_header, attributes, bitmap_header, bitmap}), {"screen 0 @4 'part16384'"}},
        {"three parts, a program block between",
         tap({first_third_header, first_third, header_block("basic", 100, 10, 0), tape_block(255, pattern(100, 3)),
              rest_header, rest, attributes_header, attributes}),
         {"screen 0 @8 'part22528'"}},
    };
    for (const auto& c : cases) {
        const auto found = container::read(Kind::tap, c.file);
        ASSERT_EQ(summary(found), c.summary) << c.what;
        EXPECT_TRUE(holds(found[0], screen_a)) << c.what;
    }
    // The screen as it stands when its last byte is loaded: another's
    // attributes loaded before, the bitmap after; the screen's own
    // attributes, loaded next, start a screen again.
    const auto mixed = container::read(Kind::tap, tap({other_header, other, bitmap_header, bitmap, attributes_header, attributes}));
    ASSERT_EQ(summary(mixed), (std::vector<std::string>{"screen 0 @4 'part16384'"}));
    EXPECT_TRUE(holds(mixed[0], join({Bytes(screen_a.begin(), screen_a.begin() + 6144), Bytes(screen_b.begin() + 6144, screen_b.end())})));

    const auto two = container::read(Kind::tap, tap({bitmap_header, bitmap, attributes_header, attributes}));
    EXPECT_EQ(two[0].origin, "From blocks 2 to 4: 2 blocks of CODE whose headers say they fill the screen's 6,912 bytes at "
                             "16384 between them, the last \"part22528\".");

    // The bitmap alone; a damaged part, which is said and fills nothing.
    const auto alone = container::read(Kind::tap, tap({bitmap_header, bitmap}));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_TRUE(alone[0].no_screen);
    EXPECT_EQ(alone[0].fault, "Blocks of CODE fill only 6,144 of the screen's 6,912 bytes at 16384, as their headers say: "
                              "the tape holds no screen.");
    Bytes damaged = attributes;
    damaged[5] ^= 1;
    EXPECT_EQ(summary(container::read(Kind::tap, tap({bitmap_header, bitmap, attributes_header, damaged}))),
              (std::vector<std::string>{"fault: Block 4 holds CODE that its header says fills a part of 16384 to 23295, the "
                                        "screen's bytes, but its checksum is wrong: its bytes are damaged, so it is not "
                                        "converted."}));
}

// A .tzx converted from a tape of pulses keeps the pilot tone and syncs of
// each block apart (0x12, 0x13), with pauses (0x20) and groups (0x21,
// 0x22) around them: the header still names the data block after them.
// Any other block between breaks the naming.
TEST(Tapes, AHeaderNamesItsDataAcrossTheBlocksOfItsSound)
{
    const Bytes header = join({{0x14}, word(855), word(1710), {8}, word(0), three(19), header_block("named")});
    const Bytes data = tzx_pure_data(screen_block(screen_a));
    const Bytes tone{0x12, 0x78, 0x08, 0x7F, 0x1F}, syncs{0x13, 2, 0x9B, 0x02, 0xDF, 0x02}, pause{0x20, 0xE8, 0x03};
    const Bytes group_start{0x21, 3, 'a', 'b', 'c'}, group_end{0x22};
    EXPECT_EQ(summary(container::read(Kind::tzx, tzx({header, pause, group_end, group_start, tone, syncs, data}))),
              (std::vector<std::string>{"screen 0 @7 'named'"}));
    EXPECT_EQ(summary(container::read(Kind::tzx, tzx({header, tone, {0x2B, 1, 0, 0, 0, 1}, syncs, data}))),
              (std::vector<std::string>{"screen 0 @5 ''"}));
    EXPECT_EQ(summary(container::read(Kind::tzx, tzx({header, {0x30, 1, 'x'}, data}))),
              (std::vector<std::string>{"screen 0 @3 ''"}));
}

// .pzx: DATA blocks carry .tap blocks whatever their pulses; a header names
// the data across the pilot tone (PULS), pauses and browse points.
TEST(Tapes, PzxDataBlocksCarryTheTapBlocks)
{
    const Bytes file = pzx({pzx_pilot(), pzx_data(header_block("one")), pzx_pilot(), pzx_pause(),
                            pzx_block("BRWS", text("level 1")), pzx_data(screen_block(screen_a)),
                            pzx_data(header_block("two")), pzx_block("STOP", word(0)), pzx_data(screen_block(screen_b)),
                            pzx_block("XTRA", {1, 2, 3}), pzx_data(screen_block(screen_a))});
    const auto found = container::read(Kind::pzx, file);
    ASSERT_EQ(summary(found), (std::vector<std::string>{"screen 0 @7 'one'", "screen 0 @10 ''", "screen 0 @12 ''"}));
    EXPECT_TRUE(holds(found[0], screen_a));
    EXPECT_TRUE(holds(found[1], screen_b));

    // A loader's CODE covering the screen, in a .pzx too.
    const auto code = container::read(Kind::pzx, pzx({pzx_data(header_block("loader", 7296, 16000)), pzx_pilot(),
                                                      pzx_data(tape_block(255, join({pattern(384, 2), screen_a})))}));
    ASSERT_EQ(summary(code), (std::vector<std::string>{"screen 0 @4 'loader'"}));
    EXPECT_TRUE(holds(code[0], screen_a));
}

TEST(Tapes, PzxFaults)
{
    const struct {
        const char* what;
        Bytes file;
        std::vector<std::string> summary;
    } cases[] = {
        {"no PZXT first", join({pzx_data(screen_block(screen_a)), pzx_block("PZXT", {1, 0})}),
         {"fault: The file does not start with \"PZXT\", as a .pzx tape does."}},
        {"a block past the end", join({pzx({pzx_data(screen_block(screen_a))}), text("PAUS"), dword(9), {0, 0}}),
         {"screen 0 @2 ''", "fault: Block 3 says it is 9 bytes long, past the end of the file: the tape is cut short."}},
        {"cut inside a tag", join({pzx({pzx_data(screen_block(screen_a))}), text("PA")}),
         {"screen 0 @2 ''", "fault: The file ends inside the tag and length of block 3: the tape is cut short."}},
        {"more bits than the block holds", pzx({pzx_data(screen_block(screen_a), 8 * 6914 + 1), pzx_data(screen_block(screen_b))}),
         {"fault: Block 2 (DATA) says it holds more pulses or bits than its length leaves room for: it is damaged, so it "
          "is not read.",
          "screen 0 @3 ''"}},
        {"bits that are no whole bytes", pzx({pzx_data(join({screen_block(screen_a), {0}}), 8 * 6914 + 3)}),
         {"fault: The tape holds no block of 6,914 bytes with flag 255, the length and flag of a screen's block, nor "
          "CODE whose headers say it fills 16384 to 23295, the screen's 6,912 bytes: it holds no screen."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summary(container::read(Kind::pzx, c.file)), c.summary) << c.what;
}

// What a lister shows: every block numbered from 1 as the origin lines
// count them, its kind, and the .tap block it carries.
TEST(Tapes, BlocksAsAListerShowsThem)
{
    std::vector<container::Block> blocks;
    container::read(Kind::tzx, tzx({{0x30, 1, 'x'}, tzx_standard(header_block("game", 300, 10, 0)), {0x12, 1, 2, 3, 4},
                                    tzx_turbo(tape_block(255, pattern(300, 1), false)), tzx_standard(header_block("scr"))}),
                    &blocks);
    ASSERT_EQ(blocks.size(), 5u);
    const std::string kinds[] = {"text description", "standard speed data", "pure tone", "turbo speed data", "standard speed data"};
    const std::size_t ids[] = {0x30, 0x10, 0x12, 0x11, 0x10};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].number, i + 1);
        EXPECT_EQ(blocks[i].kind, kinds[i]);
        EXPECT_EQ(blocks[i].id, ids[i]);
        EXPECT_EQ(blocks[i].carries, i == 1 || i == 3 || i == 4) << i;
    }
    EXPECT_EQ(blocks[1].length, 19u);
    EXPECT_EQ(blocks[1].flag, 0);
    EXPECT_TRUE(blocks[1].checksum_holds);
    ASSERT_TRUE(blocks[1].header);
    EXPECT_EQ(blocks[1].header->type, 0);
    EXPECT_EQ(blocks[1].header->name, "game");
    EXPECT_EQ(blocks[1].header->length, 300u);
    EXPECT_EQ(blocks[1].header->start, 10u);
    EXPECT_EQ(blocks[1].header->parameter, 32768u);
    EXPECT_EQ(blocks[3].length, 302u);
    EXPECT_EQ(blocks[3].flag, 255);
    EXPECT_FALSE(blocks[3].checksum_holds);
    EXPECT_FALSE(blocks[3].header);
    ASSERT_TRUE(blocks[4].header);
    EXPECT_EQ(blocks[4].header->type, 3);
    EXPECT_EQ(blocks[4].header->start, 16384u);

    blocks.clear();
    const Bytes file = pzx({pzx_pilot(), pzx_data(header_block("p"))});   // a .pzx block's kind is its tag, in the file
    container::read(Kind::pzx, file, &blocks);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].kind, "PZXT");
    EXPECT_EQ(blocks[1].kind, "PULS");
    EXPECT_FALSE(blocks[1].carries);
    EXPECT_EQ(blocks[2].kind, "DATA");
    EXPECT_TRUE(blocks[2].carries && blocks[2].header && blocks[2].header->name == "p");
}

// What a file is by its name and first bytes: the one rule of a folder's
// reader.
TEST(Kinds, AFileIsReadByWhatItIs)
{
    const Bytes plus3dos = build::with_plus3dos_header(screen_a);
    Bytes bmp = join({text("BM"), dword(24694), Bytes(112)});
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    using container::Input;
    const struct {
        const char* name;
        std::uint64_t size;
        Bytes head;
        Input input;
    } cases[] = {
        {"game.TZX", 9, {}, Input::tape_or_snapshot},
        {"game.pzx", 9, {}, Input::tape_or_snapshot},
        {"game.tap.ZIP", 9, {}, Input::archive},
        {"tiny.scr", 3, {}, Input::screen_dump},
        {"picture.SCR", 24694, bmp, Input::screen_dump},
        {"screen.bin", 6912, {}, Input::screen_dump},
        {"bitmap", 6144, {}, Input::screen_dump},
        {"plus3.bin", plus3dos.size(), plus3dos, Input::screen_dump},
        {"fake.bin", plus3dos.size(), Bytes(128, 'P'), Input::none},
        {"screen.bin", 6913, {}, Input::none},
        {"game.tap.1.bmp", 24694, bmp, Input::picture},
        {"old.bmp", 24695, bmp, Input::none},   // its header says another size: no BMP
        {"shot.png", 900, png, Input::picture},
        {"notes.txt", 10, text("some notes"), Input::none},
        {"empty", 0, {}, Input::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(container::input_of(c.name, c.size, c.head), c.input) << c.name << " of " << c.size;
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

// The RAM banks of a 128K snapshot as .z80 pages (bank + 3); a Scorpion's
// 16 banks when asked.
std::map<std::uint8_t, Bytes> z80_pages(std::size_t banks = 8)
{
    const auto ram = banks128();
    std::map<std::uint8_t, Bytes> pages;
    for (std::size_t bank = 0; bank < banks; ++bank)
        pages[static_cast<std::uint8_t>(bank + 3)] = bank < 8 ? ram[bank] : pattern(page_size, static_cast<std::uint32_t>(bank));
    return pages;
}

// The hardware modes by the format's own table, where modes 3 to 6 mean
// other machines in version 2 than in version 3. Every file holds the
// pages of a 128K (page 8, bank 5, is also a 48K's RAM at 16384) with bit 3
// of port 0x7FFD set, unless said: a 48K machine shows screen A of page 8,
// a machine paged as the 128K screen B of bank 7.
TEST(Snapshots, Z80PagesByHardwareModeAndVersion)
{
    const std::map<std::uint8_t, Bytes> pages48{{4, pattern(page_size, 4)}, {5, pattern(page_size, 5)}, {8, page_with(screen_a, 8)}};
    const struct {
        const char* what;
        Bytes file;
        int bank;
    } cases[] = {
        {"v3 mode 0, 48K, packed", z80v3(pages48, 0, 0, true), 5},
        {"v3 mode 0, 48K, not packed (no port 0x7FFD)", z80v3(z80_pages(), 0, 0x08, false), 5},
        {"v3 mode 0 modified, 16K: page 8 alone", z80v3({{8, page_with(screen_a, 8)}}, 0, 0x08, true, 0x80), 5},
        {"v2 mode 1, 48K + Interface 1", z80v2(z80_pages(), 1, 0x08, true), 5},
        {"v2 mode 3, 128K", z80v2(z80_pages(), 3, 0x08, true), 7},
        {"v2 mode 3, 128K, bank 5 on show", z80v2(z80_pages(), 3, 0x00, false), 5},
        {"v2 mode 4, 128K + Interface 1", z80v2(z80_pages(), 4, 0x0B, true), 7},
        {"v3 mode 3, 48K + M.G.T.", z80v3(z80_pages(), 3, 0x08, true), 5},
        {"v3 mode 4, 128K", z80v3(z80_pages(), 4, 0x08, true), 7},
        {"v3 mode 4, 128K, bank 5 on show", z80v3(z80_pages(), 4, 0x07, true), 5},
        {"v3 mode 4 modified, +2", z80v3(z80_pages(), 4, 0x08, true, 0x80), 7},
        {"v3 mode 5, 128K + Interface 1", z80v3(z80_pages(), 5, 0x08, true), 7},
        {"v3 mode 6, 128K + M.G.T.", z80v3(z80_pages(), 6, 0x08, false), 7},
        {"v3 mode 7, +3, not packed", z80v3(z80_pages(), 7, 0x0F, false), 7},
        {"v3 mode 9, Pentagon", z80v3(z80_pages(), 9, 0x08, true), 7},
        {"v3 mode 9, Pentagon, bank 5 on show", z80v3(z80_pages(), 9, 0x10, true), 5},
        {"v2 mode 9, Pentagon", z80v2(z80_pages(), 9, 0x08, true), 7},
        {"v3 mode 10, Scorpion, 16 banks", z80v3(z80_pages(16), 10, 0x08, true), 7},
        {"v3 mode 12, +2", z80v3(z80_pages(), 12, 0x08, true), 7},
        {"v3 mode 13, +2A", z80v3(z80_pages(), 13, 0x08, true), 7},
        {"v3 of 55 bytes, mode 4", z80_paged(55, z80_pages(), 4, 0x08, true), 7},
    };
    for (const auto& c : cases) {
        const auto found = container::read(Kind::z80, c.file);
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].bank, c.bank) << c.what << ": " << found[0].fault;
        EXPECT_TRUE(holds(found[0], c.bank == 5 ? screen_a : screen_b)) << c.what << ": " << found[0].fault;
        EXPECT_EQ(found[0].origin, "The screen on show in the snapshot: RAM bank " + std::to_string(c.bank) + ".") << c.what;
    }
}

TEST(Snapshots, Z80OfAMachineNotPagedAsThe48KOrThe128KIsSaidSo)
{
    const std::string not_read = "whose memory is not laid out as the 48K's or the 128K's: its screen is not read.";
    const std::string not_named = "a machine the format does not name: where its screen is cannot be known.";
    const struct {
        const char* what;
        Bytes file;
        std::string fault;
    } cases[] = {
        {"v3 mode 2", z80v3(z80_pages(), 2, 0, true), "This .z80 snapshot is of a SamRam (hardware mode 2), " + not_read},
        {"v3 mode 14", z80v3(z80_pages(), 14, 0, true), "This .z80 snapshot is of a TC2048 (hardware mode 14), " + not_read},
        {"v3 mode 128", z80v3(z80_pages(), 128, 0, true), "This .z80 snapshot is of a TS2068 (hardware mode 128), " + not_read},
        {"v2 mode 5, named in version 3 only", z80v2(z80_pages(), 5, 0, true), "This .z80 snapshot is of hardware mode 5, " + not_named},
        {"v3 mode 99", z80v3(z80_pages(), 99, 0, true), "This .z80 snapshot is of hardware mode 99, " + not_named},
    };
    for (const auto& c : cases) {
        const auto found = container::read(Kind::z80, c.file);
        EXPECT_EQ(summary(found), std::vector<std::string>{"fault: " + c.fault}) << c.what;
        // A machine the format names holds no screen read; another is none known.
        EXPECT_EQ(found.at(0).no_screen, c.fault.find(not_read) != std::string::npos) << c.what;
    }
    EXPECT_EQ(summary(container::read(Kind::z80, z80v3({{4, pattern(page_size, 4)}}, 0, 0, true))),
              (std::vector<std::string>{"fault: The snapshot holds no memory page 8, RAM bank 5, where the screen on show is."}));
    Bytes cut = z80v3({{4, pattern(page_size, 4)}, {8, page_with(screen_a, 8)}}, 0, 0, false);
    cut.resize(cut.size() - 1);
    EXPECT_EQ(summary(container::read(Kind::z80, cut)),
              (std::vector<std::string>{"fault: Memory page 8 runs past the end of the file: the snapshot is cut short."}));
    Bytes odd_header = z80v3(z80_pages(), 0, 0, false);
    odd_header[30] = 40;
    EXPECT_NE(summary(container::read(Kind::z80, odd_header))[0].find("40 bytes long, which no version"), std::string::npos);
}

// A packed page most often ends in a run (empty RAM): the run that makes
// its last bytes, of every length and byte the packing writes, ends the
// page's data as any other.
TEST(Snapshots, Z80PackedPagesThatEndInARun)
{
    const struct {
        const char* what;
        std::size_t run;
        std::uint8_t byte;
    } ends[] = {
        {"255 zeros, one whole run", 255, 0x00},
        {"300 zeros, a run of 255 and one of 45", 300, 0x00},
        {"5 equal bytes, the shortest run", 5, 0x42},
        {"2 ED bytes, the shortest run of ED", 2, 0xED},
        {"the whole page zeros but the screen", page_size - 6912, 0x00},
    };
    for (const auto& end : ends) {
        Bytes page = page_with(screen_b, 17);
        std::fill(page.end() - static_cast<std::ptrdiff_t>(end.run), page.end(), end.byte);
        if (end.run < page_size - 6912)
            page[page_size - end.run - 1] = 0x01;   // the run starts where said
        const Bytes packed = z80_pack(page);
        ASSERT_EQ(Bytes(packed.end() - 4, packed.end()), (Bytes{0xED, 0xED, packed.end()[-2], end.byte}))
            << end.what << ": the fixture's page ends in a run";
        auto pages = z80_pages();
        pages[10] = page;   // bank 7
        for (const bool version2 : {false, true}) {
            const auto found = container::read(Kind::z80, version2 ? z80v2(pages, 3, 0x08, true) : z80v3(pages, 4, 0x08, true));
            ASSERT_EQ(found.size(), 1u) << end.what;
            EXPECT_TRUE(holds(found[0], screen_b)) << end.what << (version2 ? ", version 2: " : ", version 3: ") << found[0].fault;
        }
        // Version 1: the 48K in one block, then the end marker 00 ED ED 00.
        Bytes ram = ram48(screen_a);
        std::fill(ram.end() - static_cast<std::ptrdiff_t>(end.run), ram.end(), end.byte);
        const auto found = container::read(Kind::z80, z80v1(ram, true));
        ASSERT_EQ(found.size(), 1u) << end.what;
        EXPECT_TRUE(holds(found[0], screen_a)) << end.what << ", version 1: " << found[0].fault;
    }
    // A run past the page's end is no page.
    Bytes file = z80v3({}, 4, 0x08, true);
    const Bytes data = join({z80_pack(page_with(screen_b, 17)), {0xED, 0xED, 3, 0}});
    append(file, join({word(data.size()), {10}, data}));
    EXPECT_EQ(summary(container::read(Kind::z80, file)),
              (std::vector<std::string>{"fault: Memory page 10, RAM bank 7, where the screen on show is, does not unpack "
                                        "to 16,384 bytes: the snapshot is damaged."}));
}

// The machines by the format's ids: those paged as the 128K show bank 5
// or 7 by port 0x7FFD (bit 3 set in every file here); the 16K and 48K
// bank 5.
TEST(Snapshots, SzxPageOnShowByMachine)
{
    const auto banks = banks128();
    std::map<std::uint8_t, Bytes> pages;
    for (std::uint8_t bank = 0; bank < 8; ++bank)
        pages[bank] = banks[bank];
    const struct {
        const char* what;
        std::uint8_t machine;
        std::uint8_t port;
        int bank;
    } cases[] = {
        {"16K", 0, 0x08, 5}, {"48K", 1, 0x08, 5}, {"48K (NTSC)", 15, 0x08, 5}, {"128K", 2, 0x08, 7},
        {"128K, bank 5 on show", 2, 0x00, 5}, {"+2", 3, 0x08, 7}, {"+2A", 4, 0x0F, 7}, {"+3", 5, 0x08, 7},
        {"+3e", 6, 0x08, 7}, {"Pentagon 128", 7, 0x08, 7}, {"Pentagon 128, bank 5 on show", 7, 0x17, 5},
        {"Scorpion", 10, 0x08, 7},
    };
    for (const auto& c : cases) {
        const auto found = container::read(Kind::szx, szx(c.machine, c.port, pages));
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].bank, c.bank) << c.what;
        EXPECT_TRUE(holds(found[0], c.bank == 5 ? screen_a : screen_b)) << c.what << ": " << found[0].fault;
        EXPECT_EQ(found[0].origin, "The screen on show in the snapshot: RAM bank " + std::to_string(c.bank) + ".") << c.what;
        EXPECT_EQ(found[0].machine, std::string(c.what).substr(0, std::string(c.what).find(','))) << c.what;
    }
}

// A packed page: where its stream lies in the file and the Adler-32 at the
// stream's end, for the caller's inflater; then unpack(), the one rule:
// exactly 16,384 bytes whose Adler-32 is that one.
TEST(Snapshots, SzxPackedPageIsAScreenOnlyWhenItUnpacksWhole)
{
    // The fixture's Adler-32, against the example its description gives.
    ASSERT_EQ(adler32(text("Wikipedia")), 0x11E60398u);

    const Bytes page = page_with(screen_b, 27);
    const Bytes stream = zlib_stored(page);
    const Bytes file = szx(2, 0x08, {{0, pattern(50, 1)}, {7, stream}, {5, page_with(screen_a, 5)}}, true);
    const auto found = container::read(Kind::szx, file);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].what, What::packed) << found[0].fault;
    EXPECT_EQ(found[0].bank, 7);
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(found[0].packed_offset),
                    file.begin() + static_cast<std::ptrdiff_t>(found[0].packed_offset + found[0].packed_size)),
              stream);
    EXPECT_EQ(found[0].packed_check, adler32(page));

    Bytes damaged = page;
    for (std::size_t at = 100; at < 117; ++at)   // 17 bytes of the screen wrong
        damaged[at] ^= 0x5A;
    const std::string not_whole = "RAM page 7, where the screen on show is, does not unpack to 16,384 bytes: the snapshot is damaged.";
    const struct {
        const char* what;
        std::optional<Bytes> inflated;
        std::string fault;   // empty: a screen
    } cases[] = {
        {"the page", page, ""},
        {"17 bytes of it wrong", damaged,
         "RAM page 7, where the screen on show is, unpacks to bytes that fail the stream's Adler-32 check: the snapshot "
         "is damaged."},
        {"a byte short", Bytes(page.begin(), page.end() - 1), not_whole},
        {"a byte long", join({page, {0}}), not_whole},
        {"nothing", Bytes{}, not_whole},
        {"did not inflate", std::nullopt, not_whole},
    };
    for (const auto& c : cases) {
        Found thing = found[0];
        if (c.inflated)
            container::unpack(thing, std::span<const std::uint8_t>(*c.inflated));
        else
            container::unpack(thing, std::nullopt);
        if (c.fault.empty()) {
            EXPECT_TRUE(holds(thing, screen_b)) << c.what << ": " << thing.fault;
            EXPECT_EQ(thing.origin, "The screen on show in the snapshot: RAM bank 7.") << c.what;
        } else {
            EXPECT_EQ(summary({thing}), std::vector<std::string>{"fault: " + c.fault}) << c.what;
        }
    }
    // Only a packed thing is unpacked.
    Found screen = container::read(Kind::sna, sna48(ram48(screen_a)))[0];
    container::unpack(screen, std::nullopt);
    EXPECT_TRUE(holds(screen, screen_a));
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
        {"a TC2048", szx(8, 0, {{5, page_with(screen_a, 5)}}),
         "This .szx snapshot is of a TC2048 (machine 8), whose memory is not laid out as the 48K's or the 128K's: its "
         "screen is not read."},
        {"machine 99", szx(99, 0, {{5, page_with(screen_a, 5)}}),
         "This .szx snapshot is of machine 99, a machine the format does not name: where its screen is cannot be known."},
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

// ---- The screens converted ------------------------------------------------

std::string printed(const rules::Conversion& conversion)
{
    std::string all;
    for (std::size_t piece = 0; piece < conversion.pieces; ++piece)
        all += conversion.printed[piece];
    return all;
}

// A screen found in a tape or snapshot converts as the program converts a
// screen file of the same 6912 bytes, under every switch: the same lines,
// the same picture. It converts as memory: bytes that happen to start as a
// +3DOS header does are drawn as they are, not taken for a header.
TEST(ScreensFromFiles, ConvertAsTheProgramConvertsTheSame6912Bytes)
{
    const screen::SwitchFlags switch_sets[] = {
        {}, {true, false, false, false}, {false, true, true, false}, {true, true, false, true}, {false, false, true, true},
    };
    const Bytes files[] = {tap({header_block("card"), screen_block(screen_a)}), sna128(banks128(), 0x08 | 3),
                           z80v2(z80_pages(), 3, 0x08, true)};
    const Kind kinds[] = {Kind::tap, Kind::sna, Kind::z80};
    for (std::size_t i = 0; i < std::size(files); ++i) {
        const Found found = container::read(kinds[i], files[i])[0];
        ASSERT_EQ(found.what, What::screen) << i << ": " << found.fault;
        for (const screen::SwitchFlags& flags : switch_sets) {
            const auto memory = rules::convert_memory("shown.bmp", found.memory, flags);
            const auto file = rules::convert("shown.bmp", std::span<const std::uint8_t>(found.memory), flags);
            EXPECT_EQ(memory.converted, file.converted) << i;
            EXPECT_EQ(printed(memory), printed(file)) << i;
            EXPECT_TRUE(!file.converted || memory.picture == file.picture) << i;
        }
    }

    const Bytes like_a_header = join({build::plus3dos_header(6912 - 128), pattern(6912 - 128, 40)});
    const Found found = container::read(Kind::tap, tap({screen_block(like_a_header)}))[0];
    ASSERT_TRUE(holds(found, like_a_header));
    screen::ScreenImage as_memory;
    std::copy(like_a_header.begin(), like_a_header.end(), as_memory.memory.begin());
    const reference::Picture expected = reference::build_bmp(as_memory);
    const auto memory = rules::convert_memory("shown.bmp", found.memory, {});
    ASSERT_TRUE(memory.converted);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), memory.picture.begin(), memory.picture.end()));
    // The program itself takes those bytes for a header and a short screen.
    const auto file = rules::convert("shown.bmp", std::span<const std::uint8_t>(found.memory), {});
    EXPECT_FALSE(file.converted && std::equal(expected.begin(), expected.end(), file.picture.begin(), file.picture.end()));
}

// ---- Files another program wrote ------------------------------------------

// A program of Debian's fuse-emulator-utils, from the search path; empty
// when it is not there, or when the tests run under an emulator or on
// Windows (the tools are this machine's, not those of the system the tests
// were built for).
std::filesystem::path fuse_tool(const char* name)
{
#ifdef _WIN32
    (void)name;
    return {};
#else
    if (process::emulated())
        return {};
    const char* path = std::getenv("PATH");
    for (std::string_view rest = path != nullptr ? path : ""; !rest.empty();) {
        const std::string_view folder = rest.substr(0, rest.find(':'));
        rest.remove_prefix(std::min(rest.size(), folder.size() + 1));
        const std::filesystem::path program = std::filesystem::path(folder.empty() ? "." : folder) / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(program, error))
            return program;
    }
    return {};
#endif
}

class FuseMade : public folder::Test {};

// Snapshots and tapes of the test's own, rewritten by snapconv and tapeconv
// into the other formats they write, give the screen that was put in. A
// packed page's Adler-32, written by zlib, is the one of the page put in.
TEST_F(FuseMade, TheirSnapshotsAndTapesGiveTheScreensPutIn)
{
    const std::filesystem::path snapconv = fuse_tool("snapconv"), tapeconv = fuse_tool("tapeconv");
    if (snapconv.empty() || tapeconv.empty())
        GTEST_SKIP() << "snapconv and tapeconv (Debian's fuse-emulator-utils) are not installed, or the tests do not "
                        "run on the machine that built them: apt-get install fuse-emulator-utils";
    const Bytes ram = ram48(screen_a);
    const Bytes page48(ram.begin(), ram.begin() + page_size);
    const auto banks = banks128();
    const Bytes loader_code = join({screen_a, pattern(19, 7)});
    put("screen.scr", screen_b);
    // Mostly empty RAM, which zlib packs (it leaves a page of noise as it is).
    std::vector<Bytes> empty(8, Bytes(page_size));
    empty[7] = join({screen_b, Bytes(page_size - 6912)});
    bool packed_seen = false;
    const struct {
        const char* from;
        Bytes bytes;
        const char* to;
        std::vector<std::string> switches;
        const Bytes& page;   // the page on show (a snapshot), or the screen's block's data (a tape)
        int bank;
        std::string name;    // a tape screen's name
    } cases[] = {
        {"48k.sna", sna48(ram), "48k.z80", {}, page48, 5, ""},
        {"48k.sna", sna48(ram), "48k.szx", {}, page48, 5, ""},
        {"shadow.sna", sna128(banks, 0x08 | 3), "shadow.z80", {}, banks[7], 7, ""},
        {"shadow.sna", sna128(banks, 0x08 | 3), "shadow.szx", {}, banks[7], 7, ""},
        {"shadow.sna", sna128(banks, 0x08 | 3), "shadow-plain.szx", {"-n"}, banks[7], 7, ""},
        {"empty.sna", sna128(empty, 0x08), "empty.szx", {}, empty[7], 7, ""},
        {"empty.sna", sna128(empty, 0x08), "empty.z80", {}, empty[7], 7, ""},
        {"v2-128k.z80", z80v2(z80_pages(), 3, 0x08, true), "v2-128k.szx", {}, banks[7], 7, ""},
        {"v2-128k.z80", z80v2(z80_pages(), 3, 0x08, true), "v2-128k.sna", {}, banks[7], 7, ""},
        {"v3-mgt.z80", z80v3({{4, pattern(page_size, 4)}, {5, pattern(page_size, 5)}, {8, banks[5]}}, 3, 0x08, true),
         "v3-mgt.szx", {}, banks[5], 5, ""},
        {"pentagon.z80", z80v3(z80_pages(), 9, 0x08, true), "pentagon.szx", {}, banks[7], 7, ""},
        {"pentagon.z80", z80v3(z80_pages(), 9, 0x08, true), "pentagon-again.z80", {}, banks[7], 7, ""},
        {"scorpion.z80", z80v3(z80_pages(16), 10, 0x08, true), "scorpion.szx", {}, banks[7], 7, ""},
        {"game.tap", tap({header_block("loading"), screen_block(screen_a), header_block("code", 100),
                          tape_block(255, pattern(100, 4))}), "game.tzx", {}, screen_a, 0, "loading"},
        {"game.tap", tap({header_block("loading"), screen_block(screen_a)}), "game-with-screen.tzx",
         {"-s", at("screen.scr").string()}, screen_a, 0, "loading"},
        {"loader.tap", tap({header_block("loader", 6931), tape_block(255, loader_code)}), "loader.tzx", {}, loader_code, 0, "loader"},
        {"mixed.tzx", tzx({{0x30, 2, 'h', 'i'}, tzx_turbo(header_block("turbo")), tzx_turbo(screen_block(screen_a))}),
         "mixed.tap", {}, screen_a, 0, "turbo"},
    };
    for (const auto& c : cases) {
        put(c.from, c.bytes);
        std::vector<std::string> arguments = c.switches;
        arguments.push_back(at(c.from).string());
        arguments.push_back(at(c.to).string());
        const std::string_view to = c.to;
        const bool tape = to.ends_with(".tap") || to.ends_with(".tzx");
        const auto run = process::run(tape ? tapeconv : snapconv, arguments, root);
        ASSERT_TRUE(run.finished && run.exit_status == 0) << c.from << " to " << c.to << ": " << run.output;
        const Bytes made = get(c.to);
        const auto kind = container::kind_of(c.to);
        ASSERT_TRUE(kind);
        auto found = container::read(*kind, made);
        std::erase_if(found, [](const Found& thing) { return thing.what == What::fault; });
        ASSERT_EQ(found.size(), 1u) << c.to << ": " << summary(container::read(*kind, made)).front();
        Found& thing = found[0];
        if (thing.what == What::packed) {
            packed_seen = true;
            EXPECT_EQ(thing.packed_check, adler32(c.page)) << c.to;
            container::unpack(thing, std::span<const std::uint8_t>(c.page));
        }
        EXPECT_TRUE(holds(thing, Bytes(c.page.begin(), c.page.begin() + 6912))) << c.to << ": " << thing.fault;
        EXPECT_EQ(thing.bank, c.bank) << c.to;
        EXPECT_EQ(thing.name, c.name) << c.to;
        if (&c.page == &loader_code) {
            EXPECT_TRUE(thing.origin.ends_with(": the first 6,912 of the 6,931 bytes of CODE its header says are "
                                               "loaded at 16384, the screen's address."))
                << thing.origin;
        }
    }
    EXPECT_TRUE(packed_seen) << "no .szx with a packed page on show was made";
}

// The .pzx tapes these tests build, as another reader lists them: tzxlist
// (Debian's fuse-emulator-utils) finds the same blocks, the header's
// fields and every checksum holding; it counts from 0 and leaves PZXT out,
// so that its block N is block N + 2 here.
TEST_F(FuseMade, TheirListerReadsThePzxTapesBuiltHere)
{
    const std::filesystem::path tzxlist = fuse_tool("tzxlist");
    if (tzxlist.empty())
        GTEST_SKIP() << "tzxlist (Debian's fuse-emulator-utils) is not installed, or the tests do not run on the "
                        "machine that built them: apt-get install fuse-emulator-utils";
    const Bytes file = pzx({pzx_pilot(), pzx_data(header_block("one", 6912, 16384)), pzx_pilot(), pzx_pause(),
                            pzx_data(screen_block(screen_a))});
    put("tape.pzx", file);
    const auto run = process::run(tzxlist, {at("tape.pzx").string()}, root);
    ASSERT_TRUE(run.finished && run.exit_status == 0) << run.output;
    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = run.output.find(text); at != std::string::npos; at = run.output.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("--= Block #"), 5u) << run.output;
    EXPECT_EQ(count("(Data Block)"), 2u) << run.output;
    EXPECT_EQ(count("(PASS)"), 2u) << run.output;
    EXPECT_NE(run.output.find("Bytes: \"one       \""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Data length: 6914 bytes"), std::string::npos) << run.output;
    // Its block #4, the data, is block 6 here.
    EXPECT_NE(run.output.find("--= Block #4 =--\n  Block type 0x102 (Data Block)"), std::string::npos) << run.output;
    const auto found = container::read(Kind::pzx, file);
    ASSERT_EQ(summary(found), (std::vector<std::string>{"screen 0 @6 'one'"}));
    EXPECT_TRUE(holds(found[0], screen_a));
}

// ---- Lengths and versions at their limits ---------------------------------

// A turbo-speed or pure-data block longer than 64 KiB: its length takes all
// three bytes, so the screen after it is found where it starts, as block 2.
// Where a count of the low two bytes alone, or of the low byte, would end
// the long block, its bytes hold a whole .tzx block of another screen, so
// that a reader counting so finds that screen instead.
TEST(Tapes, TzxBlocksLongerThan64KiB)
{
    constexpr std::size_t size = 0x012345;   // the block with its flag and checksum: three bytes, none 0
    Bytes data = pattern(size - 2, 7);
    const Bytes decoy = tzx_standard(screen_block(screen_a));
    for (const std::size_t end : {std::size_t{0x2345}, std::size_t{0x45}})
        std::copy(decoy.begin(), decoy.end(), data.begin() + static_cast<std::ptrdiff_t>(end - 1));   // after the flag
    const Bytes long_block = tape_block(255, data);
    ASSERT_EQ(long_block.size(), size);
    const struct {
        const char* what;
        Bytes block;
    } cases[] = {
        {"0x11 turbo speed", tzx_turbo(long_block)},
        {"0x14 pure data", tzx_pure_data(long_block)},
    };
    for (const auto& c : cases) {
        const auto found = container::read(Kind::tzx, tzx({c.block, tzx_standard(screen_block(screen_b))}));
        ASSERT_EQ(summary(found), (std::vector<std::string>{"screen 0 @2 ''"})) << c.what;
        EXPECT_TRUE(holds(found[0], screen_b)) << c.what;
    }
}

// A version 3 .z80 whose extended header is 55 bytes long (the byte at 86
// added) reads its hardware mode by version 3's table, as one of 54 bytes
// does: its modes 3 to 6 are not version 2's machines.
TEST(Snapshots, Z80Version3Of55BytesReadsItsModesAsVersion3)
{
    const struct {
        int mode;
        int bank;   // 5: the 48K's screen, page 8; 7: bank 7, as port 0x7FFD pages it
    } cases[] = {
        {3, 5},   // 48K with an M.G.T. interface (version 2: 128K)
        {4, 7},   // 128K
        {5, 7},   // 128K with an Interface 1 (version 2: no such mode)
        {6, 7},   // 128K with an M.G.T. interface (version 2: no such mode)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const auto found = container::read(Kind::z80, z80_paged(55, z80_pages(), static_cast<std::uint8_t>(c.mode), 0x08, true));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].bank, c.bank) << found[0].fault;
        EXPECT_TRUE(holds(found[0], c.bank == 5 ? screen_a : screen_b)) << found[0].fault;
    }
}

}  // namespace
