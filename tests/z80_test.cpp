// The Z80 core against an independent one: Debian's libz80ex, a Z80
// written apart from this project. It is GPL-2+ and is linked into this
// test program alone, which is never shipped nor installed; the programs
// link only the project's own core (docs/HACKING.md says why).
//
// Every opcode of every prefix (none, CB, ED, DD, FD, DDCB, FDCB) is run
// from many random states (registers, flags, memory, I and R) on both, and
// the registers, flags, T-states, memory writes and port writes compared
// after each. WZ, which neither shows, is compared through the flags of a
// BIT 0,(HL) run after every instruction (its bits 3 and 5 are WZ's); both
// start each case from a JP, which sets WZ to a known value. The
// interrupts are compared the same way in each mode, and a HALT left by
// one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "z80/z80.h"

extern "C" {
#include <z80ex/z80ex.h>
}

namespace {

using Memory = std::array<std::uint8_t, 65536>;

struct Write {
    std::uint16_t address;
    std::uint8_t value;
    bool port;
    auto operator<=>(const Write&) const = default;
};

// What a port read gives, the same for both: a mix of the port's bits.
std::uint8_t port_value(std::uint16_t port) { return static_cast<std::uint8_t>((port * 0x9E37u) >> 7 ^ port); }

// ---- libz80ex's side ----
struct Reference {
    Memory memory{};
    std::vector<Write> writes;
    std::uint8_t bus = 0xFF;
    Z80EX_CONTEXT* cpu = nullptr;
};

Z80EX_BYTE reference_read(Z80EX_CONTEXT*, Z80EX_WORD address, int, void* user)
{
    return static_cast<Reference*>(user)->memory[address];
}
void reference_write(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* user)
{
    auto& reference = *static_cast<Reference*>(user);
    reference.memory[address] = value;
    reference.writes.push_back({address, value, false});
}
Z80EX_BYTE reference_in(Z80EX_CONTEXT*, Z80EX_WORD port, void*) { return port_value(port); }
void reference_out(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* user)
{
    static_cast<Reference*>(user)->writes.push_back({port, value, true});
}
Z80EX_BYTE reference_bus(Z80EX_CONTEXT*, void* user) { return static_cast<Reference*>(user)->bus; }

// ---- the core's side ----
struct Ours {
    Memory memory{};
    std::vector<Write> writes;
    z80::Cpu cpu;
};

void ours_write(void* user, std::uint16_t address, std::uint8_t value, std::uint16_t)
{
    static_cast<Ours*>(user)->writes.push_back({address, value, false});
}
std::uint8_t ours_in(void*, std::uint16_t port) { return port_value(port); }
void ours_out(void* user, std::uint16_t port, std::uint8_t value)
{
    static_cast<Ours*>(user)->writes.push_back({port, value, true});
}

struct Pair {
    Reference reference;
    Ours ours;
    Pair()
    {
        std::mt19937 random(64);
        for (auto& cell : ours.memory)
            cell = static_cast<std::uint8_t>(random());
        reference.memory = ours.memory;
        reference.cpu = z80ex_create(reference_read, &reference, reference_write, &reference, reference_in,
                                     &reference, reference_out, &reference, reference_bus, &reference);
        ours.cpu.bus.memory = ours.memory.data();
        ours.cpu.bus.watched_end = 0x10000;
        ours.cpu.bus.user = &ours;
        ours.cpu.bus.on_write = ours_write;
        ours.cpu.bus.in = ours_in;
        ours.cpu.bus.out = ours_out;
    }
    ~Pair() { z80ex_destroy(reference.cpu); }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
};

// Both processors' registers, as one string to compare and show.
std::string registers_of(const z80::Cpu& c)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "AF=%02X%02X BC=%02X%02X DE=%02X%02X HL=%02X%02X AF'=%02X%02X BC'=%02X%02X DE'=%02X%02X "
                  "HL'=%02X%02X IX=%04X IY=%04X SP=%04X PC=%04X I=%02X R=%02X IM=%d IFF=%d%d",
                  c.a, c.f, c.b, c.c, c.d, c.e, c.h, c.l, c.a2, c.f2, c.b2, c.c2, c.d2, c.e2, c.h2, c.l2, c.ix, c.iy,
                  c.sp, c.pc, c.i, c.r, c.im, c.iff1, c.iff2);
    return text;
}

