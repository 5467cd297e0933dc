// The 48K Spectrum that loads a tape, and the loading screen it shows
// (load.h). A frame at a time: the interrupt, the keys of the frame, the
// tape's stops and starts; between, the processor runs, the tape's level
// read from the pulses at the T-state of each read of port 0xFE.
//
// An edge-waiting loop is fast-forwarded: when the processor comes back to
// the head of a short loop with every register as it was the last time
// but one 8-bit counter (one more or one less) and R, no byte written, no
// edge of the tape since its last read, and every instruction of the loop
// one of a loader's waiting loop's (the counter counted by INC, DEC or
// DJNZ and read by nothing else), the loop is run on by as many turns as
// keep it where it is: short of the tape's next edge, of the frame's end,
// and of the counter reaching 0 or crossing 0x80 (where the flags its INC
// or DEC sets would change). The ROM's own (LD-SAMPLE, after LD-EDGE-1 at
// 0x05E7) is one such loop.
#include <algorithm>
#include <memory>
#include <string_view>

#include "load/load.h"

namespace load {
namespace {

constexpr std::uint16_t screen_start = 0x4000;
constexpr std::uint32_t interrupt_length = 32;    // T-states the frame interrupt is held
constexpr std::uint8_t bus_byte = 0xFF;           // on the data bus during the interrupt
constexpr std::uint16_t e_line = 0x5C59;          // the system variable that points at the line being typed
constexpr unsigned boot_frames = 175;             // the ROM's start, with its memory test (3.5 s)
constexpr unsigned key_frames = 3, gap_frames = 6;   // a key held, then let go (the ROM's 5-frame debounce)
constexpr unsigned wait_key_every = 50;           // frames between presses of ENTER while the tape waits
constexpr unsigned restart_reads = 100;           // reads of port 0xFE in a frame that start a stopped tape
constexpr std::uint64_t after_end = 2 * 50 * std::uint64_t{frame_length};        // run on after the tape's end
constexpr std::uint64_t slack = 60 * 50 * std::uint64_t{frame_length};           // beyond the tape's length
constexpr std::uint64_t longest = 10 * 60 * 50 * std::uint64_t{frame_length};    // and never more than ten minutes
constexpr std::size_t loaded_percent = 85;   // of the bitmap and of the attributes, for a loading screen

enum Mark : std::uint8_t { untouched, printed, loaded };

// The keyboard's half-rows, as port 0xFE reads them, bits 0 to 4: '^' is
// CAPS SHIFT, '$' SYMBOL SHIFT, '\n' ENTER.
constexpr std::string_view half_rows[8] = {"^ZXCV", "ASDFG", "QWERT", "12345", "09876", "POIUY", "\nLKJH", " $MNB"};
using Keys = std::array<std::uint8_t, 8>;   // bit n of half-row r set: that key is down

Keys chord(std::string_view keys)
{
    Keys down{};
    for (const char key : keys)
        for (std::size_t row = 0; row < 8; ++row) {
            const std::size_t bit = half_rows[row].find(key);
            if (bit != std::string_view::npos)
                down[row] = static_cast<std::uint8_t>(down[row] | 1u << bit);
        }
    return down;
}

struct Loop {
    bool valid = false;
    std::uint16_t head = 0;
    std::uint64_t t = 0, writes = 0, reads = 0;
    z80::Cpu cpu;
    std::array<std::uint16_t, 16> body{};   // the instructions of the last turn
    std::size_t length = 0;
    bool overflow = false;
};

struct Machine {
    std::array<std::uint8_t, 65536> memory{};
    z80::Cpu cpu;
    Keys keys{};
    std::vector<Keys> script;   // the keys of each frame from the start
    std::uint64_t frame = 0, next_interrupt = 0;
    std::array<std::uint8_t, screen::memory_size> marks{};
    // The tape.
    const Tape* tape = nullptr;
    bool started = false, playing = false, ended = false;
    std::size_t index = 0;          // the pulse playing (or, stopped, the next)
    std::uint64_t edge = 0;         // when it ends
    std::uint64_t ended_at = 0;
    std::size_t read_index = 0;     // the pulse at the last read of port 0xFE
    std::uint64_t writes = 0, reads = 0, frame_reads = 0;
    unsigned waiting = 0;           // frames the tape has been stopped or ended
    Loop loop;
    bool fast = true;
    Loaded result;
    bool done = false;
};

bool in_data(const Machine& m) { return m.playing && (m.tape->pulses[m.index].flags & pulse_data) != 0; }

void look_at_screen(Machine& m, std::size_t block)
{
    if (m.done)
        return;
    std::size_t bitmap = 0, attributes = 0;
    for (std::size_t i = 0; i < screen::memory_size; ++i)
        if (m.marks[i] == loaded)
            ++(i < screen::bitmap_size ? bitmap : attributes);
    const std::span<const std::uint8_t, screen::memory_size> shown(m.memory.data() + screen_start, screen::memory_size);
    if (bitmap * 100 < loaded_percent * screen::bitmap_size || attributes * 100 < loaded_percent * screen::attributes_size ||
        !is_picture(shown))
        return;
    m.result.found = true;
    std::copy(shown.begin(), shown.end(), m.result.memory.begin());
    m.result.block = block;
    m.done = true;
}

// The tape played up to T-state t.
void advance(Machine& m, std::uint64_t t)
{
    while (m.playing && t >= m.edge) {
        const Pulse& last = m.tape->pulses[m.index];
        ++m.index;
        if (m.index == m.tape->pulses.size()) {
            m.playing = false;
            m.ended = true;
            m.ended_at = m.edge;
            look_at_screen(m, last.block);
            return;
        }
        const Pulse& next = m.tape->pulses[m.index];
        if (next.block != last.block || ((last.flags & pulse_data) != 0 && (next.flags & pulse_data) == 0))
            look_at_screen(m, last.block);   // a block's end, or the end of its data
        if ((last.flags & pulse_stop) != 0) {
            m.playing = false;
            return;
        }
        m.edge += m.tape->pulses[m.index].length;
    }
}

void start_tape(Machine& m)
{
    m.started = m.playing = true;
    m.edge = m.cpu.t + m.tape->pulses[m.index].length;
    m.waiting = 0;
}

std::uint8_t read_port(void* user, std::uint16_t port)
{
    auto& m = *static_cast<Machine*>(user);
    if ((port & 1) != 0)
        return 0xFF;   // no other device
    ++m.reads;
    ++m.frame_reads;
    std::uint8_t v = 0x1F;
    for (unsigned row = 0; row < 8; ++row)
        if ((port >> (8 + row) & 1) == 0)
            v = static_cast<std::uint8_t>(v & ~m.keys[row]);
    v |= 0xA0;
    if (m.tape != nullptr) {
        advance(m, m.cpu.t);
        m.read_index = m.index;
        if (m.playing && m.tape->pulses[m.index].level != 0)
            v |= 0x40;
    }
    return v;
}

void written(void* user, std::uint16_t address, std::uint8_t, std::uint16_t pc)
{
    auto& m = *static_cast<Machine*>(user);
    ++m.writes;
    if (address >= screen_start + screen::memory_size)
        return;
    if (m.tape != nullptr)
        advance(m, m.cpu.t);
    m.marks[address - screen_start] = pc >= screen_start || in_data(m) ? loaded : printed;
}

void attach(Machine& m)
{
    m.cpu.bus.memory = m.memory.data();
    m.cpu.bus.read_only_end = rom_size;
    m.cpu.bus.watched_end = 0x10000;
    m.cpu.bus.user = &m;
    m.cpu.bus.on_write = written;
    m.cpu.bus.in = read_port;
    m.cpu.bus.out = nullptr;
    m.next_interrupt = (m.cpu.t / frame_length + 1) * frame_length;
}

// ---- The loop accelerator ------------------------------------------------

// Which 8-bit register (0-7 as opcodes number them, 6 none) differs between
// two states, by one, all else equal; -1 when not so.
int counter_of(const z80::Cpu& a, const z80::Cpu& b, int& delta)
{
    const std::uint8_t ra[8] = {a.b, a.c, a.d, a.e, a.h, a.l, 0, a.a};
    const std::uint8_t rb[8] = {b.b, b.c, b.d, b.e, b.h, b.l, 0, b.a};
    int counter = -1;
    for (int r = 0; r < 8; ++r)
        if (ra[r] != rb[r]) {
            if (counter >= 0)
                return -1;
            counter = r;
        }
    if (counter < 0)
        return -1;
    const auto step = static_cast<std::uint8_t>(rb[counter] - ra[counter]);
    if (step != 1 && step != 0xFF)
        return -1;
    delta = step == 1 ? 1 : -1;
    const bool same = a.f == b.f && a.a2 == b.a2 && a.f2 == b.f2 && a.b2 == b.b2 && a.c2 == b.c2 && a.d2 == b.d2 &&
                      a.e2 == b.e2 && a.h2 == b.h2 && a.l2 == b.l2 && a.ix == b.ix && a.iy == b.iy && a.sp == b.sp &&
                      a.wz == b.wz && a.i == b.i && a.iff1 == b.iff1 && a.iff2 == b.iff2 && a.im == b.im;
    return same ? counter : -1;
}

// Whether the instruction at `pc` may be in a waiting loop counted by
// register `counter`: it reads the counter only to count it (`counts`).
bool waiting_instruction(const std::uint8_t* memory, std::uint16_t pc, int counter, int& counts)
{
    const std::uint8_t op = memory[pc];
    const int y = op >> 3 & 7, z = op & 7;
    if (counter == 7 && (op == 0x07 || op == 0x0F || op == 0x17 || op == 0x1F || op == 0x2F || op == 0xDB ||
                         (op & 0xC7) == 0xC6 || op >> 6 == 2))
        return false;   // these read A: not when A is the counter
    if (op == 0x00 || op == 0x07 || op == 0x0F || op == 0x17 || op == 0x1F || op == 0x2F || op == 0x37 || op == 0x3F)
        return true;   // NOP, the rotations of A, CPL, SCF, CCF
    if (op >> 6 == 0 && (z == 4 || z == 5)) {   // INC r, DEC r: the counter's alone
        counts += y == counter ? 1 : 2;
        return y == counter;
    }
    if (op == 0x10) {   // DJNZ counts B
        counts += counter == 0 ? 1 : 2;
        return counter == 0;
    }
    if (op >> 6 == 0 && z == 6)   // LD r,n
        return y != counter && y != 6;
    if (op >> 6 == 1)   // LD r,r'
        return op != 0x76 && y != 6 && z != 6 && y != counter && z != counter;
    if (op >> 6 == 2)   // ALU A,r
        return z != 6 && z != counter;
    if ((op & 0xC7) == 0xC6)   // ALU A,n
        return true;
    if (op == 0x18 || (op & 0xE7) == 0x20 || op == 0xC3 || (op & 0xC7) == 0xC2 || (op & 0xC7) == 0xC0)
        return true;   // JR, JR cc, JP, JP cc, RET cc
    if (op == 0xDB)    // IN A,(n)
        return true;
    if (op == 0xED) {  // IN r,(C): its port is BC
        const std::uint8_t next = memory[static_cast<std::uint16_t>(pc + 1)];
        return (next & 0xC7) == 0x40 && (next >> 3 & 7) != 6 && (next >> 3 & 7) != counter && counter != 0 && counter != 1;
    }
    return false;
}

void accelerate(Machine& m)
{
    Loop& loop = m.loop;
    z80::Cpu& cpu = m.cpu;
    int delta = 0;
    const int counter = loop.valid && loop.head == cpu.pc && !loop.overflow && loop.writes == m.writes
                            ? counter_of(loop.cpu, cpu, delta)
                            : -1;
    if (counter >= 0) {
        int counts = 0;
        bool shape = true;
        for (std::size_t i = 0; i < loop.length && shape; ++i)
            shape = waiting_instruction(m.memory.data(), loop.body[i], counter, counts);
        const std::uint64_t period = cpu.t - loop.t;
        if (m.tape != nullptr)
            advance(m, cpu.t);
        const bool sampled = m.reads != loop.reads;
        if (shape && counts == 1 && period > 0 && (!sampled || !m.playing || m.index == m.read_index)) {
            const std::uint8_t regs[8] = {cpu.b, cpu.c, cpu.d, cpu.e, cpu.h, cpu.l, 0, cpu.a};
            const unsigned v = regs[counter];
            // Turns before the counter reaches 0 or crosses 0x80, less two.
            long long turns = 0;
            if (delta > 0)
                turns = (v < 0x80 ? 0x80 : 0x100) - static_cast<long long>(v) - 2;
            else if (v != 0x80)
                turns = static_cast<long long>(v) - (v > 0x80 ? 0x80 : 0) - 2;
            turns = std::min<long long>(turns, static_cast<long long>((m.next_interrupt - cpu.t) / period) - 1);
            if (sampled && m.playing)
                turns = std::min<long long>(turns, static_cast<long long>((m.edge - cpu.t) / period) - 2);
            if (turns >= 2) {
                const auto n = static_cast<std::uint64_t>(turns);
                const auto moved = static_cast<std::uint8_t>(v + static_cast<unsigned>(delta * turns));
                switch (counter) {
                case 0: cpu.b = moved; break;
                case 1: cpu.c = moved; break;
                case 2: cpu.d = moved; break;
                case 3: cpu.e = moved; break;
                case 4: cpu.h = moved; break;
                case 5: cpu.l = moved; break;
                default: cpu.a = moved; break;
                }
                const auto r_step = static_cast<std::uint64_t>((cpu.r - loop.cpu.r) & 0x7F);
                cpu.r = static_cast<std::uint8_t>((cpu.r & 0x80) | ((cpu.r + r_step * n) & 0x7F));
                cpu.t += n * period;
                const std::uint64_t reads = (m.reads - loop.reads) * n;
                m.reads += reads;
                m.frame_reads += reads;
            }
        }
    }
    loop.valid = true;
    loop.head = cpu.pc;
    loop.t = cpu.t;
    loop.writes = m.writes;
    loop.reads = m.reads;
    loop.cpu = cpu;
    loop.length = 0;
    loop.overflow = false;
}

// ---- Running ---------------------------------------------------------------

void frame(Machine& m)
{
    z80::Cpu& cpu = m.cpu;
    if (cpu.t < m.next_interrupt + interrupt_length && z80::interrupt(cpu, bus_byte) == 0 && cpu.after_ei) {
        z80::step(cpu);
        if (cpu.t < m.next_interrupt + interrupt_length)
            z80::interrupt(cpu, bus_byte);
    }
    m.next_interrupt += frame_length;
    ++m.frame;
    if (m.frame < m.script.size())
        m.keys = m.script[static_cast<std::size_t>(m.frame)];
    else
        m.keys = {};
    if (m.tape != nullptr) {
        advance(m, cpu.t);
        if (!m.started && m.frame >= m.script.size())
            start_tape(m);
        else if (m.started && !m.playing) {
            ++m.waiting;
            if (!m.ended && m.frame_reads > restart_reads)
                start_tape(m);
            else if (m.waiting % wait_key_every < key_frames)
                m.keys = chord("\n");
        }
    }
    m.frame_reads = 0;
}

// Runs until `until` (T-states) or the load is done.
void run_until(Machine& m, std::uint64_t until)
{
    z80::Cpu& cpu = m.cpu;
    while (!m.done && cpu.t < until) {
        if (cpu.t >= m.next_interrupt) {
            frame(m);
            if (m.ended && cpu.t >= m.ended_at + after_end) {
                look_at_screen(m, m.tape->pulses.back().block);
                return;
            }
            continue;
        }
        if (cpu.halted) {   // nothing happens until the interrupt
            const std::uint64_t idle = m.next_interrupt - cpu.t;
            cpu.r = static_cast<std::uint8_t>((cpu.r & 0x80) | ((cpu.r + (idle + 3) / 4) & 0x7F));
            cpu.t += (idle + 3) / 4 * 4;
            continue;
        }
        const std::uint16_t pc = cpu.pc;
        z80::step(cpu);
        if (m.loop.length < m.loop.body.size())
            m.loop.body[m.loop.length++] = pc;
        else
            m.loop.overflow = true;
        if (m.fast && cpu.pc < pc && pc - cpu.pc < 256)
            accelerate(m);
    }
}

// The keys of LOAD "" (or LOAD ""CODE) typed the ROM's way, frame by frame;
// ENTER last when `enter`.
std::vector<Keys> typed(Typing typing, bool code, bool enter)
{
    std::vector<std::string_view> chords;
    if (typing == Typing::keywords) {
        chords = {"J", "$P", "$P"};   // LOAD in keyword mode, then "" with SYMBOL SHIFT
        if (code) {
            chords.push_back("^$");   // extended mode
            chords.push_back("I");    // CODE
        }
    } else {
        chords = {"L", "O", "A", "D", "$P", "$P"};
        if (code)
            chords.insert(chords.end(), {"C", "O", "D", "E"});
    }
    if (enter)
        chords.push_back("\n");
    std::vector<Keys> frames(1);   // this frame: nothing yet
    for (const std::string_view keys : chords) {
        frames.insert(frames.end(), key_frames, chord(keys));
        frames.insert(frames.end(), gap_frames, Keys{});
    }
    return frames;
}

std::unique_ptr<Machine> machine_of(const Booted& booted)
{
    auto m = std::make_unique<Machine>();
    m->memory = booted.memory;
    m->cpu = booted.cpu;
    attach(*m);
    return m;
}

// Whether the line being typed is LOAD "": the keyword's token (0xEF) or
// its letters, in either case, then two quotes.
bool line_is_load(const Machine& m)
{
    const std::uint16_t at = static_cast<std::uint16_t>(m.memory[e_line] | m.memory[e_line + 1] << 8);
    auto byte = [&m, at](unsigned i) { return m.memory[static_cast<std::uint16_t>(at + i)]; };
    unsigned i = 0;
    if (byte(0) == 0xEF)
        i = 1;
    else {
        for (const char letter : std::string_view("LOAD"))
            if ((byte(i++) & 0xDF) != static_cast<unsigned>(letter))
                return false;
        if (byte(i) == ' ')
            ++i;
    }
    return byte(i) == '"' && byte(i + 1) == '"';
}

}  // namespace

Booted boot(std::span<const std::uint8_t, rom_size> rom)
{
    auto m = std::make_unique<Machine>();
    std::copy(rom.begin(), rom.end(), m->memory.begin());
    attach(*m);
    run_until(*m, std::uint64_t{boot_frames} * frame_length);
    Booted booted;
    booted.memory = m->memory;
    booted.cpu = m->cpu;
    for (const Typing typing : {Typing::keywords, Typing::letters}) {
        auto trial = machine_of(booted);
        trial->script = typed(typing, false, false);
        trial->frame = 0;
        run_until(*trial, trial->cpu.t + (trial->script.size() + 2) * std::uint64_t{frame_length});
        if (line_is_load(*trial)) {
            booted.typing = typing;
            booted.ready = true;
            break;
        }
    }
    return booted;
}

Loaded run(const Booted& booted, const Tape& tape, bool fast)
{
    auto m = machine_of(booted);
    m->fast = fast;
    m->tape = &tape;
    m->script = typed(booted.typing, tape.starts_with_code, true);
    m->frame = 0;
    std::uint64_t length = 0;
    for (const Pulse& pulse : tape.pulses)
        length += pulse.length;
    const std::uint64_t start = m->cpu.t;
    run_until(*m, start + std::min(m->script.size() * std::uint64_t{frame_length} + length + slack, longest));
    m->result.emulated = m->cpu.t - start;
    return m->result;
}

}  // namespace load
