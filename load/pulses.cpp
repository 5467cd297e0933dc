// A tape file as the pulses a tape recorder plays (load.h lists what each
// format gives). The .tzx fields are those of its description, version
// 1.20; the .pzx ones of its version 1.0.
#include <algorithm>
#include <string_view>

#include "load/load.h"

namespace load {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t le(Bytes b, std::size_t at, std::size_t size)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
        v |= std::uint32_t{b[at + i]} << (8 * i);
    return v;
}

// The ROM's standard timings, in T-states.
constexpr std::uint32_t pilot_pulse = 2168, sync1_pulse = 667, sync2_pulse = 735, zero_pulse = 855, one_pulse = 1710;
constexpr std::uint32_t header_pilot_count = 8063, data_pilot_count = 3223;
constexpr std::uint32_t tap_pause_ms = 1000;
// A longer pause is played as pulses of at most this, and no tape is made
// longer than this many pulses (loops can multiply them).
constexpr std::uint32_t longest_pulse = 1u << 30;
constexpr std::size_t most_pulses = std::size_t{1} << 23;

// A header block: flag 0, type, name, length, two parameters, checksum.
constexpr std::size_t header_size = 19;
constexpr std::uint8_t program_type = 0, code_type = 3;

struct Player {
    Tape tape;
    std::uint8_t level = 0;
    std::uint16_t block = 0;
    bool seen_header = false;
    bool full = false;
    // What makes a tape BASIC alone: headers of programs, each followed by
    // its data, and no other block that plays.
    bool basic = true;
    bool after_program_header = false;
};

void add(Player& p, std::uint32_t length, std::uint8_t level, std::uint8_t flags = 0)
{
    if (p.tape.pulses.size() >= most_pulses) {
        p.full = true;
        return;
    }
    p.tape.pulses.push_back({length, p.block, level, flags});
    p.level = level;
}

// A pulse that starts with the level changed, as a tape's edges do.
void edge(Player& p, std::uint32_t length, std::uint8_t flags = 0) { add(p, length, static_cast<std::uint8_t>(p.level ^ 1), flags); }

// A pause: its first millisecond at the level opposite the last edge's,
// which ends the last pulse with an edge, then low (as .tzx says a pause is
// to be played).
void pause(Player& p, std::uint32_t ms)
{
    if (ms == 0)
        return;
    edge(p, t_per_ms);
    std::uint64_t left = std::uint64_t{ms - 1} * t_per_ms;
    while (left > 0) {
        const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, longest_pulse));
        add(p, length, 0);
        left -= length;
    }
}

// The tape stops after the last pulse so far.
void stop(Player& p)
{
    if (p.tape.pulses.empty())
        add(p, 0, p.level);
    p.tape.pulses.back().flags |= pulse_stop;
}

// What a data block's bytes say of the tape as a whole (LOAD ""CODE,
// BASIC alone).
void note_block(Player& p, Bytes data, bool standard)
{
    const bool header = standard && data.size() == header_size && data[0] == 0;
    if (header && !p.seen_header) {
        p.seen_header = true;
        p.tape.starts_with_code = data[1] == code_type;
    }
    if (header && data[1] == program_type)
        p.after_program_header = true;
    else if (p.after_program_header && standard && !data.empty() && data[0] == 0xFF)
        p.after_program_header = false;
    else
        p.basic = false;
}

// Bytes as bits of two pulses each, most significant first; `last_bits`
// of the last byte are played.
void data_bits(Player& p, Bytes data, std::uint32_t zero, std::uint32_t one, unsigned last_bits)
{
    for (std::size_t i = 0; i < data.size() && !p.full; ++i) {
        const unsigned bits = i + 1 == data.size() ? std::clamp(last_bits, 1u, 8u) : 8u;
        for (unsigned bit = 0; bit < bits; ++bit) {
            const std::uint32_t length = (data[i] << bit & 0x80) != 0 ? one : zero;
            edge(p, length, pulse_data);
            edge(p, length, pulse_data);
        }
    }
}

