// Tapes and snapshots built from the formats' public descriptions, field by
// field, for the reader's tests and the fuzz seeds (never from the reader's
// own code).
//
//      .tap    blocks of a 2-byte length, then flag, data, checksum (the
//              exclusive or of flag and data)
//      .tzx    "ZXTape!" 0x1A, version 1.20, then blocks of an ID and a body
//      .sna    27-byte header, RAM from 16384; 128K: then PC, port 0x7FFD,
//              TR-DOS byte, the other banks
//      .z80    30-byte header; versions 2 and 3: a 23- or 54-byte extended
//              header, pages of a 2-byte length, the page number (bank + 3),
//              the bytes
//      .szx    "ZXST", version, machine, flags; chunks of ID, length, body
//      zlib    a 2-byte header, deflate blocks, the Adler-32 of the data
//              (most significant byte first)
//      .pzx    blocks of a 4-letter tag, a 4-byte length and a body, PZXT
//              first; DATA: bit count, tail pulse, p0, p1, their pulses,
//              the bits
//      .zip    local headers and members, the central directory, the end
//              of central directory record (PKWARE's APPNOTE)
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/support/builders.h"

namespace containers {

using build::Bytes;
inline constexpr std::size_t page_size = 16384;

inline Bytes& append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
    return to;
}
inline Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        append(all, part);
    return all;
}
inline Bytes word(std::size_t value) { return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}; }
inline Bytes three(std::size_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16)};
}
inline Bytes dword(std::size_t value) { return join({word(value), word(value >> 16)}); }
inline Bytes text(const std::string& characters) { return Bytes(characters.begin(), characters.end()); }

