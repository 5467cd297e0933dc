// The Z80 (z80.h). An opcode is decoded by its fields, as the processor's
// own decoder splits it: x (bits 7-6), y (bits 5-3), z (bits 2-0), and y
// as p (bits 5-4) and q (bit 3). Registers are numbered as the opcodes
// number them: B C D E H L (HL) A for 8 bits; BC DE HL SP (AF for PUSH and
// POP) for 16. A DD or FD prefix puts IX or IY in place of HL, their
// halves in place of H and L, and (IX+d) in place of (HL) (then H and L
// stay themselves). T-states are counted bus cycle by bus cycle: an
// opcode fetch is 4, a memory read or write 3, a port cycle 4, and the
// cycles an instruction spends inside the processor are added where it
// spends them.
#include "z80/z80.h"

#include <bit>
#include <utility>

namespace z80 {
namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;

// Which register stands for HL: HL itself, IX (DD) or IY (FD).
enum Index : u8 { use_hl, use_ix, use_iy };

u16 pair(u8 high, u8 low) { return static_cast<u16>(high << 8 | low); }
u8 high_of(u16 v) { return static_cast<u8>(v >> 8); }
u8 low_of(u16 v) { return static_cast<u8>(v); }

// Sign, zero and bits 5 and 3 of a result; with its parity.
u8 sz53(u8 v) { return static_cast<u8>((v & (flag_s | flag_y | flag_x)) | (v == 0 ? flag_z : 0)); }
u8 parity(unsigned v) { return (std::popcount(v & 0xFFu) & 1) == 0 ? flag_pv : 0; }
u8 sz53p(u8 v) { return static_cast<u8>(sz53(v) | parity(v)); }

// ---- The bus ----------------------------------------------------------------

u8 fetch_opcode(Cpu& cpu)   // an M1 cycle: R counts
{
    cpu.t += 4;
    cpu.r = static_cast<u8>((cpu.r & 0x80) | ((cpu.r + 1) & 0x7F));
    return cpu.bus.memory[cpu.pc++];
}

u8 read(Cpu& cpu, u16 address)
{
    cpu.t += 3;
    return cpu.bus.memory[address];
}

void write(Cpu& cpu, u16 address, u8 value)
{
    cpu.t += 3;
    if (address < cpu.bus.read_only_end)
        return;
    if (address < cpu.bus.watched_end && cpu.bus.on_write)
        cpu.bus.on_write(cpu.bus.user, address, value, cpu.instruction);
    cpu.bus.memory[address] = value;
}

u8 immediate(Cpu& cpu) { return read(cpu, cpu.pc++); }

u16 immediate16(Cpu& cpu)
{
    const u8 low = immediate(cpu);
    return pair(immediate(cpu), low);
}

u16 read16(Cpu& cpu, u16 address)
{
    const u8 low = read(cpu, address);
    return pair(read(cpu, static_cast<u16>(address + 1)), low);
}

void write16(Cpu& cpu, u16 address, u16 value)
{
    write(cpu, address, low_of(value));
    write(cpu, static_cast<u16>(address + 1), high_of(value));
}

u8 port_in(Cpu& cpu, u16 port)
{
    const u8 v = cpu.bus.in ? cpu.bus.in(cpu.bus.user, port) : 0xFF;
    cpu.t += 4;
    return v;
}

void port_out(Cpu& cpu, u16 port, u8 value)
{
    if (cpu.bus.out)
        cpu.bus.out(cpu.bus.user, port, value);
    cpu.t += 4;
}

void push(Cpu& cpu, u16 value)
{
    write(cpu, --cpu.sp, high_of(value));
    write(cpu, --cpu.sp, low_of(value));
}

u16 pop(Cpu& cpu)
{
    const u8 low = read(cpu, cpu.sp++);
    return pair(read(cpu, cpu.sp++), low);
}

// ---- Registers by number ----------------------------------------------------

u16 hl_of(const Cpu& cpu, Index index) { return index == use_ix ? cpu.ix : index == use_iy ? cpu.iy : pair(cpu.h, cpu.l); }

void set_hl(Cpu& cpu, Index index, u16 v)
{
    if (index == use_ix)
        cpu.ix = v;
    else if (index == use_iy)
        cpu.iy = v;
    else {
        cpu.h = high_of(v);
        cpu.l = low_of(v);
    }
}

// Register n (not 6, which is memory) of B C D E H L - A.
u8 get8(const Cpu& cpu, unsigned n, Index index)
{
    switch (n) {
    case 0: return cpu.b;
    case 1: return cpu.c;
    case 2: return cpu.d;
    case 3: return cpu.e;
    case 4: return high_of(hl_of(cpu, index));
    case 5: return low_of(hl_of(cpu, index));
    default: return cpu.a;
    }
}

void set8(Cpu& cpu, unsigned n, Index index, u8 v)
{
    switch (n) {
    case 0: cpu.b = v; break;
    case 1: cpu.c = v; break;
    case 2: cpu.d = v; break;
    case 3: cpu.e = v; break;
    case 4: set_hl(cpu, index, pair(v, low_of(hl_of(cpu, index)))); break;
    case 5: set_hl(cpu, index, pair(high_of(hl_of(cpu, index)), v)); break;
    default: cpu.a = v; break;
    }
}

// Pair p of BC DE HL SP.
u16 get16(const Cpu& cpu, unsigned p, Index index)
{
    switch (p) {
    case 0: return pair(cpu.b, cpu.c);
    case 1: return pair(cpu.d, cpu.e);
    case 2: return hl_of(cpu, index);
    default: return cpu.sp;
    }
}

void set16(Cpu& cpu, unsigned p, Index index, u16 v)
{
    switch (p) {
    case 0: cpu.b = high_of(v); cpu.c = low_of(v); break;
    case 1: cpu.d = high_of(v); cpu.e = low_of(v); break;
    case 2: set_hl(cpu, index, v); break;
    default: cpu.sp = v; break;
    }
}

// Condition y of NZ Z NC C PO PE P M.
bool condition(const Cpu& cpu, unsigned y)
{
    static constexpr u8 flag_of[4] = {flag_z, flag_c, flag_pv, flag_s};
    const bool set = (cpu.f & flag_of[y >> 1]) != 0;
    return (y & 1) != 0 ? set : !set;
}

// The address of (HL), or of (IX+d) with d fetched (and WZ set to it);
// `extra` is what the processor spends adding d in this instruction.
u16 memory_operand(Cpu& cpu, Index index, unsigned extra)
{
    if (index == use_hl)
        return pair(cpu.h, cpu.l);
    const auto d = static_cast<std::int8_t>(immediate(cpu));
    cpu.t += extra;
    cpu.wz = static_cast<u16>(hl_of(cpu, index) + d);
    return cpu.wz;
}

// ---- Arithmetic and logic ---------------------------------------------------

void add8(Cpu& cpu, u8 v, unsigned carry)
{
    const unsigned r = cpu.a + v + carry;
    const auto r8 = static_cast<u8>(r);
    cpu.f = static_cast<u8>(sz53(r8) | ((cpu.a ^ v ^ r) & flag_h) | (((cpu.a ^ ~v) & (cpu.a ^ r) & 0x80) ? flag_pv : 0) |
                            (r > 0xFF ? flag_c : 0));
    cpu.a = r8;
}

// A - v - carry; stored unless a compare, which takes bits 3 and 5 from v.
void sub8(Cpu& cpu, u8 v, unsigned carry, bool compare)
{
    const unsigned r = cpu.a - v - carry;
    const auto r8 = static_cast<u8>(r);
    u8 f = static_cast<u8>(flag_n | ((cpu.a ^ v ^ r) & flag_h) | (((cpu.a ^ v) & (cpu.a ^ r) & 0x80) ? flag_pv : 0) |
                           (r > 0xFF ? flag_c : 0) | (r8 & flag_s) | (r8 == 0 ? flag_z : 0));
    f = static_cast<u8>(f | ((compare ? v : r8) & (flag_x | flag_y)));
    cpu.f = f;
    if (!compare)
        cpu.a = r8;
}

// ALU operation y of ADD ADC SUB SBC AND XOR OR CP.
void alu(Cpu& cpu, unsigned y, u8 v)
{
    const unsigned carry = cpu.f & flag_c;
    switch (y) {
    case 0: add8(cpu, v, 0); break;
    case 1: add8(cpu, v, carry); break;
    case 2: sub8(cpu, v, 0, false); break;
    case 3: sub8(cpu, v, carry, false); break;
    case 4: cpu.a &= v; cpu.f = static_cast<u8>(sz53p(cpu.a) | flag_h); break;
    case 5: cpu.a ^= v; cpu.f = sz53p(cpu.a); break;
    case 6: cpu.a |= v; cpu.f = sz53p(cpu.a); break;
    default: sub8(cpu, v, 0, true); break;
    }
}

u8 inc8(Cpu& cpu, u8 v)
{
    const auto r = static_cast<u8>(v + 1);
    cpu.f = static_cast<u8>((cpu.f & flag_c) | sz53(r) | ((v & 0x0F) == 0x0F ? flag_h : 0) | (v == 0x7F ? flag_pv : 0));
    return r;
}

u8 dec8(Cpu& cpu, u8 v)
{
    const auto r = static_cast<u8>(v - 1);
    cpu.f = static_cast<u8>((cpu.f & flag_c) | flag_n | sz53(r) | ((v & 0x0F) == 0 ? flag_h : 0) | (v == 0x80 ? flag_pv : 0));
    return r;
}

// ADD HL,rr (7 T-states inside): S, Z and P/V kept.
u16 add16(Cpu& cpu, u16 a, u16 v)
{
    const unsigned r = a + v;
    cpu.wz = static_cast<u16>(a + 1);
    cpu.f = static_cast<u8>((cpu.f & (flag_s | flag_z | flag_pv)) | ((r >> 8) & (flag_x | flag_y)) |
                            (((a ^ v ^ r) >> 8) & flag_h) | (r > 0xFFFF ? flag_c : 0));
    cpu.t += 7;
    return static_cast<u16>(r);
}

// ADC HL,rr and SBC HL,rr.
void adc16(Cpu& cpu, u16 v, bool subtract)
{
    const u16 a = pair(cpu.h, cpu.l);
    const unsigned carry = cpu.f & flag_c;
    const unsigned r = subtract ? a - v - carry : a + v + carry;
    const auto r16 = static_cast<u16>(r);
    const unsigned overflow = subtract ? (a ^ v) & (a ^ r) & 0x8000 : (a ^ ~v) & (a ^ r) & 0x8000;
    cpu.wz = static_cast<u16>(a + 1);
    cpu.f = static_cast<u8>((high_of(r16) & (flag_s | flag_y | flag_x)) | (r16 == 0 ? flag_z : 0) |
                            (((a ^ v ^ r) >> 8) & flag_h) | (overflow ? flag_pv : 0) | (subtract ? flag_n : 0) |
                            (r > 0xFFFF ? flag_c : 0));
    cpu.h = high_of(r16);
    cpu.l = low_of(r16);
    cpu.t += 7;
}

// Rotation or shift y of RLC RRC RL RR SLA SRA SLL SRL, with its flags.
u8 rotate(Cpu& cpu, unsigned y, u8 value)
{
    const unsigned v = value, c = cpu.f & flag_c;
    unsigned r = 0, carry = 0;
    switch (y) {
    case 0: carry = v >> 7; r = (v << 1) | carry; break;
    case 1: carry = v & 1; r = (v >> 1) | (carry << 7); break;
    case 2: carry = v >> 7; r = (v << 1) | c; break;
    case 3: carry = v & 1; r = (v >> 1) | (c << 7); break;
    case 4: carry = v >> 7; r = v << 1; break;
    case 5: carry = v & 1; r = (v >> 1) | (v & 0x80); break;
    case 6: carry = v >> 7; r = (v << 1) | 1; break;
    default: carry = v & 1; r = v >> 1; break;
    }
    const auto r8 = static_cast<u8>(r);
    cpu.f = static_cast<u8>(sz53p(r8) | carry);
    return r8;
}

// BIT n,v: bits 3 and 5 from `xy` (the register, or WZ's high byte).
void bit(Cpu& cpu, unsigned n, u8 v, u8 xy)
{
    const bool set = (v >> n & 1) != 0;
    cpu.f = static_cast<u8>((cpu.f & flag_c) | flag_h | (xy & (flag_x | flag_y)) | (set ? 0 : flag_z | flag_pv) |
                            (set && n == 7 ? flag_s : 0));
}

void daa(Cpu& cpu)
{
    const u8 a = cpu.a, low = a & 0x0F;
    u8 diff = 0, carry = cpu.f & flag_c;
    if ((cpu.f & flag_h) != 0 || low > 9)
        diff = 0x06;
    if (carry != 0 || a > 0x99) {
        diff = static_cast<u8>(diff | 0x60);
        carry = flag_c;
    }
    const bool subtract = (cpu.f & flag_n) != 0;
    cpu.a = static_cast<u8>(subtract ? a - diff : a + diff);
    const bool half = subtract ? (cpu.f & flag_h) != 0 && low < 6 : low > 9;
    cpu.f = static_cast<u8>(sz53p(cpu.a) | (cpu.f & flag_n) | carry | (half ? flag_h : 0));
}

// RLCA RRCA RLA RRA DAA CPL SCF CCF (y of x=0, z=7).
void accumulator_op(Cpu& cpu, unsigned y)
{
    const u8 kept = cpu.f & (flag_s | flag_z | flag_pv), carry = cpu.f & flag_c;
    const u8 a = cpu.a;
    switch (y) {
    case 0: cpu.a = static_cast<u8>(a << 1 | a >> 7); break;
    case 1: cpu.a = static_cast<u8>(a >> 1 | a << 7); break;
    case 2: cpu.a = static_cast<u8>(a << 1 | carry); break;
    case 3: cpu.a = static_cast<u8>(a >> 1 | carry << 7); break;
    case 4: daa(cpu); return;
    case 5:
        cpu.a = static_cast<u8>(~a);
        cpu.f = static_cast<u8>(kept | carry | flag_h | flag_n | (cpu.a & (flag_x | flag_y)));
        return;
    case 6: cpu.f = static_cast<u8>(kept | (a & (flag_x | flag_y)) | flag_c); return;
    default: cpu.f = static_cast<u8>(kept | (a & (flag_x | flag_y)) | (carry != 0 ? flag_h : flag_c)); return;
    }
    // The rotations: the bit shifted out into the carry.
    cpu.f = static_cast<u8>(kept | (cpu.a & (flag_x | flag_y)) | ((y & 1) == 0 ? a >> 7 : a & 1));
}

// ---- The prefixes -------------------------------------------------------------

// CB op on register z or memory (hl_address); DDCB and FDCB put the result
// in register z as well as memory unless z is 6 (undocumented).
void cb_op(Cpu& cpu, u8 op, bool indexed, u16 address)
{
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    const bool memory = indexed || z == 6;
    u8 v = 0;
    if (memory) {
        v = read(cpu, address);
        cpu.t += 1;
    } else
        v = get8(cpu, z, use_hl);
    if (x == 1) {
        bit(cpu, y, v, memory ? high_of(cpu.wz) : v);
        return;
    }
    if (x == 0)
        v = rotate(cpu, y, v);
    else if (x == 2)
        v = static_cast<u8>(v & ~(1u << y));
    else
        v = static_cast<u8>(v | (1u << y));
    if (memory)
        write(cpu, address, v);
    if (!memory || (indexed && z != 6))
        set8(cpu, z, use_hl, v);
}

// The flags of INI, IND, OUTI, OUTD: `k` is the byte moved plus C+1, C-1
// or L, as each instruction's own rule says.
void block_io_flags(Cpu& cpu, u8 value, unsigned k)
{
    cpu.f = static_cast<u8>(sz53(cpu.b) | ((value & 0x80) != 0 ? flag_n : 0) | (k > 0xFF ? flag_h | flag_c : 0) |
                            parity((k & 7) ^ cpu.b));
}

// LDI LDD LDIR LDDR, CPI ..., INI ..., OUTI ... (y 4 to 7, z 0 to 3).
void block(Cpu& cpu, unsigned y, unsigned z)
{
    const bool down = (y & 1) != 0, repeat = y >= 6;
    const int step = down ? -1 : 1;
    u16 hl = pair(cpu.h, cpu.l);
    u16 bc = pair(cpu.b, cpu.c);
    bool again = false;
    switch (z) {
    case 0: {   // LD
        u16 de = pair(cpu.d, cpu.e);
        const u8 v = read(cpu, hl);
        write(cpu, de, v);
        cpu.t += 2;
        hl = static_cast<u16>(hl + step);
        de = static_cast<u16>(de + step);
        --bc;
        const unsigned n = v + cpu.a;
        cpu.f = static_cast<u8>((cpu.f & (flag_s | flag_z | flag_c)) | (bc != 0 ? flag_pv : 0) | (n & flag_x) | ((n << 4) & flag_y));
        cpu.d = high_of(de);
        cpu.e = low_of(de);
        again = bc != 0;
        break;
    }
    case 1: {   // CP
        const u8 v = read(cpu, hl);
        cpu.t += 5;
        const auto r = static_cast<u8>(cpu.a - v);
        const u8 half = (cpu.a ^ v ^ r) & flag_h;
        const auto n = static_cast<unsigned>(r - (half != 0 ? 1 : 0));
        hl = static_cast<u16>(hl + step);
        --bc;
        cpu.wz = static_cast<u16>(cpu.wz + step);
        cpu.f = static_cast<u8>((cpu.f & flag_c) | flag_n | (r & flag_s) | (r == 0 ? flag_z : 0) | half | (bc != 0 ? flag_pv : 0) |
                                (n & flag_x) | ((n << 4) & flag_y));
        again = bc != 0 && r != 0;
        break;
    }
    case 2: {   // IN
        cpu.t += 1;
        const u8 v = port_in(cpu, bc);
        cpu.wz = static_cast<u16>(bc + step);
        write(cpu, hl, v);
        cpu.b = static_cast<u8>(cpu.b - 1);
        bc = pair(cpu.b, cpu.c);
        hl = static_cast<u16>(hl + step);
        block_io_flags(cpu, v, v + static_cast<u8>(cpu.c + step));
        again = cpu.b != 0;
        break;
    }
    default: {   // OUT
        cpu.t += 1;
        const u8 v = read(cpu, hl);
        cpu.b = static_cast<u8>(cpu.b - 1);
        bc = pair(cpu.b, cpu.c);
        port_out(cpu, bc, v);
        cpu.wz = static_cast<u16>(bc + step);
        hl = static_cast<u16>(hl + step);
        block_io_flags(cpu, v, v + low_of(hl));
        again = cpu.b != 0;
        break;
    }
    }
    cpu.h = high_of(hl);
    cpu.l = low_of(hl);
    cpu.b = high_of(bc);
    cpu.c = low_of(bc);
    if (repeat && again) {   // run again: WZ is the instruction's address + 1 (LD and CP; I/O keep theirs)
        cpu.pc = static_cast<u16>(cpu.pc - 2);
        if (z <= 1)
            cpu.wz = static_cast<u16>(cpu.pc + 1);
        cpu.t += 5;
    }
}

void ed_op(Cpu& cpu, u8 op)
{
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    if (x == 2 && y >= 4 && z <= 3) {
        block(cpu, y, z);
        return;
    }
    if (x != 1)
        return;   // an 8 T-state no-operation
    const u16 bc = pair(cpu.b, cpu.c);
    switch (z) {
    case 0: {   // IN r,(C); IN (C) sets the flags alone
        const u8 v = port_in(cpu, bc);
        cpu.wz = static_cast<u16>(bc + 1);
        cpu.f = static_cast<u8>((cpu.f & flag_c) | sz53p(v));
        if (y != 6)
            set8(cpu, y, use_hl, v);
        break;
    }
    case 1:   // OUT (C),r; OUT (C),0
        port_out(cpu, bc, y == 6 ? 0 : get8(cpu, y, use_hl));
        cpu.wz = static_cast<u16>(bc + 1);
        break;
    case 2: adc16(cpu, get16(cpu, p, use_hl), q == 0); break;
    case 3: {
        const u16 address = immediate16(cpu);
        if (q == 0)
            write16(cpu, address, get16(cpu, p, use_hl));
        else
            set16(cpu, p, use_hl, read16(cpu, address));
        cpu.wz = static_cast<u16>(address + 1);
        break;
    }
    case 4: {   // NEG
        const u8 v = cpu.a;
        cpu.a = 0;
        sub8(cpu, v, 0, false);
        break;
    }
    case 5:   // RETN, RETI
        cpu.iff1 = cpu.iff2;
        cpu.pc = pop(cpu);
        cpu.wz = cpu.pc;
        break;
    case 6: {
        static constexpr u8 mode_of[4] = {0, 0, 1, 2};
        cpu.im = mode_of[y & 3];
        break;
    }
    default:
        switch (y) {
        case 0: cpu.t += 1; cpu.i = cpu.a; break;
        case 1: cpu.t += 1; cpu.r = cpu.a; break;
        case 2:
        case 3:
            cpu.t += 1;
            cpu.a = y == 2 ? cpu.i : cpu.r;
            cpu.f = static_cast<u8>((cpu.f & flag_c) | sz53(cpu.a) | (cpu.iff2 ? flag_pv : 0));
            break;
        case 4:
        case 5: {   // RRD, RLD
            const u16 hl = pair(cpu.h, cpu.l);
            const u8 v = read(cpu, hl);
            cpu.t += 4;
            u8 m = 0;
            if (y == 4) {
                m = static_cast<u8>((cpu.a << 4) | (v >> 4));
                cpu.a = static_cast<u8>((cpu.a & 0xF0) | (v & 0x0F));
            } else {
                m = static_cast<u8>((v << 4) | (cpu.a & 0x0F));
                cpu.a = static_cast<u8>((cpu.a & 0xF0) | (v >> 4));
            }
            write(cpu, hl, m);
            cpu.wz = static_cast<u16>(hl + 1);
            cpu.f = static_cast<u8>((cpu.f & flag_c) | sz53p(cpu.a));
            break;
        }
        default: break;   // no-operations
        }
        break;
    }
}

// One opcode of the main set, HL standing for `index`.
void main_op(Cpu& cpu, u8 op, Index index)
{
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    switch (x) {
    case 0:
        switch (z) {
        case 0:
            if (y == 1) {
                std::swap(cpu.a, cpu.a2);
                std::swap(cpu.f, cpu.f2);
            } else if (y >= 2) {   // DJNZ, JR, JR cc
                if (y == 2)
                    cpu.t += 1;
                const auto d = static_cast<std::int8_t>(immediate(cpu));
                bool jump = y == 3;
                if (y == 2)
                    jump = --cpu.b != 0;
                else if (y >= 4)
                    jump = condition(cpu, y - 4);
                if (jump) {
                    cpu.pc = static_cast<u16>(cpu.pc + d);
                    cpu.wz = cpu.pc;
                    cpu.t += 5;
                }
            }
            break;
        case 1:
            if (q == 0)
                set16(cpu, p, index, immediate16(cpu));
            else
                set_hl(cpu, index, add16(cpu, hl_of(cpu, index), get16(cpu, p, index)));
            break;
        case 2: {
            // (BC), (DE), then (nn) for HL and for A.
            const u16 address = p == 0 ? pair(cpu.b, cpu.c) : p == 1 ? pair(cpu.d, cpu.e) : immediate16(cpu);
            if (p == 2) {
                if (q == 0)
                    write16(cpu, address, hl_of(cpu, index));
                else
                    set_hl(cpu, index, read16(cpu, address));
                cpu.wz = static_cast<u16>(address + 1);
            } else if (q == 0) {
                write(cpu, address, cpu.a);
                cpu.wz = pair(cpu.a, static_cast<u8>(address + 1));
            } else {
                cpu.a = read(cpu, address);
                cpu.wz = static_cast<u16>(address + 1);
            }
            break;
        }
        case 3:
            cpu.t += 2;
            set16(cpu, p, index, static_cast<u16>(get16(cpu, p, index) + (q == 0 ? 1 : -1)));
            break;
        case 4:
        case 5:
            if (y == 6) {
                const u16 address = memory_operand(cpu, index, 5);
                const u8 v = read(cpu, address);
                cpu.t += 1;
                write(cpu, address, z == 4 ? inc8(cpu, v) : dec8(cpu, v));
            } else {
                const u8 v = get8(cpu, y, index);
                set8(cpu, y, index, z == 4 ? inc8(cpu, v) : dec8(cpu, v));
            }
            break;
        case 6:
            if (y == 6) {
                const u16 address = memory_operand(cpu, index, 0);
                const u8 v = immediate(cpu);
                if (index != use_hl)
                    cpu.t += 2;
                write(cpu, address, v);
            } else
                set8(cpu, y, index, immediate(cpu));
            break;
        default: accumulator_op(cpu, y); break;
        }
        break;
    case 1:
        if (y == 6 && z == 6) {   // HALT: run again until an interrupt
            cpu.halted = true;
            --cpu.pc;
        } else if (z == 6)
            set8(cpu, y, use_hl, read(cpu, memory_operand(cpu, index, 5)));
        else if (y == 6)
            write(cpu, memory_operand(cpu, index, 5), get8(cpu, z, use_hl));
        else
            set8(cpu, y, index, get8(cpu, z, index));
        break;
    case 2:
        alu(cpu, y, z == 6 ? read(cpu, memory_operand(cpu, index, 5)) : get8(cpu, z, index));
        break;
    default:
        switch (z) {
        case 0:
            cpu.t += 1;
            if (condition(cpu, y)) {
                cpu.pc = pop(cpu);
                cpu.wz = cpu.pc;
            }
            break;
        case 1:
            if (q == 0) {
                const u16 v = pop(cpu);
                if (p == 3) {
                    cpu.a = high_of(v);
                    cpu.f = low_of(v);
                } else
                    set16(cpu, p, index, v);
            } else if (p == 0) {
                cpu.pc = pop(cpu);
                cpu.wz = cpu.pc;
            } else if (p == 1) {
                std::swap(cpu.b, cpu.b2);
                std::swap(cpu.c, cpu.c2);
                std::swap(cpu.d, cpu.d2);
                std::swap(cpu.e, cpu.e2);
                std::swap(cpu.h, cpu.h2);
                std::swap(cpu.l, cpu.l2);
            } else if (p == 2)
                cpu.pc = hl_of(cpu, index);
            else {
                cpu.t += 2;
                cpu.sp = hl_of(cpu, index);
            }
            break;
        case 2: {
            const u16 address = immediate16(cpu);
            cpu.wz = address;
            if (condition(cpu, y))
                cpu.pc = address;
            break;
        }
        case 3:
            switch (y) {
            case 0: cpu.pc = immediate16(cpu); cpu.wz = cpu.pc; break;
            case 2: {   // OUT (n),A
                const u8 n = immediate(cpu);
                port_out(cpu, pair(cpu.a, n), cpu.a);
                cpu.wz = pair(cpu.a, static_cast<u8>(n + 1));
                break;
            }
            case 3: {   // IN A,(n)
                const u16 port = pair(cpu.a, immediate(cpu));
                cpu.a = port_in(cpu, port);
                cpu.wz = static_cast<u16>(port + 1);
                break;
            }
            case 4: {   // EX (SP),HL
                const u16 v = read16(cpu, cpu.sp);
                cpu.t += 1;
                const u16 hl = hl_of(cpu, index);
                write(cpu, static_cast<u16>(cpu.sp + 1), high_of(hl));
                write(cpu, cpu.sp, low_of(hl));
                cpu.t += 2;
                set_hl(cpu, index, v);
                cpu.wz = v;
                break;
            }
            case 5: std::swap(cpu.d, cpu.h); std::swap(cpu.e, cpu.l); break;
            case 6: cpu.iff1 = cpu.iff2 = false; break;
            case 7: cpu.iff1 = cpu.iff2 = true; cpu.after_ei = true; break;
            default: break;   // CB: taken by step()
            }
            break;
        case 4: {
            const u16 address = immediate16(cpu);
            cpu.wz = address;
            if (condition(cpu, y)) {
                cpu.t += 1;
                push(cpu, cpu.pc);
                cpu.pc = address;
            }
            break;
        }
        case 5:
            if (q == 0) {
                cpu.t += 1;
                push(cpu, p == 3 ? pair(cpu.a, cpu.f) : get16(cpu, p, index));
            } else if (p == 0) {   // CALL nn (DD, ED, FD: taken by step())
                const u16 address = immediate16(cpu);
                cpu.t += 1;
                push(cpu, cpu.pc);
                cpu.pc = cpu.wz = address;
            }
            break;
        case 6: alu(cpu, y, immediate(cpu)); break;
        default:
            cpu.t += 1;
            push(cpu, cpu.pc);
            cpu.pc = cpu.wz = static_cast<u16>(y * 8);
            break;
        }
        break;
    }
}

bool is_prefix(u8 op) { return op == 0xDD || op == 0xFD || op == 0xED; }

}  // namespace

