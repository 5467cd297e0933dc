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
// the low one when bit 6 - 2k is.
//
// Four cells side by side make sixteen bytes of pixel data, one vector: the
// four bitmap bytes are each spread over four bytes, the two bits of each
// byte tested at once, and the colours of the four cells, which are the same
// for the eight lines of a character row, are looked up once for all eight.
// The vectors are the compiler's own (sixteen bytes, any target); on x86-64
// they are plain SSE2.

namespace bmp {

namespace {

using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Words = std::uint32_t __attribute__((vector_size(16)));

// A byte four times over, as four bytes in a row.
constexpr std::uint32_t four_of(std::uint8_t byte) { return byte * 0x01010101u; }

// A palette index in both nibbles.
constexpr std::uint8_t both_nibbles(std::uint8_t index) { return static_cast<std::uint8_t>(index << 4 | index); }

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
        table[attribute] = {four_of(both_nibbles(paper)), four_of(both_nibbles(static_cast<std::uint8_t>(ink ^ paper)))};
    }
    return table;
}

constexpr std::array<CellColours, 256> cell_colours = make_cell_colours();

// The bit of each pixel-data byte's left pixel, and of its right pixel, in
// the bitmap byte it comes from: 0x80 and 0x40 for byte 0, down to 0x02 and
// 0x01 for byte 3; the same for each of the four cells.
constexpr Bytes left_bits{0x80, 0x20, 0x08, 0x02, 0x80, 0x20, 0x08, 0x02,
                          0x80, 0x20, 0x08, 0x02, 0x80, 0x20, 0x08, 0x02};
constexpr Bytes right_bits{0x40, 0x10, 0x04, 0x01, 0x40, 0x10, 0x04, 0x01,
                           0x40, 0x10, 0x04, 0x01, 0x40, 0x10, 0x04, 0x01};

constexpr std::size_t cells_per_line = screen::width / 8;
constexpr std::size_t cells_per_vector = sizeof(Bytes) / 4;
constexpr std::size_t lines_per_row = 8;
constexpr std::size_t line_stride = 256;   // from one pixel line of a character row to the next
constexpr std::size_t character_rows = screen::height / lines_per_row;
static_assert(row_size == cells_per_line * 4);
static_assert(screen::bitmap_offset(0, 1) == line_stride);

// The colours of four cells, from their four attributes.
Bytes paper_of(const std::uint8_t* attributes)
{
    return reinterpret_cast<Bytes>(Words{cell_colours[attributes[0]].paper, cell_colours[attributes[1]].paper,
                                         cell_colours[attributes[2]].paper, cell_colours[attributes[3]].paper});
}
Bytes ink_xor_paper_of(const std::uint8_t* attributes)
{
    return reinterpret_cast<Bytes>(
        Words{cell_colours[attributes[0]].ink_xor_paper, cell_colours[attributes[1]].ink_xor_paper,
              cell_colours[attributes[2]].ink_xor_paper, cell_colours[attributes[3]].ink_xor_paper});
}

// Four bitmap bytes, each spread over the four bytes its pixels go to.
Bytes spread(const std::uint8_t* bitmap)
{
    std::uint32_t word;
    std::memcpy(&word, bitmap, sizeof word);
    const auto bytes = reinterpret_cast<Bytes>(Words{word, 0, 0, 0});
    const Bytes twice = __builtin_shufflevector(bytes, bytes, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    return __builtin_shufflevector(twice, twice, 0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7);
}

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
        // The file holds the bottom screen line first: the row's top line
        // is its last in the file, and each line below comes 128 bytes earlier.
        std::uint8_t* const out = image.data() + header_size + static_cast<std::size_t>(screen::height - 1 - top) * row_size;

        for (std::size_t cell = 0; cell < cells_per_line; cell += cells_per_vector) {
            const std::uint8_t* const cell_attributes = attributes + row * cells_per_line + cell;
            const Bytes paper = paper_of(cell_attributes);
            const Bytes ink_xor_paper = ink_xor_paper_of(cell_attributes);
            const Bytes left_colour = ink_xor_paper & 0xF0;
            const Bytes right_colour = ink_xor_paper & 0x0F;

            for (std::size_t line = 0; line < lines_per_row; ++line) {
                const Bytes bits = spread(bitmap + line * line_stride + cell);
                const auto left_ink = reinterpret_cast<Bytes>((bits & left_bits) == left_bits);
                const auto right_ink = reinterpret_cast<Bytes>((bits & right_bits) == right_bits);
                const Bytes pixels = paper ^ (left_colour & left_ink) ^ (right_colour & right_ink);
                std::memcpy(out - line * row_size + cell * 4, &pixels, sizeof pixels);
            }
        }
    }
    return image;
}

}  // namespace bmp
