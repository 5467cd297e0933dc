// Screens inside the files a Spectrum's programs are kept in: tapes (.tap,
// .tzx, read in tape.cpp; .pzx, in pzx.cpp) and snapshots (.sna, .z80,
// .szx, read in snapshot.cpp); and the .zip archives they are handed out
// in (zip.h). Pure functions on bytes in memory; nothing here prints or
// touches a file. The browser page and tavo-screens read such files with
// it; tavo itself reads every file as a screen dump.
//
// Tapes. A .tap file is a row of blocks, each a 2-byte length (little
// endian) and that many bytes: a flag byte, the data, and a checksum, the
// exclusive or of the flag and the data. A header block (19 bytes, flag 0:
// type, 10-character name, the data's length, two parameters, checksum)
// names the data block (flag 255) after it; blocks that only make the
// data's sound (a .tzx's pure tone, pulses and pauses; a .pzx's PULS, PAUS
// and BRWS) may stand between them. A screen is found three ways: a block
// of 6914 bytes with flag 255 (6912 bytes of data); the data of CODE (type
// 3) whose header's address and length cover 16384 to 23295, the screen's
// 6912 bytes (a loading screen saved with its loader, CODE 16384 of 6931
// bytes or CODE 16000 of 7296); and CODE blocks that each fill a part of
// those bytes (the bitmap at 16384, then the attributes at 22528), which
// make a screen when the last of them is loaded. A .tzx file is "ZXTape!",
// 0x1A and a 2-byte version, then blocks of an ID byte and a body whose
// length each kind states its own way; the standard-speed (0x10),
// turbo-speed (0x11) and pure-data (0x14) blocks carry the bytes of a .tap
// block. A .pzx file is blocks of a 4-letter tag, a 4-byte length and a
// body, the PZXT header first; a DATA block's bits, whole bytes, are the
// bytes of a .tap block. A tape's blocks are numbered from 1 in file order,
// every block of the file counted, whatever its kind (a .tzx's glue and
// info blocks, a .pzx's PZXT, too).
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
// On the machines paged as the 128K is (128K, +2, +2A, +3, Pentagon,
// Scorpion) the screen on show is RAM bank 5, or bank 7 when bit 3 of port
// 0x7FFD is set; on a 16K or 48K machine it is the RAM at 16384 (bank 5).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"

namespace container {

enum class Kind : std::uint8_t { sna, z80, szx, tap, tzx, pzx };
// Each kind's file-name ending, in Kind's order: the one list that the
// page (through the exports), the fuzz targets and tavo-screens read.
inline constexpr std::array<std::string_view, 6> endings{".sna", ".z80", ".szx", ".tap", ".tzx", ".pzx"};
static_assert(endings.size() == static_cast<std::size_t>(Kind::pzx) + 1, "an ending for each kind");
inline bool is_tape(Kind kind) { return kind == Kind::tap || kind == Kind::tzx || kind == Kind::pzx; }
// A tape, snapshot or archive larger than this is none: the largest real
// ones are a few MiB. It is refused before it is read, by the program and
// the page alike.
inline constexpr std::size_t largest_file = 64 * 1024 * 1024;

// A number grouped by thousands, as the words of the readers and of
// tavo-screens' listing write counts and sizes (16,384).
std::string grouped(std::uint64_t value);

// The kind of a file by its name's ending, in any (ASCII) case; none for
// any other name (input_of says what such a file is).
std::optional<Kind> kind_of(std::string_view file_name);

// What a file is, to a reader of whole folders (tavo-screens, the page):
// a tape or snapshot by its name's ending (kind_of); a .zip archive by its
// ending; a screen dump when its name ends in .scr, whatever its size, or
// when it has a screen dump's size (6912 or 6144 bytes, or those behind a
// +3DOS header); a picture, such as tavo-screens writes, by its first
// bytes (a BMP whose header gives the file's own size, or a PNG); or none
// of these. `head` is the file's first bytes, at least its first 128 when
// it is that long.
enum class Input : std::uint8_t { tape_or_snapshot, archive, screen_dump, picture, none };
Input input_of(std::string_view file_name, std::uint64_t size, std::span<const std::uint8_t> head);
// Whether the name ends in `ending` (lower case), in any (ASCII) case.
bool ends_with(std::string_view file_name, std::string_view ending);

// What one thing found in a file is: a screen; a screen in a zlib-packed
// page that the caller inflates and hands to unpack(); or a fault that
// stops a screen (or the rest of the file) from being read.
enum class What : std::uint8_t { screen, packed, fault };
struct Found {
    What what = What::fault;
    std::size_t block = 0;     // a tape's block, counted from 1 over every block of the file; 0 in a snapshot
    std::string name;          // a tape screen's name, from its header
    int bank = 0;              // a snapshot's RAM bank on show (5 or 7)
    std::string machine;       // a snapshot's machine, as its format names it ("48K", "+2A")
    std::string origin;        // plain words, one sentence: where the screen came from
    std::array<std::uint8_t, screen::memory_size> memory{};   // What::screen
    std::size_t packed_offset = 0, packed_size = 0;            // What::packed: the zlib stream in the file
    std::uint32_t packed_check = 0;                            // its Adler-32, from the stream's end
    std::string fault;         // What::fault: plain words about the file, never about a page or program
    bool no_screen = false;    // What::fault: the file holds no screen, and is not damaged
};

// A tape's header block, as it names the data block after it.
struct TapeHeader {
    std::uint8_t type = 0;       // 0 program, 1 number array, 2 character array, 3 CODE
    std::string name;            // 10 characters, trailing spaces cut, any but ASCII's printable ones as '?'
    std::size_t length = 0;      // of the data block's data
    std::size_t start = 0;       // the first parameter: CODE's address, a program's line to run
    std::size_t parameter = 0;   // the second: a program's length without its variables
};

// One block of a tape, as a lister shows it.
struct Block {
    std::size_t number = 0;              // counted as Found::block counts
    std::string_view kind;               // a .tzx kind as the format names it ("pure tone"), a .pzx tag (in the file's bytes); empty in a .tap
    std::size_t id = 0;                  // a .tzx block's ID; 0 in the other tapes
    bool carries = false;                // it carries a .tap block, of these:
    std::size_t length = 0;              //   its bytes: flag, data, checksum
    std::uint8_t flag = 0;               //   its first byte (none when length is 0)
    bool checksum_holds = false;         //   the exclusive or of all its bytes is 0
    std::optional<TapeHeader> header;    //   a header block's fields
};

inline constexpr std::size_t page_size = 16384;   // a RAM bank

// Everything found in a file of kind `kind`, in file order. A file with no
// screen gives at least one fault saying why. A tape's blocks are added to
// `blocks` when it is given, each as it is read.
std::vector<Found> read(Kind kind, std::span<const std::uint8_t> file, std::vector<Block>* blocks = nullptr);

// A packed page as the caller's inflater gave it: `inflated` holds what the
// zlib stream inflated to (the caller inflates at most page_size + 1 bytes,
// so that a longer page shows), or nothing when it did not inflate at all.
// The thing becomes a screen when it is exactly page_size bytes whose
// Adler-32 is packed_check; otherwise a fault saying the snapshot is damaged.
// Anything but a packed thing is left as it is.
void unpack(Found& found, std::optional<std::span<const std::uint8_t>> inflated);

}  // namespace container