// Bytes that differ from place to place, the same every run.
inline Bytes pattern(std::size_t size, std::uint32_t seed)
{
    Bytes bytes(size);
    std::uint32_t state = seed | 1;
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// A screen of a random bitmap whose attributes run in rows of one value
// each, from `first`: a picture, as tavo-screens judges one (a block no
// header names that holds noise is packed or encrypted data, no screen).
inline Bytes picture_pattern(std::uint32_t seed, unsigned first)
{
    Bytes screen = pattern(6912, seed);
    for (std::size_t i = 6144; i < screen.size(); ++i)
        screen[i] = static_cast<std::uint8_t>((first + (i - 6144) / 32) & 0x3F);
    return screen;
}

// ---- Tapes ----------------------------------------------------------------

inline Bytes tape_block(std::uint8_t flag, const Bytes& data, bool good_checksum = true)
{
    std::uint8_t sum = flag;
    for (const std::uint8_t byte : data)
        sum ^= byte;
    Bytes block{flag};
    append(block, data);
    block.push_back(static_cast<std::uint8_t>(good_checksum ? sum : sum ^ 1));
    return block;
}
// A header, CODE (type 3) unless said: type, name padded to 10, length,
// start address, 32768.
inline Bytes header_block(std::string name, std::size_t length = 6912, std::size_t start = 16384, std::uint8_t type = 3)
{
    name.resize(10, ' ');
    return tape_block(0, join({{type}, text(name), word(length), word(start), word(32768)}));
}
inline Bytes screen_block(const Bytes& screen, bool good_checksum = true) { return tape_block(255, screen, good_checksum); }

inline Bytes tap(std::initializer_list<Bytes> blocks)
{
    Bytes file;
    for (const Bytes& block : blocks)
        append(append(file, word(block.size())), block);
    return file;
}

inline Bytes tzx(std::initializer_list<Bytes> blocks)
{
    Bytes file = join({text("ZXTape!"), {0x1A, 1, 20}});
    for (const Bytes& block : blocks)
        append(file, block);
    return file;
}
// The three kinds of block that carry a .tap block.
inline Bytes tzx_standard(const Bytes& block) { return join({{0x10}, word(1000), word(block.size()), block}); }
inline Bytes tzx_turbo(const Bytes& block)
{
    return join({{0x11}, word(2168), word(667), word(735), word(855), word(1710), word(3223), {8}, word(1000),
                 three(block.size()), block});
}
inline Bytes tzx_pure_data(const Bytes& block)
{
    return join({{0x14}, word(855), word(1710), {8}, word(1000), three(block.size()), block});
}

// TZX 1.20's deprecated kinds. 0x16 and 0x17 (C64 ROM and turbo data): a
// 4-byte length of what follows, then that. 0x34 (emulation info): general
// flags (2 bytes), screen refresh delay, interrupt frequency (2 bytes), 3
// reserved bytes. 0x40 (snapshot): its type (0 .z80, 1 .sna), a 3-byte
// length, the snapshot.
inline Bytes tzx_c64(std::uint8_t id, const Bytes& body) { return join({{id}, dword(body.size()), body}); }
inline Bytes tzx_emulation_info() { return join({{0x34}, word(0x0002), {1}, word(50), {0, 0, 0}}); }
inline Bytes tzx_snapshot(std::uint8_t type, const Bytes& snapshot) { return join({{0x40, type}, three(snapshot.size()), snapshot}); }

// ---- Snapshots ------------------------------------------------------------

inline Bytes sna_header() { return join({Bytes(23), word(0xFF00), {1, 7}}); }   // ..., SP, IM 1, border
inline Bytes sna48(const Bytes& ram) { return join({sna_header(), ram}); }
// 128K: banks 5, 2 and the paged one, PC, port, TR-DOS, the other banks.
inline Bytes sna128(const std::vector<Bytes>& banks, std::uint8_t port)
{
    const std::size_t paged = port & 7u;
    Bytes file = join({sna_header(), banks[5], banks[2], banks[paged], word(0x8000), {port, 0}});
    for (std::size_t bank = 0; bank < 8; ++bank)
        if (bank != 2 && bank != 5 && bank != paged)
            append(file, banks[bank]);
    return file;
}

// The .z80 packing: runs of 5 or more, or of 2 or more 0xED, as ED ED n b;
// the byte after a single ED is never the start of a run.
inline Bytes z80_pack(const Bytes& bytes)
{
    Bytes out;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t run = 1;
        while (i + run < bytes.size() && bytes[i + run] == bytes[i] && run < 255)
            ++run;
        if (run >= 5 || (bytes[i] == 0xED && run >= 2)) {
            append(out, {0xED, 0xED, static_cast<std::uint8_t>(run), bytes[i]});
            i += run;
        } else if (bytes[i] == 0xED) {
            out.push_back(0xED);
            if (i + 1 < bytes.size())
                out.push_back(bytes[i + 1]);
            i += 2;
        } else {
            out.push_back(bytes[i++]);
        }
    }
    return out;
}
// Version 1: PC at 6 not 0, bit 5 of byte 12 when packed, the 48K after,
// packed with the end marker 00 ED ED 00.
inline Bytes z80v1(const Bytes& ram, bool packed)
{
    Bytes header(30);
    header[6] = 0x00;
    header[7] = 0x80;
    header[12] = packed ? 0x20 : 0x00;
    return packed ? join({header, z80_pack(ram), {0, 0xED, 0xED, 0}}) : join({header, ram});
}
// Versions 2 and 3: the 30-byte header with PC 0, the extended header's
// length (23 in version 2, 54 in version 3), the extended header (PC at 32,
// the hardware mode at 34, port 0x7FFD at 35, bit 7 of byte 37 "modified
// hardware"), then each page: its length (0xFFFF: 16,384 bytes not
// packed), its number, its bytes.
inline Bytes z80_paged(std::size_t extended_length, const std::map<std::uint8_t, Bytes>& pages, std::uint8_t mode,
                       std::uint8_t port, bool packed, std::uint8_t byte37 = 0)
{
    Bytes file(30);
    Bytes extended(extended_length);
    extended[0] = 0x00;   // PC at 32
    extended[1] = 0x80;
    extended[2] = mode;
    extended[3] = port;
    extended[5] = byte37;
    append(append(file, word(extended_length)), extended);
    for (const auto& [number, bytes] : pages) {
        const Bytes data = packed ? z80_pack(bytes) : bytes;
        append(file, join({word(packed ? data.size() : 0xFFFF), {number}, data}));
    }
    return file;
}
inline Bytes z80v2(const std::map<std::uint8_t, Bytes>& pages, std::uint8_t mode, std::uint8_t port, bool packed)
{
    return z80_paged(23, pages, mode, port, packed);
}
inline Bytes z80v3(const std::map<std::uint8_t, Bytes>& pages, std::uint8_t mode, std::uint8_t port, bool packed,
                   std::uint8_t byte37 = 0)
{
    return z80_paged(54, pages, mode, port, packed, byte37);
}

// .szx: header, SPCR (border, port 0x7FFD, 0x1FFD, 0xFE, 4 reserved), and a
// RAMP chunk for each page (flags: bit 0 zlib-packed; page; bytes).
inline Bytes szx_chunk(const std::string& id, const Bytes& body) { return join({text(id), dword(body.size()), body}); }
inline Bytes szx(std::uint8_t machine, std::uint8_t port, const std::map<std::uint8_t, Bytes>& pages, bool packed = false)
{
    Bytes file = join({text("ZXST"), {1, 4, machine, 0}, szx_chunk("SPCR", {7, port, 0, 0, 0, 0, 0, 0})});
    for (const auto& [number, bytes] : pages)
        append(file, szx_chunk("RAMP", join({word(packed ? 1 : 0), {number}, bytes})));
    return file;
}

