// Tapes for the emulated load, as their formats describe them: .tap and
// .tzx blocks, BASIC lines as the ROM keeps them, and two tapes whose
// blocks hold no screen as they are, only a load shows it (the test card,
// tools/testcard.h): BASIC that loads it in two CODE blocks, and a loader
// of the tests' own (loader.asm) that unpacks it from a turbo block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "tests/support/loader.h"
#include "tools/testcard.h"

namespace load_tapes {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::size_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A .tap block: flag, data, checksum (the exclusive or of both).
inline Bytes block(std::uint8_t flag, const Bytes& data)
{
    Bytes b{flag};
    b.insert(b.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (const std::uint8_t v : b)
        sum ^= v;
    b.push_back(sum);
    return b;
}

// A header block: type (0 program, 3 CODE), name, length, two parameters.
inline Bytes header(std::uint8_t type, const std::string& name, std::size_t length, std::size_t one, std::size_t two)
{
    Bytes data{type};
    for (std::size_t i = 0; i < 10; ++i)
        data.push_back(static_cast<std::uint8_t>(i < name.size() ? name[i] : ' '));
    put16(data, length);
    put16(data, one);
    put16(data, two);
    return block(0x00, data);
}

// A BASIC line as the ROM keeps it: number (high byte first), length,
// the tokens, ENTER. A number in the text is its digits, then 0x0E and its
// five-byte form (0, 0, the integer, 0).
inline constexpr std::uint8_t token_load = 0xEF, token_code = 0xAF, token_randomize = 0xF9, token_usr = 0xC0,
                       token_print = 0xF5, token_go_to = 0xEC;
inline void number(Bytes& b, unsigned v)
{
    for (const char digit : std::to_string(v))
        b.push_back(static_cast<std::uint8_t>(digit));
    b.insert(b.end(), {0x0E, 0, 0, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), 0});
}
inline Bytes basic_line(unsigned line, Bytes text)
{
    text.push_back(0x0D);
    Bytes b{static_cast<std::uint8_t>(line >> 8), static_cast<std::uint8_t>(line)};
    put16(b, text.size());
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

// A .tap file of blocks; a .tzx of standard blocks (0x10, a second's
// pause) and, last, a turbo block (0x11).
inline Bytes tap(const std::vector<Bytes>& blocks)
{
    Bytes file;
    for (const Bytes& b : blocks) {
        put16(file, b.size());
        file.insert(file.end(), b.begin(), b.end());
    }
    return file;
}

struct Turbo {
    std::uint16_t pilot = 1500, sync = 400, zero = 600, one = 1200, pilot_count = 2000, pause_ms = 1000;
};
inline Bytes tzx(const std::vector<Bytes>& blocks, const Turbo& turbo, const Bytes& turbo_data)
{
    Bytes file{'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
    for (const Bytes& b : blocks) {
        file.push_back(0x10);
        put16(file, 1000);
        put16(file, b.size());
        file.insert(file.end(), b.begin(), b.end());
    }
    file.push_back(0x11);
    for (const std::uint16_t v : {turbo.pilot, turbo.sync, turbo.sync, turbo.zero, turbo.one, turbo.pilot_count})
        put16(file, v);
    file.push_back(8);
    put16(file, turbo.pause_ms);
    put16(file, turbo_data.size());
    file.push_back(static_cast<std::uint8_t>(turbo_data.size() >> 16));
    file.insert(file.end(), turbo_data.begin(), turbo_data.end());
    return file;
}

// The packing loader.asm unpacks: ED, count, byte for a run; else the byte.
inline Bytes pack(const std::array<std::uint8_t, screen::memory_size>& memory)
{
    Bytes packed;
    for (std::size_t i = 0; i < memory.size();) {
        std::size_t run = 1;
        while (i + run < memory.size() && memory[i + run] == memory[i] && run < 255)
            ++run;
        if (run >= 4 || memory[i] == 0xED)
            packed.insert(packed.end(), {0xED, static_cast<std::uint8_t>(run), memory[i]});
        else
            packed.insert(packed.end(), memory.begin() + static_cast<std::ptrdiff_t>(i),
                          memory.begin() + static_cast<std::ptrdiff_t>(i + run));
        i += run;
    }
    return packed;
}

inline const std::array<std::uint8_t, screen::memory_size> card = testcard::draw().memory;

// BASIC that loads the bitmap and then the attributes as two CODE blocks:
// neither is a screen's block, so only a load shows the screen.
inline Bytes two_part_tape()
{
    Bytes program = basic_line(10, {token_load, '"', '"', token_code, ':', token_load, '"', '"', token_code});
    Bytes stay{token_go_to};   // and stay, as a loader does, rather than end with a report
    number(stay, 20);
    const Bytes line20 = basic_line(20, stay);
    program.insert(program.end(), line20.begin(), line20.end());
    const Bytes bitmap(card.begin(), card.begin() + 6144), attributes(card.begin() + 6144, card.end());
    return tap({header(0, "screen", program.size(), 10, program.size()), block(0xFF, program),
                header(3, "bitmap", bitmap.size(), 16384, 32768), block(0xFF, bitmap),
                header(3, "colours", attributes.size(), 22528, 32768), block(0xFF, attributes)});
}

// BASIC that loads loader.asm as CODE and runs it; it loads the packed
// card from a turbo block (first waiting for a key, when asked).
inline Bytes own_loader_tape(const Turbo& turbo, bool wait_for_a_key = false)
{
    const Bytes packed = pack(card);
    Bytes code(test_support::loader_bytes.begin(), test_support::loader_bytes.end());
    code[code.size() - 3] = wait_for_a_key ? 1 : 0;
    code[code.size() - 2] = static_cast<std::uint8_t>(packed.size());
    code[code.size() - 1] = static_cast<std::uint8_t>(packed.size() >> 8);
    Bytes line{token_load, '"', '"', token_code, ':', token_randomize, token_usr};
    number(line, test_support::loader_address);
    const Bytes program = basic_line(10, line);
    return tzx({header(0, "loader", program.size(), 10, program.size()), block(0xFF, program),
                header(3, "code", code.size(), test_support::loader_address, 32768), block(0xFF, code)},
               turbo, packed);
}

}  // namespace load_tapes