std::string registers_of(Z80EX_CONTEXT* cpu)
{
    z80::Cpu c;
    auto get = [cpu](Z80_REG_T reg) { return z80ex_get_reg(cpu, reg); };
    auto split = [](std::uint16_t v, std::uint8_t& high, std::uint8_t& low) {
        high = static_cast<std::uint8_t>(v >> 8);
        low = static_cast<std::uint8_t>(v);
    };
    split(get(regAF), c.a, c.f);
    split(get(regBC), c.b, c.c);
    split(get(regDE), c.d, c.e);
    split(get(regHL), c.h, c.l);
    split(get(regAF_), c.a2, c.f2);
    split(get(regBC_), c.b2, c.c2);
    split(get(regDE_), c.d2, c.e2);
    split(get(regHL_), c.h2, c.l2);
    c.ix = get(regIX);
    c.iy = get(regIY);
    c.sp = get(regSP);
    c.pc = get(regPC);
    c.i = static_cast<std::uint8_t>(get(regI));
    c.r = static_cast<std::uint8_t>((get(regR) & 0x7F) | (get(regR7) & 0x80));
    c.im = static_cast<std::uint8_t>(get(regIM));
    c.iff1 = get(regIFF1) != 0;
    c.iff2 = get(regIFF2) != 0;
    return registers_of(c);
}

// One whole instruction on libz80ex (which steps prefix by prefix).
unsigned reference_step(Z80EX_CONTEXT* cpu)
{
    unsigned t = 0;
    do
        t += static_cast<unsigned>(z80ex_step(cpu));
    while (z80ex_last_op_type(cpu) != 0);
    return t;
}

// A random state on both, entered by a JP to `pc` so that WZ is pc on both.
void random_start(Pair& pair, std::mt19937& random, std::uint16_t pc, std::uint8_t im, bool iff)
{
    auto byte = [&random] { return static_cast<std::uint8_t>(random()); };
    // Memory is random from the start (Pair) and changed alike on both
    // since; the bytes at PC are new each time.
    if (pair.reference.memory != pair.ours.memory)
        pair.reference.memory = pair.ours.memory;
    for (std::uint16_t at = pc; at != static_cast<std::uint16_t>(pc + 8); ++at)
        pair.ours.memory[at] = pair.reference.memory[at] = byte();
    const auto jump_at = static_cast<std::uint16_t>(pc - 0x100);
    const std::uint8_t jump[3] = {0xC3, static_cast<std::uint8_t>(pc), static_cast<std::uint8_t>(pc >> 8)};
    for (std::uint16_t i = 0; i < 3; ++i) {
        const auto at = static_cast<std::uint16_t>(jump_at + i);
        pair.ours.memory[at] = pair.reference.memory[at] = jump[i];
    }

    z80::Cpu& c = pair.ours.cpu;
    const z80::Bus bus = c.bus;
    c = z80::Cpu{};
    c.bus = bus;
    c.a = byte(), c.f = byte(), c.b = byte(), c.c = byte(), c.d = byte(), c.e = byte(), c.h = byte(), c.l = byte();
    c.a2 = byte(), c.f2 = byte(), c.b2 = byte(), c.c2 = byte(), c.d2 = byte(), c.e2 = byte(), c.h2 = byte(), c.l2 = byte();
    c.ix = static_cast<std::uint16_t>(random()), c.iy = static_cast<std::uint16_t>(random());
    c.sp = static_cast<std::uint16_t>(random()), c.i = byte(), c.r = byte();
    c.im = im, c.iff1 = c.iff2 = iff;
    c.pc = jump_at;

    Z80EX_CONTEXT* r = pair.reference.cpu;
    z80ex_reset(r);
    auto set = [r](Z80_REG_T reg, auto v) { z80ex_set_reg(r, reg, static_cast<Z80EX_WORD>(v)); };
    set(regAF, c.a << 8 | c.f), set(regBC, c.b << 8 | c.c), set(regDE, c.d << 8 | c.e), set(regHL, c.h << 8 | c.l);
    set(regAF_, c.a2 << 8 | c.f2), set(regBC_, c.b2 << 8 | c.c2), set(regDE_, c.d2 << 8 | c.e2);
    set(regHL_, c.h2 << 8 | c.l2), set(regIX, c.ix), set(regIY, c.iy), set(regSP, c.sp), set(regI, c.i);
    set(regIM, im), set(regIFF1, iff), set(regIFF2, iff), set(regPC, jump_at);
    set(regR, c.r), set(regR7, c.r & 0x80u);

    z80::step(c);
    reference_step(r);
    pair.ours.writes.clear();
    pair.reference.writes.clear();
}

