#include "bmp/bmp.h"

#include <bit>
#include <cstring>

// The pixels are built a cell at a time: the eight pixels of one cell on one
// line are one bitmap byte and become four bytes of pixel data. Two small
// tables do the work. For an attribute, its paper's palette index in both
// nibbles of a byte, and the ink's index xor the paper's, likewise. For a
// bitmap byte, the four pixel-data bytes with every ink nibble 0xF and every
// paper nibble 0. Then the four bytes are
//
//      paper ^ (ink_xor_paper & ink_mask)
//
// done on all four at once. Each table entry is held as the four bytes it
// stands for, so the result is the same whatever the machine's byte order.

namespace bmp {

namespace {

using Quad = std::array<std::uint8_t, 4>;

// Four copies of a byte, as a 32-bit value.
constexpr std::uint32_t four_of(std::uint8_t byte)
{
    return std::bit_cast<std::uint32_t>(Quad{byte, byte, byte, byte});
}

// A palette index in both nibbles.
constexpr std::uint8_t both_nibbles(std::uint8_t index)
{
    return static_cast<std::uint8_t>(index << 4 | index);
}

struct CellColours {
    std::uint32_t paper;           // paper's index in every nibble
    std::uint32_t ink_xor_paper;   // ink's index xor paper's, in every nibble
};

constexpr std::array<CellColours, 256> make_cell_colours()
{
    std::array<CellColours, 256> table{};
    for (unsigned attribute = 0; attribute < 256; ++attribute) {
        const auto a = static_cast<std::uint8_t>(attribute);
        const std::uint8_t ink = palette_index_map[screen::ink_code(a)];
        const std::uint8_t paper = palette_index_map[screen::paper_code(a)];
        table[attribute] = {four_of(both_nibbles(paper)),
                            four_of(both_nibbles(static_cast<std::uint8_t>(ink ^ paper)))};
    }
    return table;
}

// Bit 7 of a bitmap byte is its leftmost pixel, which goes into the high
// nibble of the first pixel-data byte.
constexpr std::array<std::uint32_t, 256> make_ink_masks()
{
    std::array<std::uint32_t, 256> table{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        Quad quad{};
        for (unsigned pixel = 0; pixel < 8; ++pixel) {
            if (bits & (0x80u >> pixel))
                quad[pixel / 2] = static_cast<std::uint8_t>(quad[pixel / 2] | (pixel % 2 == 0 ? 0xF0 : 0x0F));
        }
        table[bits] = std::bit_cast<std::uint32_t>(quad);
    }
    return table;
}

constexpr std::array<CellColours, 256> cell_colours = make_cell_colours();
constexpr std::array<std::uint32_t, 256> ink_masks = make_ink_masks();

constexpr int cells_per_line = screen::width / 8;
constexpr int character_rows = screen::height / 8;
static_assert(row_size == cells_per_line * sizeof(Quad));

}  // namespace

OutputImage build_bmp(const screen::ScreenImage& screen)
{
    // Every byte is written below, so the image is not cleared first.
    OutputImage image;
    std::memcpy(image.data(), bmp_template.data(), header_size);

    const std::uint8_t* const attributes = screen.memory.data() + screen::bitmap_size;
    for (int row = 0; row < character_rows; ++row) {
        // The colours of this character row's cells, shared by its eight lines.
        std::array<CellColours, cells_per_line> colours;
        for (int cell = 0; cell < cells_per_line; ++cell)
            colours[static_cast<std::size_t>(cell)] = cell_colours[attributes[row * cells_per_line + cell]];

        for (int line = 0; line < 8; ++line) {
            const int y = row * 8 + line;
            const std::uint8_t* bits = screen.memory.data() + screen::bitmap_offset(0, y);
            // The file holds the bottom screen line first.
            std::uint8_t* out = image.data() + header_size + static_cast<std::size_t>(screen::height - 1 - y) * row_size;
            for (std::size_t cell = 0; cell < cells_per_line; ++cell) {
                const std::uint32_t pixels =
                    colours[cell].paper ^ (colours[cell].ink_xor_paper & ink_masks[bits[cell]]);
                std::memcpy(out + cell * sizeof(Quad), &pixels, sizeof(Quad));
            }
        }
    }
    return image;
}

}  // namespace bmp