void data_block(Player& p, Bytes data, std::uint32_t pilot, std::uint32_t pilot_count, std::uint32_t sync1,
                std::uint32_t sync2, std::uint32_t zero, std::uint32_t one, unsigned last_bits, std::uint32_t pause_ms)
{
    for (std::uint32_t i = 0; i < pilot_count; ++i)
        edge(p, pilot);
    edge(p, sync1);
    edge(p, sync2);
    data_bits(p, data, zero, one, last_bits);
    if (pause_ms > 0)
        pause(p, pause_ms);
}

void standard_block(Player& p, Bytes data, std::uint32_t pause_ms)
{
    note_block(p, data, true);
    const std::uint32_t count = !data.empty() && data[0] < 128 ? header_pilot_count : data_pilot_count;
    data_block(p, data, pilot_pulse, count, sync1_pulse, sync2_pulse, zero_pulse, one_pulse, 8, pause_ms);
}

// A .tzx generalized data block's body after its length: pause, then
// the pilot and sync symbols (TOTP of them, at most NPP pulses each, an
// alphabet of ASP, 0 meaning 256), then the data symbols (TOTD, NPD,
// ASD); each alphabet a table of symbols, a flags byte (bits 0-1: the
// first pulse's level, 0 an edge, 1 the level as it is, 2 low, 3 high)
// and NPP (or NPD) pulse lengths, a 0 ending it early; the pilot as pairs
// of a symbol and a 2-byte count; the data as symbols of ceil(log2 ASD)
// bits each, most significant first.
void generalized(Player& p, Bytes g)
{
    if (g.size() < 14)
        return;
    const std::uint32_t pause_ms = le(g, 0, 2);
    const std::uint64_t pilot_symbols = le(g, 2, 4), data_symbols = le(g, 8, 4);
    const std::size_t pilot_pulses = g[6], pilot_alphabet = g[7] == 0 ? 256 : g[7];
    const std::size_t data_pulses = g[12], data_alphabet = g[13] == 0 ? 256 : g[13];
    std::size_t at = 14;
    auto play = [&p, &g](std::size_t entry, std::size_t pulses, std::uint8_t flags) {
        const unsigned polarity = g[entry] & 3;
        auto level = static_cast<std::uint8_t>(polarity == 0 ? p.level ^ 1 : polarity == 1 ? p.level : polarity - 2);
        for (std::size_t i = 0; i < pulses && !p.full; ++i) {
            const std::uint32_t length = le(g, entry + 1 + 2 * i, 2);
            if (length == 0)
                break;
            add(p, length, level, flags);
            level ^= 1;
        }
    };
    if (pilot_symbols > 0) {
        const std::size_t entry = 1 + 2 * pilot_pulses, table = at;
        if (pilot_alphabet * entry > g.size() - at)
            return;
        at += pilot_alphabet * entry;
        if (pilot_symbols * 3 > g.size() - at)
            return;
        for (std::uint64_t n = 0; n < pilot_symbols && !p.full; ++n, at += 3) {
            const std::size_t symbol = g[at];
            if (symbol >= pilot_alphabet)
                return;
            for (std::uint32_t r = 0; r < le(g, at + 1, 2) && !p.full; ++r)
                play(table + symbol * entry, pilot_pulses, 0);
        }
    }
    if (data_symbols > 0) {
        const std::size_t entry = 1 + 2 * data_pulses, table = at;
        if (data_alphabet * entry > g.size() - at)
            return;
        at += data_alphabet * entry;
        unsigned bits = 0;
        while ((std::size_t{1} << bits) < data_alphabet)
            ++bits;
        if ((data_symbols * bits + 7) / 8 > g.size() - at)
            return;
        for (std::uint64_t n = 0; n < data_symbols && !p.full; ++n) {
            std::size_t symbol = 0;
            for (unsigned bit = 0; bit < bits; ++bit) {
                const std::uint64_t k = n * bits + bit;
                symbol = symbol << 1 | (g[at + static_cast<std::size_t>(k / 8)] >> (7 - k % 8) & 1u);
            }
            if (symbol >= data_alphabet)
                return;
            play(table + symbol * entry, data_pulses, pulse_data);
        }
    }
    pause(p, pause_ms);
}