// A zlib stream of `data` in stored (not compressed) deflate blocks of at
// most 65,535 bytes: header 0x78 0x01; each block BFINAL and BTYPE 00 in a
// byte, LEN and its complement NLEN; then the Adler-32 of the data.
inline std::uint32_t adler32(const Bytes& data)
{
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}
inline Bytes zlib_stored(const Bytes& data)
{
    Bytes stream{0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t length = std::min<std::size_t>(data.size() - at, 65535);
        const bool last = at + length == data.size();
        append(stream, join({{static_cast<std::uint8_t>(last ? 1 : 0)}, word(length), word(~length & 0xFFFF)}));
        stream.insert(stream.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                      data.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < data.size());
    const std::uint32_t check = adler32(data);
    append(stream, {static_cast<std::uint8_t>(check >> 24), static_cast<std::uint8_t>(check >> 16),
                    static_cast<std::uint8_t>(check >> 8), static_cast<std::uint8_t>(check)});
    return stream;
}

// Raw deflate (RFC 1951) of stored blocks: each BFINAL and BTYPE 00 in a
// byte, LEN and NLEN, the bytes.
inline Bytes deflate_stored(const Bytes& data)
{
    Bytes stream = zlib_stored(data);
    return Bytes(stream.begin() + 2, stream.end() - 4);
}

// ---- .pzx -----------------------------------------------------------------

inline Bytes pzx_block(const std::string& tag, const Bytes& body) { return join({text(tag), dword(body.size()), body}); }
// A DATA block of whole bytes at the ROM's speed: the count of bits (bit 31,
// the first pulse's level, set), a tail pulse of 945, two pulses of 855 for a
// 0 bit and two of 1710 for a 1 bit, the bytes; `bits` in place of the count
// when given.
inline Bytes pzx_data(const Bytes& bytes, std::size_t bits = 0)
{
    return pzx_block("DATA", join({dword((bits != 0 ? bits : 8 * bytes.size()) | 0x80000000u), word(945), {2, 2},
                                   word(855), word(855), word(1710), word(1710), bytes}));
}
// The pilot tone and syncs before a block: 8,063 pulses of 2,168 (a count
// with bit 15 set, then the duration), one of 667, one of 735.
inline Bytes pzx_pilot() { return pzx_block("PULS", join({word(0x8000 | 8063), word(2168), word(667), word(735)})); }
inline Bytes pzx_pause() { return pzx_block("PAUS", dword(3500000)); }
inline Bytes pzx(std::initializer_list<Bytes> blocks)
{
    Bytes file = pzx_block("PZXT", {1, 0});
    for (const Bytes& block : blocks)
        append(file, block);
    return file;
}

// ---- .zip -----------------------------------------------------------------

// The CRC-32 of a .zip (reflected, polynomial 0xEDB88320), bit by bit.
inline std::uint32_t crc32(const Bytes& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// A member as the archive keeps it; its fields are set by zip_stored or
// zip_deflated and may then be spoiled on purpose.
struct ZipMember {
    std::string name;
    Bytes packed;                 // the bytes as they lie in the archive
    std::uint16_t method = 0;     // 0 stored, 8 deflated
    std::uint16_t flags = 0;      // bit 0: encrypted
    std::uint32_t crc = 0;
    std::size_t size = 0;         // what it unpacks to, as the headers say
    std::size_t packed_size = 0;  // as the headers say
    int local_of = -1;            // when set: the local header of that member, not one of its own
    std::uint16_t disk = 0;       // the disk it starts on
};
inline ZipMember zip_stored(const std::string& name, const Bytes& data)
{
    return {name, data, 0, 0, crc32(data), data.size(), data.size(), -1, 0};
}
// Deflated as stored deflate blocks, unless the packed bytes are given.
inline ZipMember zip_deflated(const std::string& name, const Bytes& data, const Bytes& packed = {})
{
    const Bytes stream = packed.empty() ? deflate_stored(data) : packed;
    return {name, stream, 8, 0, crc32(data), data.size(), stream.size(), -1, 0};
}

// The archive: each member's local header (signature, version 20, flags,
// method, time, date, CRC-32, sizes, name length, extra length 0, name) and
// bytes; the central directory (signature, made by, needed, flags, method,
// time, date, CRC-32, sizes, name, extra and comment lengths, disk,
// attributes, the local header's offset, name); the end record (signature,
// disk numbers, member counts, the directory's size and offset, a comment).
inline Bytes zip(const std::vector<ZipMember>& members, const std::string& comment = {})
{
    Bytes file;
    std::vector<std::size_t> local_at;
    for (const ZipMember& m : members) {
        local_at.push_back(file.size());
        if (m.local_of >= 0)
            continue;
        append(file, join({dword(0x04034B50), word(20), word(m.flags), word(m.method), word(0), word(0x21),
                           dword(m.crc), dword(m.packed_size), dword(m.size), word(m.name.size()), word(0), text(m.name), m.packed}));
    }
    const std::size_t directory_at = file.size();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ZipMember& m = members[i];
        const std::size_t local = m.local_of >= 0 ? local_at[static_cast<std::size_t>(m.local_of)] : local_at[i];
        append(file, join({dword(0x02014B50), word(0x031E), word(20), word(m.flags), word(m.method), word(0), word(0x21),
                           dword(m.crc), dword(m.packed_size), dword(m.size), word(m.name.size()), word(0), word(0),
                           word(m.disk), word(0), dword(0), dword(local), text(m.name)}));
    }
    const std::size_t directory_size = file.size() - directory_at;
    append(file, join({dword(0x06054B50), word(0), word(0), word(members.size()), word(members.size()),
                       dword(directory_size), dword(directory_at), word(comment.size()), text(comment)}));
    return file;
}

}  // namespace containers
