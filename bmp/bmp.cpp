#include "bmp/bmp.h"

#include <cstring>

// The pixels are built a cell at a time. The eight pixels of one cell on one
// line are one bitmap byte, and they become four bytes of pixel data:
//
//      pixel-data byte k  =  left pixel  (bit 7 - 2k) in the high nibble,
//                            right pixel (bit 6 - 2k) in the low nibble
//
// For each cell a small table gives, from its attribute, the paper's palette
// index in both nibbles of a byte and the ink's index xor the paper's,
// likewise. A byte is then paper ^ (ink_xor_paper & ink), where ink has a
// nibble of ones for each ink pixel: the high nibble when bit 7 - 2k is set,
// the low one when bit 6 - 2k is. Four such bytes are made at once, in a
// 32-bit word: the same in memory whatever the target's byte order, since
// every byte of paper and ink_xor_paper is the same.

namespace bmp {

namespace {

// A palette index in both nibbles.
constexpr std::uint8_t both_nibbles(std::uint8_t index) { return static_cast<std::uint8_t>(index << 4 | index); }

// The colours of a cell, by attribute.
struct CellColours {
    std::uint8_t paper;           // paper's index in both nibbles
    std::uint8_t ink_xor_paper;   // ink's index xor paper's, in both nibbles
};

constexpr std::array<CellColours, 256> make_cell_colours()
{
    std::array<CellColours, 256> table{};
    for (unsigned attribute = 0; attribute < 256; ++attribute) {
        const auto a = static_cast<std::uint8_t>(attribute);
        const std::uint8_t ink = palette_index_map[screen::ink_code(a)];
        const std::uint8_t paper = palette_index_map[screen::paper_code(a)];
        table[attribute] = {both_nibbles(paper), both_nibbles(static_cast<std::uint8_t>(ink ^ paper))};
    }
    return table;
}

constexpr std::array<CellColours, 256> cell_colours = make_cell_colours();

constexpr std::size_t cells_per_line = screen::width / 8;
constexpr std::size_t lines_per_row = 8;
constexpr std::size_t line_stride = 256;   // from one pixel line of a character row to the next
constexpr std::size_t character_rows = screen::height / lines_per_row;
static_assert(row_size == cells_per_line * 4);
static_assert(screen::bitmap_offset(0, 1) == line_stride);

// The ink nibbles of a bitmap byte's four pixel-data bytes, in file order:
// byte k has its high nibble set when bit 7 - 2k is, its low one when
// bit 6 - 2k is.
constexpr std::array<std::array<std::uint8_t, 4>, 256> make_ink_nibbles()
{
    std::array<std::array<std::uint8_t, 4>, 256> table{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned k = 0; k < 4; ++k)
            table[bits][k] = static_cast<std::uint8_t>((bits >> (7 - 2 * k) & 1 ? 0xF0 : 0) |
                                                       (bits >> (6 - 2 * k) & 1 ? 0x0F : 0));
    return table;
}

constexpr std::array<std::array<std::uint8_t, 4>, 256> ink_nibbles = make_ink_nibbles();

// A byte four times over, as four bytes in a row.
constexpr std::uint32_t four_of(std::uint8_t byte) { return byte * 0x01010101u; }

}  // namespace

OutputImage build_bmp(const screen::ScreenImage& screen)
{
    // Every byte is written below, so the image is not cleared first.
    OutputImage image;
    std::memcpy(image.data(), bmp_template.data(), header_size);

    const std::uint8_t* const attributes = screen.memory.data() + screen::bitmap_size;
    for (std::size_t row = 0; row < character_rows; ++row) {
        const int top = static_cast<int>(row * lines_per_row);
        const std::uint8_t* const bitmap = screen.memory.data() + screen::bitmap_offset(0, top);
        const std::uint8_t* const row_attributes = attributes + row * cells_per_line;
        // The file holds the bottom screen line first: the row's top line
        // is its last in the file, and each line below comes 128 bytes earlier.
        std::uint8_t* const out = image.data() + header_size + static_cast<std::size_t>(screen::height - 1 - top) * row_size;

        for (std::size_t cell = 0; cell < cells_per_line; ++cell) {
            const CellColours colours = cell_colours[row_attributes[cell]];
            const std::uint32_t paper = four_of(colours.paper);
            const std::uint32_t ink_xor_paper = four_of(colours.ink_xor_paper);
            for (std::size_t line = 0; line < lines_per_row; ++line) {
                std::uint32_t ink;
                std::memcpy(&ink, ink_nibbles[bitmap[line * line_stride + cell]].data(), sizeof ink);
                const std::uint32_t pixels = paper ^ (ink_xor_paper & ink);
                std::memcpy(out - line * row_size + cell * 4, &pixels, sizeof pixels);
            }
        }
    }
    return image;
}

}  // namespace bmp