std::optional<Tape> done(Player& p)
{
    if (p.tape.pulses.empty())
        return std::nullopt;
    p.tape.basic_only = p.basic && !p.after_program_header && p.seen_header;
    return std::move(p.tape);
}

std::optional<Tape> read_tap(Bytes file)
{
    Player p;
    for (std::size_t at = 0; at + 2 <= file.size() && !p.full;) {
        ++p.block;
        const std::size_t length = le(file, at, 2);
        at += 2;
        if (length > file.size() - at)
            break;
        standard_block(p, file.subspan(at, length), tap_pause_ms);
        at += length;
    }
    return done(p);
}

// The length of a .tzx block's body after its ID, for the kinds that make
// no sound (their fields as container/tape.cpp reads them): the fixed
// part, then a count at `at` of `size` bytes times `times` bytes.
struct Skip {
    std::uint8_t id;
    std::uint8_t fixed, at, size, times;
};
constexpr Skip tzx_skips[] = {
    {0x16, 4, 0, 4, 1}, {0x17, 4, 0, 4, 1},                       // C64 data: length of what follows
    {0x21, 1, 0, 1, 1}, {0x22, 0, 0, 0, 0}, {0x23, 2, 0, 0, 0},   // group start (name), group end, jump
    {0x26, 2, 0, 2, 2}, {0x27, 0, 0, 0, 0}, {0x28, 2, 0, 2, 1},   // call sequence, return, select
    {0x30, 1, 0, 1, 1}, {0x31, 2, 1, 1, 1}, {0x32, 2, 0, 2, 1},   // text, message, archive info
    {0x33, 1, 0, 1, 3}, {0x34, 8, 0, 0, 0}, {0x35, 20, 16, 4, 1}, // hardware type, emulation info, custom info
    {0x40, 4, 1, 3, 1}, {0x5A, 9, 0, 0, 0},                       // snapshot, glue
};

