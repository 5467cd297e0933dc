// A tape loaded as a 48K Spectrum loads it, to find the screen its loader
// shows: for tapes whose blocks hold no screen as they are (a screen packed
// and unpacked by the loader, loaded by the loader's own edge loop, or by
// code that enters the ROM's loading routine past its start). Pure: the
// ROM's and the tape's bytes in, a screen's 6912 bytes out.
//
// The machine: 64 KiB of memory, the ROM's 16 KiB at 0 read-only; port
// 0xFE (any even port) gives the keyboard's half-rows in bits 0 to 4 (0:
// pressed), selected by the address's high byte (bit n low: half-row n),
// and the tape's level (EAR) in bit 6; a 50 Hz frame of 69,888 T-states
// at 3.5 MHz, its interrupt held for 32 T-states at the frame's start
// (the data bus then holds 0xFF). No contention, no sound, no 128K paging.
//
// The tape is played as pulses (pulses.cpp): .tap blocks with the ROM's
// standard timings (a pilot tone of 2,168 T-states, 8,063 pulses before a
// header and 3,223 before data, sync pulses of 667 and 735, bits of two
// pulses of 855 (0) or 1,710 (1), most significant bit first, a second's
// pause after each block); the .tzx blocks that make sound (0x10 standard
// and 0x11 turbo data, 0x12 tone, 0x13 pulses, 0x14 pure data, 0x15 direct
// recording, 0x18 CSW recording when run-length coded, 0x19 generalized
// data), 0x20 pause or stop, 0x2A stop in 48K mode, 0x24 and 0x25 loops,
// 0x2B the level; .pzx PULS, DATA, PAUS and STOP. A pause starts with a
// millisecond at the level opposite the last edge's, then is low. A
// stopped tape starts again when the program samples it in a loop (more
// than 100 reads of port 0xFE in a frame).
//
// The load: the ROM starts, LOAD "" is typed (LOAD ""CODE when the tape's
// first header is of CODE) the way the ROM takes it (the 48K ROM's keyword
// mode, J for LOAD; a ROM that tokenises what is typed, letter by letter),
// and the tape is played from the moment ENTER is let go. While the tape
// is stopped or has ended, ENTER is pressed now and then, for a program
// that waits for a key. The load ends two seconds after the tape does, and
// in any case when the emulated time passes the tape's length and a
// minute's slack (for the stops), or ten minutes (a loader shows its screen
// long before; a long tape of many loads is not played to its end): no
// tape can hold a run up.
//
// The loading screen: every byte written to the screen is marked as
// loaded (by code in RAM, or by the ROM while the tape plays a block's
// data, which is the ROM loading) or printed (by the ROM otherwise: BASIC,
// its messages). At the end of each block the tape plays, and of its data
// (before its pause, in which a program that has loaded may start and
// clear the screen), the screen is looked at: when at least 85% of its
// bitmap and of its attributes are loaded and it is a picture
// (is_picture), it is the loading screen, and the load stops there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "screen/screen.h"
#include "z80/z80.h"

namespace load {

inline constexpr std::size_t rom_size = 16384;
inline constexpr std::uint32_t frame_length = 69888;   // T-states of a 50 Hz frame
inline constexpr std::uint32_t t_per_ms = 3500;        // at 3.5 MHz

// ---- The tape as pulses ------------------------------------------------

struct Pulse {
    std::uint32_t length = 0;   // T-states
    std::uint16_t block = 0;    // the file's block it comes from, from 1 (every block counted)
    std::uint8_t level = 0;     // EAR during it: 0 low, 1 high
    std::uint8_t flags = 0;     // pulse_data, pulse_stop
};
inline constexpr std::uint8_t pulse_data = 1;   // a bit of a data block (not its pilot, sync or pause)
inline constexpr std::uint8_t pulse_stop = 2;   // the tape stops after this pulse

enum class Format : std::uint8_t { tap, tzx, pzx };

struct Tape {
    std::vector<Pulse> pulses;
    bool starts_with_code = false;   // its first header is of CODE: LOAD ""CODE
    bool basic_only = false;         // only standard headers of programs, each with its data: nothing to load but BASIC
};

// The pulses of a tape file, or nothing when it is not one (or holds no
// pulse). A block that cannot be read ends the tape there.
std::optional<Tape> pulses(Format format, std::span<const std::uint8_t> file);

// ---- The screen rule ---------------------------------------------------

// Whether 6912 bytes of screen memory are a picture: not nearly blank (at
// least 1% of the pixels differ in colour from the commonest), and not
// noise (bytes without order: more than 32 attribute values, and fewer
// than 8% of neighbours equal: attributes side by side, bitmap bytes one
// above another in a character cell). Real screens have long runs of equal
// bytes; encrypted and packed data have almost none.
bool is_picture(std::span<const std::uint8_t, screen::memory_size> memory);

// ---- The machine and the load ------------------------------------------

// How LOAD is typed on the ROM, found once when it starts.
enum class Typing : std::uint8_t { keywords, letters };

struct Booted {
    std::array<std::uint8_t, 65536> memory{};
    z80::Cpu cpu;
    Typing typing = Typing::keywords;
    bool ready = false;   // the ROM started and took LOAD "" one way or the other
};

// The ROM started and left waiting for a command: once a run, then copied
// for each tape.
Booted boot(std::span<const std::uint8_t, rom_size> rom);

struct Loaded {
    bool found = false;
    std::array<std::uint8_t, screen::memory_size> memory{};
    std::size_t block = 0;             // the block at whose end the screen was there
    std::uint64_t emulated = 0;        // T-states emulated for the load
};

// The tape loaded on a copy of the started machine; `fast`: with the loop
// accelerator (machine.cpp), which changes nothing but the cost.
Loaded run(const Booted& booted, const Tape& tape, bool fast = true);

}  // namespace load
