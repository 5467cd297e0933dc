// Screens inside the files a Spectrum's programs are kept in: tapes (.tap,
// .tzx) and snapshots (.sna, .z80, .szx). Pure functions on bytes in memory;
// nothing here prints or touches a file. The browser page reads such files
// with it; the program reads every file as a screen dump.
//
// Tapes. A .tap file is a row of blocks, each a 2-byte length (little
// endian) and that many bytes: a flag byte, the data, and a checksum, the
// exclusive or of the flag and the data. A block of 6914 bytes with flag 255
// holds a screen (6912 bytes of data); a header block just before it (19
// bytes, flag 0: type, 10-character name, 2 lengths, checksum) gives its
// name. A .tzx file is "ZXTape!", 0x1A and a 2-byte version, then blocks of
// an ID byte and a body whose length each kind states its own way; the
// standard-speed (0x10), turbo-speed (0x11) and pure-data (0x14) blocks carry
// the bytes of a .tap block.
//
// Snapshots. A .sna file is a 27-byte header, then RAM from address 16384
// (the screen first): 48K files end there, 49,179 bytes; 128K files go on
// with the saved PC, the saved port 0x7FFD value, a byte, and the RAM banks
// not yet saved, 131,103 or 147,487 bytes. A .z80 file is a 30-byte header,
// in version 1 followed by the 48K of RAM, and in versions 2 and 3 by an
// extended header and 16 KiB pages numbered RAM bank + 3 (on 48K machines,
// page 8 is address 16384). Both may be packed: ED ED nn bb is nn bytes bb.
// A .szx file is "ZXST", a version, a machine and flags, then chunks of a
// 4-character ID, a 4-byte length and a body: the RAMP chunks hold the RAM
// pages, zlib-packed or not, and the SPCR chunk the port 0x7FFD value.
//
// On a 128K machine the screen on show is RAM bank 5, or bank 7 when bit 3
// of port 0x7FFD is set; on a 48K machine it is the RAM at 16384 (bank 5).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "screen/screen.h"

namespace container {

enum class Kind : std::uint8_t { sna, z80, szx, tap, tzx };

// One thing found in a file, in file order: a screen, or a fault that
// stops a screen (or the rest of the file) from being read.
struct Found {
    bool screen = false;
    // Where it is: a tape's block, counted from 1; 0 in a snapshot.
    std::size_t block = 0;
    // A tape screen's name, from the header block just before it.
    std::string name;
    // A snapshot's RAM bank on show (5 or 7).
    int bank = 0;
    // The screen's bytes, unless it lies in a zlib-packed page.
    std::array<std::uint8_t, screen::memory_size> memory{};
    // A zlib-packed page (.szx): its bytes' place in the file, for the
    // caller to inflate to page_size bytes, the screen first.
    bool deflated = false;
    std::size_t deflated_offset = 0;
    std::size_t deflated_size = 0;
    // What went wrong, in plain words, when this is no screen.
    std::string fault;
};

inline constexpr std::size_t page_size = 16384;   // a RAM bank
// Said by the caller of a page that does not inflate to page_size bytes.
inline constexpr std::string_view not_inflated =
    "The RAM page that holds the screen does not unpack to 16,384 bytes: the snapshot is damaged.";

// Everything found in a file of kind `kind`. A file with no screen gives at
// least one fault saying why.
std::vector<Found> read(Kind kind, std::span<const std::uint8_t> file);

}  // namespace container