std::optional<Tape> read_tzx(Bytes file)
{
    constexpr std::string_view signature = "ZXTape!\x1A";
    constexpr std::size_t start = 10;   // signature, version
    if (file.size() < start || !std::equal(signature.begin(), signature.end(), file.begin()))
        return std::nullopt;
    Player p;
    std::size_t loop_start = 0, loop_count = 0;
    for (std::size_t at = start; at < file.size() && !p.full;) {
        ++p.block;
        const std::uint8_t id = file[at++];
        const std::size_t left = file.size() - at;
        auto has = [left](std::size_t n) { return n <= left; };
        Bytes b = file.subspan(at);
        std::size_t size = 0;   // the body's
        switch (id) {
        case 0x10: {   // pause, length, data
            if (!has(4) || !has(4 + le(b, 2, 2)))
                return done(p);
            size = 4 + le(b, 2, 2);
            standard_block(p, b.subspan(4, size - 4), le(b, 0, 2));
            break;
        }
        case 0x11: {   // pilot, sync1, sync2, zero, one, pilot count, last bits, pause, length (3), data
            if (!has(18) || !has(18 + le(b, 15, 3)))
                return done(p);
            size = 18 + le(b, 15, 3);
            const Bytes data = b.subspan(18, size - 18);
            note_block(p, data, false);
            data_block(p, data, le(b, 0, 2), le(b, 10, 2), le(b, 2, 2), le(b, 4, 2), le(b, 6, 2), le(b, 8, 2), b[12],
                       le(b, 13, 2));
            break;
        }
        case 0x12:   // pulse length, count
            if (!has(4))
                return done(p);
            size = 4;
            p.basic = false;
            for (std::uint32_t i = 0; i < le(b, 2, 2); ++i)
                edge(p, le(b, 0, 2));
            break;
        case 0x13:   // count, then 2-byte pulses
            if (!has(1) || !has(1 + 2 * std::size_t{b[0]}))
                return done(p);
            size = 1 + 2 * std::size_t{b[0]};
            p.basic = false;
            for (std::size_t i = 0; i < b[0]; ++i)
                edge(p, le(b, 1 + 2 * i, 2));
            break;
        case 0x14: {   // zero, one, last bits, pause, length (3), data
            if (!has(10) || !has(10 + le(b, 7, 3)))
                return done(p);
            size = 10 + le(b, 7, 3);
            const Bytes data = b.subspan(10, size - 10);
            note_block(p, data, false);
            data_bits(p, data, le(b, 0, 2), le(b, 2, 2), b[4]);
            if (le(b, 5, 2) > 0)
                pause(p, le(b, 5, 2));
            break;
        }
        case 0x15: {   // T-states a sample, pause, last bits, length (3), samples: a bit each, 1 high
            if (!has(8) || !has(8 + le(b, 5, 3)))
                return done(p);
            size = 8 + le(b, 5, 3);
            p.basic = false;
            const std::uint32_t sample = le(b, 0, 2);
            const Bytes data = b.subspan(8, size - 8);
            for (std::size_t i = 0; i < data.size() && !p.full; ++i) {
                const unsigned bits = i + 1 == data.size() ? std::clamp(unsigned{b[4]}, 1u, 8u) : 8u;
                for (unsigned bit = 0; bit < bits; ++bit) {
                    const auto level = static_cast<std::uint8_t>(data[i] >> (7 - bit) & 1);
                    if (!p.tape.pulses.empty() && p.tape.pulses.back().block == p.block && p.tape.pulses.back().level == level &&
                        p.tape.pulses.back().length < longest_pulse)
                        p.tape.pulses.back().length += sample;
                    else
                        add(p, sample, level, pulse_data);
                }
            }
            if (le(b, 2, 2) > 0)
                pause(p, le(b, 2, 2));
            break;
        }
        case 0x18: {   // length (4), pause, sample rate (3), compression, pulse count (4), data
            if (!has(4) || !has(4 + std::size_t{le(b, 0, 4)}) || le(b, 0, 4) < 10)
                return done(p);
            size = 4 + std::size_t{le(b, 0, 4)};
            p.basic = false;
            const std::uint32_t rate = le(b, 6, 3);
            if (b[9] == 1 && rate > 0) {   // run-length coded; Z-RLE (2) would need an inflater
                const Bytes data = b.subspan(14, size - 14);
                const double t_per_sample = 3500000.0 / rate;
                for (std::size_t i = 0; i < data.size() && !p.full;) {
                    std::uint32_t samples = data[i++];
                    if (samples == 0) {
                        if (data.size() - i < 4)
                            break;
                        samples = le(data, i, 4);
                        i += 4;
                    }
                    edge(p, static_cast<std::uint32_t>(std::min(samples * t_per_sample, double{longest_pulse})), pulse_data);
                }
            }
            if (le(b, 4, 2) > 0)
                pause(p, le(b, 4, 2));
            break;
        }
        case 0x19:   // generalized data: length (4), then the body
            if (!has(4) || !has(4 + std::size_t{le(b, 0, 4)}))
                return done(p);
            size = 4 + std::size_t{le(b, 0, 4)};
            p.basic = false;
            generalized(p, b.subspan(4, size - 4));
            break;
        case 0x20:   // pause in ms; 0: stop the tape
            if (!has(2))
                return done(p);
            size = 2;
            if (le(b, 0, 2) == 0)
                stop(p);
            else
                pause(p, le(b, 0, 2));
            break;
        case 0x24:   // loop start: count
            if (!has(2))
                return done(p);
            size = 2;
            loop_start = p.tape.pulses.size();
            loop_count = le(b, 0, 2);
            break;
        case 0x25:   // loop end: the pulses since the start, count times in all
            for (std::size_t n = 1; n < loop_count && !p.full; ++n) {
                const std::size_t end = p.tape.pulses.size();
                for (std::size_t i = loop_start; i < end && !p.full; ++i) {
                    const Pulse pulse = p.tape.pulses[i];
                    add(p, pulse.length, pulse.level, pulse.flags);
                }
                loop_start = end;
            }
            loop_count = 0;
            break;
        case 0x2A:   // stop the tape in 48K mode: length (0)
            if (!has(4) || !has(4 + std::size_t{le(b, 0, 4)}))
                return done(p);
            size = 4 + std::size_t{le(b, 0, 4)};
            stop(p);
            break;
        case 0x2B:   // signal level: length (1), level
            if (!has(5))
                return done(p);
            size = 4 + std::size_t{le(b, 0, 4)};
            if (!has(size))
                return done(p);
            p.level = b[4] != 0 ? 1 : 0;
            break;
        default: {
            const Skip* skip = std::find_if(std::begin(tzx_skips), std::end(tzx_skips), [id](const Skip& s) { return s.id == id; });
            if (skip == std::end(tzx_skips) || !has(skip->fixed))
                return done(p);
            size = skip->fixed + std::size_t{le(b, skip->at, skip->size)} * skip->times;
            if (!has(size))
                return done(p);
            break;
        }
        }
        at += size;
    }
    return done(p);
}