// Runs what `run` does on both and says where they differ, if they do.
template <class Ours_run, class Reference_run>
std::string compare(Pair& pair, Ours_run ours_run, Reference_run reference_run)
{
    const unsigned ours_t = ours_run(pair.ours.cpu);
    const unsigned reference_t = reference_run(pair.reference.cpu);
    std::string differences;
    if (ours_t != reference_t)
        differences += " T-states " + std::to_string(ours_t) + " against " + std::to_string(reference_t) + ";";
    const std::string ours_registers = registers_of(pair.ours.cpu), reference_registers = registers_of(pair.reference.cpu);
    if (ours_registers != reference_registers)
        differences += "\n  ours:      " + ours_registers + "\n  reference: " + reference_registers;
    // The order of one instruction's writes is not compared: EX (SP),HL
    // writes SP+1 first, the reference SP.
    std::sort(pair.ours.writes.begin(), pair.ours.writes.end());
    std::sort(pair.reference.writes.begin(), pair.reference.writes.end());
    if (pair.ours.writes != pair.reference.writes)
        differences += " writes differ (" + std::to_string(pair.ours.writes.size()) + " against " +
                       std::to_string(pair.reference.writes.size()) + ");";
    if (pair.ours.cpu.halted != (z80ex_doing_halt(pair.reference.cpu) != 0))
        differences += " HALT state differs;";
    pair.ours.writes.clear();
    pair.reference.writes.clear();
    return differences;
}

unsigned ours_step(z80::Cpu& cpu) { return z80::step(cpu); }

// Shows WZ: BIT 0,(HL) at the current PC on both (HALT kept as it is).
std::string compare_wz(Pair& pair)
{
    if (pair.ours.cpu.halted)
        return "";
    const std::uint16_t pc = pair.ours.cpu.pc;
    for (Memory* memory : {&pair.ours.memory, &pair.reference.memory}) {
        (*memory)[pc] = 0xCB;
        (*memory)[static_cast<std::uint16_t>(pc + 1)] = 0x46;
    }
    const std::string differences = compare(pair, ours_step, reference_step);
    return differences.empty() ? "" : " (in the BIT 0,(HL) after it, which shows WZ)" + differences;
}

struct Prefix {
    const char* name;
    std::vector<std::uint8_t> bytes;   // before the opcode; for DDCB and FDCB, the d byte is random
    bool displaced;                    // the opcode comes after a d byte
};

TEST(Z80, EveryOpcodeOfEveryPrefixAsTheReferenceRunsIt)
{
    const std::vector<Prefix> prefixes = {
        {"", {}, false},           {"CB", {0xCB}, false},      {"ED", {0xED}, false},      {"DD", {0xDD}, false},
        {"FD", {0xFD}, false},     {"DDCB", {0xDD, 0xCB}, true}, {"FDCB", {0xFD, 0xCB}, true},
    };
    Pair pair;
    std::mt19937 random(2027);
    constexpr int states_per_opcode = 64;
    int failures = 0;
    for (const Prefix& prefix : prefixes)
        for (unsigned op = 0; op < 256; ++op) {
            // A DD or FD before another prefix is an instruction alone: its
            // own case below.
            // own case below; the opcodes DD and FD unprefixed are the DD
            // and FD tables.
            const bool index_prefix = prefix.bytes.size() == 1 && (prefix.bytes[0] == 0xDD || prefix.bytes[0] == 0xFD);
            if ((index_prefix && (op == 0xDD || op == 0xFD || op == 0xED)) ||
                (prefix.bytes.empty() && (op == 0xDD || op == 0xFD)))
                continue;
            for (int n = 0; n < states_per_opcode && failures < 20; ++n) {
                const auto pc = static_cast<std::uint16_t>(0x8000 + (random() & 0x3FFF));
                random_start(pair, random, pc, static_cast<std::uint8_t>(random() % 3), (random() & 1) != 0);
                std::uint16_t at = pc;
                for (const std::uint8_t byte : prefix.bytes)
                    pair.ours.memory[at++] = byte;
                if (prefix.displaced)
                    ++at;
                pair.ours.memory[at] = static_cast<std::uint8_t>(op);
                for (std::uint16_t i = pc; i <= at; ++i)
                    pair.reference.memory[i] = pair.ours.memory[i];
                const std::string state = registers_of(pair.ours.cpu);
                std::string differences = compare(pair, ours_step, reference_step);
                // IN B,(C) sets WZ to BC+1 with BC as the instruction found it
                // (the port on the bus); the reference takes B as it left it:
                // WZ's own test below. (ED unprefixed may be followed by 40.)
                const bool in_b = (prefix.bytes == std::vector<std::uint8_t>{0xED} && op == 0x40) ||
                                  (prefix.bytes.empty() && op == 0xED);
                if (differences.empty() && !in_b)
                    differences = compare_wz(pair);
                if (!differences.empty()) {
                    ++failures;
                    ADD_FAILURE() << prefix.name << " " << std::hex << op << " from " << state << ":" << differences;
                }
            }
        }
}