unsigned step(Cpu& cpu)
{
    const std::uint64_t start = cpu.t;
    cpu.after_ei = false;
    cpu.instruction = cpu.pc;
    u8 op = fetch_opcode(cpu);
    Index index = use_hl;
    if (op == 0xDD || op == 0xFD) {
        if (is_prefix(cpu.bus.memory[cpu.pc])) {   // a prefix alone: no interrupt before the next
            cpu.after_ei = true;
            return static_cast<unsigned>(cpu.t - start);
        }
        index = op == 0xDD ? use_ix : use_iy;
        op = fetch_opcode(cpu);
        if (op == 0xCB) {   // DDCB d op, FDCB d op: neither byte is an M1 cycle
            const u16 address = memory_operand(cpu, index, 0);
            const u8 cb = immediate(cpu);
            cpu.t += 2;
            cb_op(cpu, cb, true, address);
            return static_cast<unsigned>(cpu.t - start);
        }
    }
    if (op == 0xCB)
        cb_op(cpu, fetch_opcode(cpu), false, pair(cpu.h, cpu.l));
    else if (op == 0xED)
        ed_op(cpu, fetch_opcode(cpu));
    else
        main_op(cpu, op, index);
    return static_cast<unsigned>(cpu.t - start);
}

unsigned interrupt(Cpu& cpu, std::uint8_t data)
{
    if (!cpu.iff1 || cpu.after_ei)
        return 0;
    const std::uint64_t start = cpu.t;
    if (cpu.halted) {
        cpu.halted = false;
        ++cpu.pc;
    }
    cpu.iff1 = cpu.iff2 = false;
    cpu.r = static_cast<u8>((cpu.r & 0x80) | ((cpu.r + 1) & 0x7F));
    cpu.t += 7;
    push(cpu, cpu.pc);
    if (cpu.im == 2)
        cpu.pc = read16(cpu, pair(cpu.i, data));
    else
        cpu.pc = cpu.im == 1 ? 0x38 : static_cast<u16>(data & 0x38);
    cpu.wz = cpu.pc;
    return static_cast<unsigned>(cpu.t - start);
}

unsigned nmi(Cpu& cpu)
{
    const std::uint64_t start = cpu.t;
    if (cpu.halted) {
        cpu.halted = false;
        ++cpu.pc;
    }
    cpu.iff1 = false;
    cpu.r = static_cast<u8>((cpu.r & 0x80) | ((cpu.r + 1) & 0x7F));
    cpu.t += 5;
    push(cpu, cpu.pc);
    cpu.pc = cpu.wz = 0x66;
    return static_cast<unsigned>(cpu.t - start);
}

}  // namespace z80
