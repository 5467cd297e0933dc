#include "tests/support/reference.h"

namespace reference {

// All numbers little-endian.
const std::array<std::uint8_t, header_size> header{
    // File header, 14 bytes.
    'B', 'M',                 //   0 signature
    0x76, 0x60, 0x00, 0x00,   //   2 file size: 24,694
    0x00, 0x00,               //   6 reserved
    0x00, 0x00,               //   8 reserved
    0x76, 0x00, 0x00, 0x00,   //  10 offset of the pixel data: 118
    // Information header, 40 bytes.
    0x28, 0x00, 0x00, 0x00,   //  14 size of the information header: 40
    0x00, 0x01, 0x00, 0x00,   //  18 width: 256
    0xC0, 0x00, 0x00, 0x00,   //  22 height: 192, positive, so the bottom row comes first
    0x01, 0x00,               //  26 planes: 1
    0x04, 0x00,               //  28 bits per pixel: 4
    0x00, 0x00, 0x00, 0x00,   //  30 compression: none
    0x00, 0x60, 0x00, 0x00,   //  34 size of the pixel data: 24,576
    0xCE, 0x0E, 0x00, 0x00,   //  38 horizontal pixels per metre: 3790
    0xC4, 0x0E, 0x00, 0x00,   //  42 vertical pixels per metre: 3780
    0x00, 0x00, 0x00, 0x00,   //  46 colours used: 0, all of them
    0x00, 0x00, 0x00, 0x00,   //  50 important colours: 0, all of them
    // Palette, 16 entries of blue, green, red, 0.
    0x00, 0x00, 0x00, 0x00,   //  54 entry  0: black          0,   0,   0
    0x00, 0x00, 0x80, 0x00,   //  58 entry  1: dark red     128,   0,   0
    0x00, 0x80, 0x00, 0x00,   //  62 entry  2: dark green     0, 128,   0
    0x00, 0x80, 0x80, 0x00,   //  66 entry  3: dark yellow  128, 128,   0
    0x80, 0x00, 0x00, 0x00,   //  70 entry  4: dark blue      0,   0, 128
    0x80, 0x00, 0x80, 0x00,   //  74 entry  5: dark magenta 128,   0, 128
    0x80, 0x80, 0x00, 0x00,   //  78 entry  6: dark cyan      0, 128, 128
    0xC0, 0xC0, 0xC0, 0x00,   //  82 entry  7: light grey   192, 192, 192
    0x80, 0x80, 0x80, 0x00,   //  86 entry  8: grey         128, 128, 128
    0x00, 0x00, 0xFF, 0x00,   //  90 entry  9: red          255,   0,   0
    0x00, 0xFF, 0x00, 0x00,   //  94 entry 10: green          0, 255,   0
    0x00, 0xFF, 0xFF, 0x00,   //  98 entry 11: yellow       255, 255,   0
    0xFF, 0x00, 0x00, 0x00,   // 102 entry 12: blue           0,   0, 255
    0xFF, 0x00, 0xFF, 0x00,   // 106 entry 13: magenta      255,   0, 255
    0xFF, 0xFF, 0x00, 0x00,   // 110 entry 14: cyan           0, 255, 255
    0xFF, 0xFF, 0xFF, 0x00,   // 114 entry 15: white        255, 255, 255
};

const std::array<std::uint8_t, 16> palette_index{
    0,    //  0 black            black
    4,    //  1 blue             dark blue
    1,    //  2 red              dark red
    5,    //  3 magenta          dark magenta
    2,    //  4 green            dark green
    6,    //  5 cyan             dark cyan
    3,    //  6 yellow           dark yellow
    7,    //  7 white            light grey
    0,    //  8 bright black     black
    12,   //  9 bright blue      blue
    9,    // 10 bright red       red
    13,   // 11 bright magenta   magenta
    10,   // 12 bright green     green
    14,   // 13 bright cyan      cyan
    11,   // 14 bright yellow    yellow
    15,   // 15 bright white     white
};

Picture build_bmp(const screen::ScreenImage& screen)
{
    Picture picture{};
    for (std::size_t i = 0; i < header_size; ++i)
        picture[i] = header[i];
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Display memory: the pixel's bitmap bit, and its cell's attribute.
            const int third = y / 64, row = y / 8 % 8, line = y % 8;
            const int bitmap_byte = third * 2048 + line * 256 + row * 32 + x / 8;
            const bool ink = (screen.memory[static_cast<std::size_t>(bitmap_byte)] >> (7 - x % 8)) & 1;
            const int attribute = screen.memory[static_cast<std::size_t>(6144 + y / 8 * 32 + x / 8)];
            const int bright = attribute >> 6 & 1;
            const int colour = ink ? attribute & 7 : attribute >> 3 & 7;
            const int index = palette_index[static_cast<std::size_t>(bright * 8 + colour)];
            // The file: rows bottom-up, 128 bytes each, the left pixel of a
            // pair in the high nibble.
            const auto at = static_cast<std::size_t>(header_size + static_cast<std::size_t>(191 - y) * 128 + static_cast<std::size_t>(x / 2));
            picture[at] = static_cast<std::uint8_t>(picture[at] | (x % 2 == 0 ? index << 4 : index));
        }
    }
    return picture;
}

}  // namespace reference
