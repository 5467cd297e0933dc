// What the tape reader (tape.cpp) and the snapshot reader (snapshot.cpp)
// share, inside container/ only: the reading of little-endian numbers, the
// numbers of the fault words, and the readers themselves, which read()
// (container.cpp) calls by kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "container/container.h"

namespace container::reading {

using Bytes = std::span<const std::uint8_t>;

// Little-endian numbers of 2, 3 and 4 bytes at `at`, which the caller has
// checked lie in `b`.
inline std::size_t le16(Bytes b, std::size_t at) { return b[at] | std::size_t{b[at + 1]} << 8; }
inline std::size_t le24(Bytes b, std::size_t at) { return le16(b, at) | std::size_t{b[at + 2]} << 16; }
inline std::size_t le32(Bytes b, std::size_t at) { return le24(b, at) | std::size_t{b[at + 3]} << 24; }

// A number in decimal digits (5), grouped by thousands as the words write
// counts and sizes (16,384), and a byte in hexadecimal (0x1A). Not
// std::to_string, which is compiled into the C++ library with the C
// library's formatted printing and its files.
std::string decimal(std::size_t value);
std::string number(std::size_t value);
std::string hex(std::size_t value);

// A fault of `block` (0 in a snapshot) in these words.
Found fault(std::size_t block, const std::string& words);

std::vector<Found> read_tap(Bytes file);
std::vector<Found> read_tzx(Bytes file);
std::vector<Found> read_sna(Bytes file);
std::vector<Found> read_z80(Bytes file);
std::vector<Found> read_szx(Bytes file);

}  // namespace container::reading