TEST(Z80, APrefixBeforeAnotherRunsAloneAndTheSequenceEndsAsTheReferences)
{
    Pair pair;
    std::mt19937 random(35);
    for (const std::array<std::uint8_t, 3> bytes : {std::array<std::uint8_t, 3>{0xDD, 0xDD, 0x21},
                                                    {0xDD, 0xFD, 0x23}, {0xFD, 0xDD, 0xE5}, {0xDD, 0xED, 0x44},
                                                    {0xFD, 0xED, 0xB0}}) {
        random_start(pair, random, 0x9000, 1, false);
        std::copy(bytes.begin(), bytes.end(), pair.ours.memory.begin() + 0x9000);
        std::copy(bytes.begin(), bytes.end(), pair.reference.memory.begin() + 0x9000);
        // Ours runs the lone prefix, then the rest; the reference steps
        // through both at once: compare where both are whole.
        auto ours_two = [](z80::Cpu& cpu) { return z80::step(cpu) + z80::step(cpu); };
        const std::string differences = compare(pair, ours_two, reference_step);
        EXPECT_EQ(differences, "") << std::hex << +bytes[0] << " " << +bytes[1] << " " << +bytes[2];
    }
}

TEST(Z80, InterruptsInEachModeAndOutOfHaltAsTheReferenceTakesThem)
{
    Pair pair;
    std::mt19937 random(50);
    for (std::uint8_t im = 0; im <= 2; ++im)
        for (int n = 0; n < 200; ++n) {
            // Mode 0 is given an RST, as the Spectrum's bus holds 0xFF.
            const auto data = static_cast<std::uint8_t>(im == 0 ? 0xC7 | (random() & 0x38) : random());
            pair.reference.bus = data;
            random_start(pair, random, static_cast<std::uint16_t>(0x8000 + (random() & 0x3FFF)), im, true);
            const std::uint16_t pc = pair.ours.cpu.pc;
            // Half the cases are in a HALT, half straight after an EI (not
            // taken yet), the rest after a NOP.
            const auto kind = static_cast<unsigned>(random() % 3);
            const std::uint8_t op = kind == 0 ? 0x76 : kind == 1 ? 0xFB : 0x00;
            pair.ours.memory[pc] = op;
            pair.reference.memory[pc] = op;
            std::string differences = compare(pair, ours_step, reference_step);
            if (kind == 0)
                differences += compare(pair, ours_step, reference_step);   // halted a while
            differences += compare(
                pair, [data](z80::Cpu& cpu) { return z80::interrupt(cpu, data); },
                [](Z80EX_CONTEXT* cpu) { return static_cast<unsigned>(z80ex_int(cpu)); });
            if (differences.empty())
                differences = compare_wz(pair);
            EXPECT_EQ(differences, "") << "IM " << +im << " after opcode " << std::hex << +op << " data " << +data;
        }
}

TEST(Z80, TheNonMaskableInterruptAsTheReferenceTakesIt)
{
    Pair pair;
    std::mt19937 random(66);
    for (int n = 0; n < 100; ++n) {
        random_start(pair, random, 0xA000, static_cast<std::uint8_t>(random() % 3), (random() & 1) != 0);
        const std::uint8_t op = (n & 1) != 0 ? 0x76 : 0x00;
        pair.ours.memory[0xA000] = op;
        pair.reference.memory[0xA000] = op;
        std::string differences = compare(pair, ours_step, reference_step);
        differences += compare(pair, z80::nmi, [](Z80EX_CONTEXT* cpu) { return static_cast<unsigned>(z80ex_nmi(cpu)); });
        EXPECT_EQ(differences, "") << "after opcode " << std::hex << +op;
    }
}

}  // namespace

namespace {

std::uint8_t zero_port(void*, std::uint16_t) { return 0; }

// Where the reference is not followed: IN B,(C) sets WZ to BC+1 with BC as
// the instruction found it (the address it put on the bus), as MEMPTR's
// description has it. Bits 3 and 5 of BIT 0,(HL) after it are WZ's 11 and
// 13: set from B = 0x28 before, clear from B = 0 after.
TEST(Z80, InBTakesWzFromTheBcItReadThrough)
{
    Memory memory{};
    z80::Cpu cpu;
    cpu.bus.memory = memory.data();
    cpu.bus.in = zero_port;
    const std::array<std::uint8_t, 4> program{0xED, 0x40, 0xCB, 0x46};   // IN B,(C); BIT 0,(HL)
    std::copy(program.begin(), program.end(), memory.begin());
    cpu.b = 0x28, cpu.c = 0x00;
    z80::step(cpu);
    ASSERT_EQ(cpu.b, 0);
    EXPECT_EQ(cpu.wz, 0x2801);
    z80::step(cpu);
    EXPECT_EQ(cpu.f & (z80::flag_x | z80::flag_y), z80::flag_x | z80::flag_y);
}

}  // namespace
