// The .zip archives tapes and snapshots are handed out in: their members
// found and judged, purely; the caller inflates a deflated member (zlib in
// the program, as it inflates a packed .szx page) and hands the bytes back
// to be checked.
//
// A .zip file ends with the end of central directory record; it gives
// where the central directory is, a header for each member, and each of
// those gives where the member's local header is, in front of its bytes.
// Every number is little endian:
//
//      end of central directory (22 bytes, then a comment):
//        0  signature 50 4B 05 06    10  members in all
//        4  this disk's number       12  size of the central directory
//        6  the central directory's  16  its offset in the file
//           disk                     20  length of the comment
//        8  members on this disk
//      central directory header (46 bytes, then name, extra, comment):
//        0  signature 50 4B 01 02     20  packed size
//        4  version made by           24  unpacked size
//        6  version needed            28  length of the name
//        8  flags (bit 0: encrypted)  30  length of the extra field
//       10  method (0 stored,         32  length of the comment
//           8 deflated)               34  disk the member starts on
//       12  time, 14 date             36  internal, 38 external attributes
//       16  CRC-32 of the member      42  offset of the local header
//      local header (30 bytes, then name, extra, the member's bytes):
//        0  signature 50 4B 03 04     26  length of the name
//        8  method                    28  length of the extra field
//
// A name is a path inside the archive, its folders joined by '/'; one
// ending in '/' is a folder and no member. The central directory is taken
// for the truth; a local header must stand where it says, with its method.
//
// The walk over the members, one rule for tavo-screens and the page: each
// member is read by what it is, as a file of its name would be (input_of):
// a tape or snapshot for its screens, a screen dump converted as a file;
// an archive in the archive, and anything else, passed over. What its name
// and size tell is looked at first (look(member)): a member passed over
// that way is never unpacked, and one refused (its fault) is said before
// its bytes are wanted. Then its bytes, unpacked by the caller, are
// checked and looked at again (look(member, unpacked)): a member whose
// name says nothing is judged by its first bytes. A member read gives its
// own screens and faults, their words prefixed by its name ("games/x.tap:
// ..."); an archive where none was read holds no screen (no_screen).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "container/container.h"

namespace container::zip {

// A member larger than this is refused unread, as a file of that size is:
// no tape or snapshot comes near it.
inline constexpr std::size_t largest_member = largest_file;
// What all the members read from one archive may unpack to together.
inline constexpr std::size_t largest_archive = 1024 * 1024 * 1024;
// Deflate unpacks a byte to at most 1,032 bytes (four 258-byte matches of
// 2 bits each): a member said to unpack to more is damaged, or a bomb.
inline constexpr std::size_t deflate_ratio = 1032;

enum class Method : std::uint8_t { stored, deflated };

struct Member {
    std::string name;             // its path in the archive
    Method method = Method::stored;
    std::size_t offset = 0;       // its packed bytes, in the archive
    std::size_t packed_size = 0;
    std::size_t size = 0;         // what it unpacks to, as the central directory says
    std::uint32_t crc = 0;        // the CRC-32 of what it unpacks to
    std::string fault;            // why it is not read, one plain sentence; empty when it may be
};

struct Archive {
    std::vector<Member> members;  // in the central directory's order, folders left out
    std::string fault;            // why none can be read; empty when the archive's structure holds
};

// The members of the archive `file`.
Archive read(std::span<const std::uint8_t> file);

// Whether `unpacked`, a member's bytes as stored or as the caller's
// inflater gave them (at most size + 1 of them, so that a longer member
// shows; nothing when they did not inflate), are the member's: its size and
// its CRC-32. Empty when they are; else a sentence saying why not.
std::string check(const Member& member, std::optional<std::span<const std::uint8_t>> unpacked);

// What the walk does with a member.
enum class Part : std::uint8_t {
    unpack,             // its bytes are wanted: unpack them and look again
    tape_or_snapshot,   // read as a tape or snapshot of Look::kind
    screen_dump,        // converted as a screen dump file is
    archive,            // passed over: an archive in the archive, not opened
    none,               // passed over: no tape, snapshot or screen dump
    fault,              // not read: Look::fault says why
};
struct Look {
    Part part = Part::none;
    Kind kind = Kind::tap;   // Part::tape_or_snapshot
    std::string fault;       // Part::fault: one sentence about the archive
};

// A member by its name, its size and its fault, before its bytes: Part::unpack
// when they are wanted.
Look look(const Member& member);
// A member looked at first as Part::unpack, with its bytes as check() takes
// them: a fault when they are not its own, else what they are.
Look look(const Member& member, std::optional<std::span<const std::uint8_t>> unpacked);
// Text from a file as words show it, a member's name ("games/x.tap") or a
// tape's: ASCII's printable characters, '?' for any other byte. A member's
// screens and faults are prefixed by its name so shown and ": ".
std::string shown(std::string_view name);
// Where a member read as a screen dump came from, in plain words.
std::string screen_dump_origin(const Member& member);
// The fault of an archive where no member was read: it holds no screen.
std::string no_screen(const Archive& archive);

// The CRC-32 of `bytes` (the polynomial 0xEDB88320, reflected), as a
// .zip keeps it.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace container::zip
