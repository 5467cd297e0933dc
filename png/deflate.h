// The PNG's own deflate and checksums, tuned to its pictures: rows of 4-bit
// pixels, each a filter byte and up to 1,024 bytes, where the same byte runs
// on, a row repeats the one above it (a picture scaled up) and a cell's
// pattern recurs along the row. The zlib stream png.h describes is made
// here; no other compressor is involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace png {

// The CRC-32 of a PNG chunk (ISO 3309, polynomial 0xEDB88320 reflected,
// from all ones, inverted at the end), of `bytes` after those `crc` was
// made of: 0 to begin, crc32(crc32(0, a), b) the CRC of a then b.
std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// The Adler-32 of `bytes`, the zlib stream's check of what it holds.
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

// `rows`, rows of `row_size` bytes each (the last may be shorter), as a
// zlib stream appended to `out`.
void zlib_stream(std::span<const std::uint8_t> rows, std::size_t row_size, std::vector<std::uint8_t>& out);

}  // namespace png
