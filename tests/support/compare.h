// Where two byte strings differ, told in the terms of what they hold: for a
// bitmap file the header field by name, the palette entry and its channel,
// or the pixels and the nibble; for a screen dump the bitmap line and its
// pixels, or the attribute cell. No test framework here, so that the stress
// run, the fuzz targets and the benchmark say it the same way as the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace compare {

enum class Layout {
    bytes,    // no structure known
    bmp,      // the 24,694-byte bitmap file
    screen,   // a screen dump: bitmap, then attributes
};

using View = std::span<const std::uint8_t>;

// Empty when `got` and `expected` are the same bytes; otherwise their
// sizes, the first offset at which they differ, what each holds there and
// what that offset is, and how many bytes differ in all.
std::string difference(View got, View expected, Layout layout);

// What the byte at `offset` is in the file.
std::string where_in_bmp(std::size_t offset);
std::string where_in_screen(std::size_t offset);

}  // namespace compare
