// What the tape reader (tape.cpp) and the snapshot reader (snapshot.cpp)
// share, inside container/ only: the reading of little-endian numbers, the
// numbers of the fault words, and the readers themselves, which read()
// (container.cpp) calls by kind.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// A tape being read, block by block: what it gave so far, the header that
// names the next data block, and the screen's bytes that CODE blocks have
// filled in parts.
struct Tape {
    std::vector<Found> found;
    std::vector<Block>* blocks = nullptr;        // the listing, when asked for
    std::optional<TapeHeader> header;
    std::array<std::uint8_t, screen::memory_size> parts;     // the screen as parts have filled it (where filled says)
    std::bitset<screen::memory_size> filled;
    std::size_t first_part = 0, part_count = 0;  // the first part's block, and how many parts
};

// A block of the listing, its number and kind set.
inline Block listed(std::size_t number, std::string_view kind, std::size_t id = 0)
{
    Block block;
    block.number = number;
    block.kind = kind;
    block.id = id;
    return block;
}

// A block of a tape that carries a .tap block, `bytes`, listed as `block`.
void tape_block(Tape& tape, Block block, Bytes bytes);
// A block that carries none: one that only makes the data's sound keeps
// the header for the data block after it.
void tape_other(Tape& tape, Block block, bool only_sound);
// What the tape gave, once every block is read.
std::vector<Found> tape_end(Tape& tape);

std::vector<Found> read_tap(Bytes file, std::vector<Block>* blocks);
std::vector<Found> read_tzx(Bytes file, std::vector<Block>* blocks);
std::vector<Found> read_pzx(Bytes file, std::vector<Block>* blocks);
std::vector<Found> read_sna(Bytes file);
std::vector<Found> read_z80(Bytes file);
std::vector<Found> read_szx(Bytes file);

}  // namespace container::reading