std::optional<Tape> read_pzx(Bytes file)
{
    Player p;
    for (std::size_t at = 0; at + 8 <= file.size() && !p.full;) {
        ++p.block;
        const std::string_view tag(reinterpret_cast<const char*>(file.data() + at), 4);
        const std::size_t size = le(file, at + 4, 4);
        at += 8;
        if (size > file.size() - at)
            break;
        const Bytes b = file.subspan(at, size);
        at += size;
        if (p.block == 1 && tag != "PZXT")
            return std::nullopt;
        if (tag == "PULS") {   // 16-bit words: a count (bit 15 set) before a duration; a duration of bit 15 set is 31 bits
            p.basic = false;
            std::uint8_t level = 0;
            for (std::size_t i = 0; i + 2 <= b.size() && !p.full;) {
                std::uint32_t count = 1, duration = le(b, i, 2);
                i += 2;
                if (duration > 0x8000) {
                    count = duration & 0x7FFF;
                    if (i + 2 > b.size())
                        break;
                    duration = le(b, i, 2);
                    i += 2;
                }
                if (duration >= 0x8000) {
                    if (i + 2 > b.size())
                        break;
                    duration = (duration & 0x7FFF) << 16 | le(b, i, 2);
                    i += 2;
                }
                for (std::uint32_t n = 0; n < count && !p.full; ++n) {
                    if (duration > 0)
                        add(p, duration, level);
                    level ^= 1;
                }
            }
        } else if (tag == "DATA") {   // bits (31) and initial level, tail, p0, p1, s0[p0], s1[p1], data
            if (b.size() < 8)
                continue;
            const std::uint32_t bits = le(b, 0, 4) & 0x7FFFFFFF;
            auto level = static_cast<std::uint8_t>(b[3] >> 7);
            const std::uint32_t tail = le(b, 4, 2);
            const std::size_t p0 = b[6], p1 = b[7];
            const std::size_t data_at = 8 + 2 * (p0 + p1);
            if (data_at > b.size() || (bits + 7) / 8 > b.size() - data_at)
                continue;
            const Bytes data = b.subspan(data_at, (bits + 7) / 8);
            note_block(p, data, false);
            for (std::uint32_t n = 0; n < bits && !p.full; ++n) {
                const bool one = (data[n / 8] << (n % 8) & 0x80) != 0;
                const std::size_t count = one ? p1 : p0, from = 8 + 2 * (one ? p0 : 0);
                for (std::size_t i = 0; i < count; ++i) {
                    add(p, le(b, from + 2 * i, 2), level, pulse_data);
                    level ^= 1;
                }
            }
            if (tail > 0)
                add(p, tail, level);
        } else if (tag == "PAUS") {   // duration (31 bits) and level
            if (b.size() < 4)
                continue;
            add(p, le(b, 0, 4) & 0x7FFFFFFF, static_cast<std::uint8_t>(b[3] >> 7));
        } else if (tag == "STOP") {   // 0: always, 1: in 48K mode alone
            stop(p);
        }
    }
    return done(p);
}

}  // namespace

std::optional<Tape> pulses(Format format, std::span<const std::uint8_t> file)
{
    switch (format) {
    case Format::tap: return read_tap(file);
    case Format::tzx: return read_tzx(file);
    default: return read_pzx(file);
    }
}

}  // namespace load
