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
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace container::zip {

// A member larger than this is refused unread, as a file of that size is:
// no tape or snapshot comes near it.
inline constexpr std::size_t largest_member = 64 * 1024 * 1024;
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

// The CRC-32 of `bytes` (the polynomial 0xEDB88320, reflected), as a
// .zip keeps it.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace container::zip
