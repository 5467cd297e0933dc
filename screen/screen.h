// The ZX Spectrum screen as it lies in display memory.
//
// A screen dump is 6912 bytes: 6144 bytes of pixel bitmap, then 768 bytes
// of colour attributes.
//
// Bitmap: 192 lines of 32 bytes, one bit per pixel, bit 7 the leftmost pixel
// of its byte; a set bit is ink, a clear bit paper. The lines are not stored
// in screen order. The screen is cut into three thirds of 64 lines, each
// third into eight character rows of eight pixel lines, and the address of a
// line is built from those three numbers:
//
//      offset = third * 2048 + pixel line * 256 + character row * 32 + x / 8
//
//      y:  7 6 | 5 4 3 | 2 1 0          offset:  12 11 | 10 9 8 | 7 6 5 | 4..0
//          third  row   line                     third   line     row     x/8
//
// Attributes: 24 rows of 32 bytes, one byte per 8 x 8 character cell, rows
// top to bottom, cells left to right:
//
//      bit   7      6       5 4 3    2 1 0
//            flash  bright  paper    ink
//
// A colour number is three bits, green red blue: 0 black, 1 blue, 2 red,
// 3 magenta, 4 green, 5 cyan, 6 yellow, 7 white. A colour code is
// bright * 8 + colour number, 0 to 15; flash plays no part in the picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace screen {

inline constexpr int width = 256;
inline constexpr int height = 192;
inline constexpr std::size_t bitmap_size = 6144;      // 192 lines of 32 bytes
inline constexpr std::size_t attributes_size = 768;   // 24 rows of 32 cells
inline constexpr std::size_t memory_size = 6912;      // bitmap, then attributes
static_assert(bitmap_size == height * width / 8);
static_assert(attributes_size == (height / 8) * (width / 8));
static_assert(memory_size == bitmap_size + attributes_size);

// A screen saved to disk by a +3 carries this header in front of the dump.
inline constexpr std::size_t plus3dos_header_size = 128;
// Whether a file's first bytes, `head`, start with a +3DOS header.
bool has_plus3dos_header(std::span<const std::uint8_t> head);
// The most of a file that reading a screen ever looks at.
inline constexpr std::size_t file_head_size = plus3dos_header_size + memory_size;

// Display memory: bitmap at offset 0, attributes at offset bitmap_size.
struct ScreenImage {
    std::array<std::uint8_t, memory_size> memory{};
};

// The picture switches of one run. All start false and are never cleared.
struct SwitchFlags {
    bool inverse = false;
    bool black_white = false;
    bool bright_on = false;
    bool bright_off = false;
};

// Offset in display memory of the bitmap byte holding pixel (x, y); the
// pixel is bit 7 - x % 8 of it.
constexpr std::size_t bitmap_offset(int x, int y)
{
    return static_cast<std::size_t>(((y & 0xC0) << 5) | ((y & 0x07) << 8) | ((y & 0x38) << 2) |
                                    (x >> 3));
}

// Offset in display memory of the attribute byte of pixel (x, y).
constexpr std::size_t attribute_offset(int x, int y)
{
    return bitmap_size + static_cast<std::size_t>((y / 8) * 32 + x / 8);
}

// Colour code of the ink, and of the paper, of a cell with this attribute.
constexpr std::uint8_t ink_code(std::uint8_t attribute)
{
    return static_cast<std::uint8_t>(((attribute >> 3) & 8) + (attribute & 7));
}
constexpr std::uint8_t paper_code(std::uint8_t attribute)
{
    return static_cast<std::uint8_t>((attribute >> 3) & 15);
}

// The colour code, 0 to 15, that pixel (x, y) shows.
std::uint8_t colour_code(const ScreenImage& screen, int x, int y);

// Fills `screen` from the first bytes of a file, `head`, as they were read:
// the whole file when it is shorter than file_head_size, else its first
// file_head_size bytes (more are never looked at). The size rules go by
// what was read, never by a size the system reported before. Returns false
// when the file is no screen: fewer than 2 bytes once a +3DOS header is
// skipped. A file of 6144 bytes or less holds no attributes worth keeping
// and sets `black_white`. Whatever the file does not supply stays zero.
bool read_screen(std::span<const std::uint8_t> head, ScreenImage& screen, SwitchFlags& flags);

// Carries out the switches on the screen, in the fixed order inverse,
// black-white, bright on, bright off. Returns false, having changed nothing,
// when bright on and bright off are both asked for.
bool adjust_screen(ScreenImage& screen, const SwitchFlags& flags);

}  // namespace screen
