// A Z80 processor, to the T-state, as a 48K Spectrum's loader needs it:
// every instruction of the main set and its prefixes (CB, ED, DD, FD, DDCB,
// FDCB), the undocumented ones among them (the halves of IX and IY, SLL,
// the DDCB forms that also copy their result to a register, the ED
// duplicates of NEG, RETN and IM, OUT (C),0), the flags' undocumented bits
// 3 and 5 (X and Y) and the internal register WZ (MEMPTR) where it shows
// in them (BIT n,(HL)), R's seven counting bits, the maskable interrupt in
// modes 0, 1 and 2 and the non-maskable one. Pure: memory is 64 KiB the
// caller owns, ports are two functions the caller gives.
//
// Left out: memory and I/O contention (the caller's machine has none), the
// exact T-state inside an instruction at which each bus cycle happens (a
// port is read or written with `t` counted up to the start of that
// instruction's I/O cycle, which is what a tape loader's timing needs),
// the newer findings on the Q register (bits 3 and 5 of SCF and CCF are
// taken from A alone) and on the flags of interrupted block instructions,
// and in interrupt mode 0 any instruction on the bus but an RST (the byte is
// taken as an RST to its bits 3 to 5, as the Spectrum's 0xFF is RST 38h).
#pragma once

#include <cstdint>

namespace z80 {

// The flag bits of F.
inline constexpr std::uint8_t flag_c = 0x01;   // carry
inline constexpr std::uint8_t flag_n = 0x02;   // add (0) or subtract (1), for DAA
inline constexpr std::uint8_t flag_pv = 0x04;  // parity or overflow
inline constexpr std::uint8_t flag_x = 0x08;   // bit 3, undocumented: a copy of a result's bit 3
inline constexpr std::uint8_t flag_h = 0x10;   // half carry
inline constexpr std::uint8_t flag_y = 0x20;   // bit 5, undocumented: a copy of a result's bit 5
inline constexpr std::uint8_t flag_z = 0x40;   // zero
inline constexpr std::uint8_t flag_s = 0x80;   // sign

// What the processor reaches outside itself: memory and the ports.
struct Bus {
    std::uint8_t* memory = nullptr;   // 65,536 bytes
    // Writes to addresses below this are dropped (a ROM); 0: none.
    std::uint32_t read_only_end = 0;
    // Writes to addresses below this (and not dropped) are also told to
    // on_write, with the address of the instruction that made them.
    std::uint32_t watched_end = 0;
    void* user = nullptr;
    void (*on_write)(void* user, std::uint16_t address, std::uint8_t value, std::uint16_t pc) = nullptr;
    std::uint8_t (*in)(void* user, std::uint16_t port) = nullptr;
    void (*out)(void* user, std::uint16_t port, std::uint8_t value) = nullptr;
};

struct Cpu {
    std::uint8_t a = 0xFF, f = 0xFF, b = 0, c = 0, d = 0, e = 0, h = 0, l = 0;
    std::uint8_t a2 = 0, f2 = 0, b2 = 0, c2 = 0, d2 = 0, e2 = 0, h2 = 0, l2 = 0;   // the second set (EX AF, EXX)
    std::uint16_t ix = 0xFFFF, iy = 0xFFFF, sp = 0xFFFF, pc = 0;
    std::uint16_t wz = 0;            // MEMPTR
    std::uint8_t i = 0, r = 0;       // r: all 8 bits; only the low 7 count
    bool iff1 = false, iff2 = false;
    std::uint8_t im = 0;             // interrupt mode, 0 to 2
    bool halted = false;             // in HALT: pc stays at the HALT until an interrupt
    bool after_ei = false;           // the instruction just run was EI (or a prefix): no interrupt yet
    std::uint64_t t = 0;             // T-states since the start
    std::uint16_t instruction = 0;   // where the instruction being run starts (for on_write)
    Bus bus;
};

// Runs one instruction, its prefixes with it (a DD or FD prefix followed
// by another prefix runs alone, as a 4 T-state instruction of its own).
// Returns the T-states it took, which are also added to cpu.t.
unsigned step(Cpu& cpu);

// A maskable interrupt, `data` being the byte on the data bus (mode 0
// runs it as an RST; mode 2 takes it as the vector's low byte). Taken only
// when IFF1 is set and the last instruction was no EI; returns the T-states
// it took (0 when not taken).
unsigned interrupt(Cpu& cpu, std::uint8_t data);

// The non-maskable interrupt: always taken, 11 T-states.
unsigned nmi(Cpu& cpu);

}  // namespace z80
