// The output file: a Windows bitmap of 256 x 192 pixels, 4 bits per pixel,
// 16 colours, uncompressed, 24,694 bytes in all.
//
//      offset     size   what
//      0          14     file header: "BM", file size, pixel data offset
//      14         40     information header: size, width, height, format
//      54         64     palette: 16 entries of blue, green, red, 0
//      118        24576  pixels: 192 rows of 128 bytes, bottom row first,
//                        two pixels a byte, the left one in the high nibble
//
// All numbers are little-endian. Rows of 128 bytes are a multiple of four,
// so no row carries fill bytes. The 118 bytes in front of the pixels are the
// same for every picture: bmp_template.
//
// Each Spectrum colour takes a palette entry of its own: normal colours the
// half-intensity entries (normal white is light grey), bright colours the
// full-intensity ones; bright black stays black. Entry 8, grey, is in the
// palette but no colour shows it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "screen/screen.h"

namespace bmp {

inline constexpr std::size_t file_header_size = 14;
inline constexpr std::size_t info_header_size = 40;
inline constexpr std::size_t palette_size = 16 * 4;
inline constexpr std::size_t header_size = file_header_size + info_header_size + palette_size;
inline constexpr std::size_t row_size = screen::width / 2;
inline constexpr std::size_t pixel_data_size = row_size * screen::height;
inline constexpr std::size_t file_size = header_size + pixel_data_size;
static_assert(header_size == 118);
static_assert(row_size == 128 && row_size % 4 == 0, "rows need no fill bytes");
static_assert(pixel_data_size == 24576);
static_assert(file_size == 24694);

struct Colour {
    std::uint8_t red, green, blue;
};

// The palette, by index.
inline constexpr std::array<Colour, 16> palette{{
    {0, 0, 0},         //  0 black
    {128, 0, 0},       //  1 dark red
    {0, 128, 0},       //  2 dark green
    {128, 128, 0},     //  3 dark yellow
    {0, 0, 128},       //  4 dark blue
    {128, 0, 128},     //  5 dark magenta
    {0, 128, 128},     //  6 dark cyan
    {192, 192, 192},   //  7 light grey
    {128, 128, 128},   //  8 grey
    {255, 0, 0},       //  9 red
    {0, 255, 0},       // 10 green
    {255, 255, 0},     // 11 yellow
    {0, 0, 255},       // 12 blue
    {255, 0, 255},     // 13 magenta
    {0, 255, 255},     // 14 cyan
    {255, 255, 255},   // 15 white
}};

// Palette index of each Spectrum colour code (bright * 8 + colour number).
inline constexpr std::array<std::uint8_t, 16> palette_index_map{
    0,    //  0 black
    4,    //  1 blue
    1,    //  2 red
    5,    //  3 magenta
    2,    //  4 green
    6,    //  5 cyan
    3,    //  6 yellow
    7,    //  7 white           -> light grey
    0,    //  8 bright black    -> black
    12,   //  9 bright blue
    9,    // 10 bright red
    13,   // 11 bright magenta
    10,   // 12 bright green
    14,   // 13 bright cyan
    11,   // 14 bright yellow
    15,   // 15 bright white
};

namespace detail {

template <std::size_t N>
constexpr void put(std::array<std::uint8_t, N>& bytes, std::size_t offset, std::uint32_t value, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::array<std::uint8_t, header_size> make_template()
{
    std::array<std::uint8_t, header_size> t{};
    // File header.
    put(t, 0, 'B' | 'M' << 8, 2);        // signature "BM"
    put(t, 2, file_size, 4);              // file size
    put(t, 6, 0, 2);                      // reserved
    put(t, 8, 0, 2);                      // reserved
    put(t, 10, header_size, 4);           // offset of the pixel data
    // Information header.
    put(t, 14, info_header_size, 4);      // size of this header
    put(t, 18, screen::width, 4);         // width
    put(t, 22, screen::height, 4);        // height; positive, so rows run bottom-up
    put(t, 26, 1, 2);                     // planes
    put(t, 28, 4, 2);                     // bits per pixel
    put(t, 30, 0, 4);                     // compression: none
    put(t, 34, pixel_data_size, 4);       // size of the pixel data
    // Pixels per metre: 3780 is 96 dots per inch. The horizontal figure has
    // always been 3790 in this program's files, and stays so that every
    // output is the same to the byte as those already made; viewers ignore it.
    put(t, 38, 3790, 4);                  // horizontal pixels per metre
    put(t, 42, 3780, 4);                  // vertical pixels per metre
    put(t, 46, 0, 4);                     // colours used: all
    put(t, 50, 0, 4);                     // important colours: all
    // Palette: blue, green, red, 0 for each entry.
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::size_t at = file_header_size + info_header_size + 4 * i;
        t[at + 0] = palette[i].blue;
        t[at + 1] = palette[i].green;
        t[at + 2] = palette[i].red;
        t[at + 3] = 0;
    }
    return t;
}

}  // namespace detail

// The first 118 bytes of every output file.
inline constexpr std::array<std::uint8_t, header_size> bmp_template = detail::make_template();

// The whole output file.
using OutputImage = std::array<std::uint8_t, file_size>;

// The bitmap file that shows `screen`.
OutputImage build_bmp(const screen::ScreenImage& screen);

}  // namespace bmp
