// The bitmap file a screen must become, written from the two formats alone:
// the 118 bytes in front of the pixels spelled out, the colour-code-to-
// palette-index map as a table, and the conversion one pixel at a time.
// Nothing here comes from the program, so a fault in any of the program's
// tables, or in the way it packs pixels, shows as a difference.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "screen/screen.h"

namespace reference {

inline constexpr std::size_t header_size = 118;
inline constexpr std::size_t file_size = 24694;

using Picture = std::array<std::uint8_t, file_size>;

// File header, information header and palette, byte for byte.
extern const std::array<std::uint8_t, header_size> header;

// The palette index of each colour code (bright * 8 + colour number).
extern const std::array<std::uint8_t, 16> palette_index;

// The whole file that shows `screen`.
Picture build_bmp(const screen::ScreenImage& screen);

}  // namespace reference
