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
// Two forms of the same work, chosen when compiling, give the same bytes on
// every target; CI tests both, the plain one on the legs whose target or
// compiler has no vectors (TAVO_PLAIN_CONVERSION forces it anywhere):
//
// - Vectors, where the target has 16-byte vector instructions (SSE2 on
//   x86-64, NEON on ARM) and the compiler has __builtin_shufflevector (clang;
//   g++ from 12 on). Sixteen cells side by side, half a line: their
//   attributes are looked up once for the eight lines of the character row,
//   and each line's sixteen bitmap bytes are spread over the sixteen times
//   four bytes their pixels go to, the two bits of each byte tested at once.
// - Plain, everywhere else (32-bit x86 and ARM, s390x, older compilers): per
//   cell and line, a second table gives the ink nibbles of each bitmap byte,
//   and four bytes are made at once in a 32-bit word.
//
// The vectors are the compiler's own and stay inside build_bmp: none is
// passed to or returned from a function, which on some targets would change
// how functions are called.

#if !defined(TAVO_PLAIN_CONVERSION) && (defined(__SSE2__) || defined(__ARM_NEON)) && defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define TAVO_VECTOR_CONVERSION 1
#endif
#endif

namespace bmp {

namespace {

// A palette index in both nibbles.
constexpr std::uint8_t both_nibbles(std::uint8_t index) { return static_cast<std::uint8_t>(index << 4 | index); }

// The colours of a cell, by attribute: two bytes, in this order in memory.
struct CellColours {
    std::uint8_t paper;           // paper's index in both nibbles
    std::uint8_t ink_xor_paper;   // ink's index xor paper's, in both nibbles
};
static_assert(sizeof(CellColours) == 2);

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

#ifdef TAVO_VECTOR_CONVERSION

using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Pairs = std::uint16_t __attribute__((vector_size(16)));   // eight CellColours
constexpr std::size_t cells_per_half = 16;                        // one vector of bitmap bytes

#else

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

#endif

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

#ifdef TAVO_VECTOR_CONVERSION
        for (std::size_t first = 0; first < cells_per_line; first += cells_per_half) {
            // The sixteen cells' colours, eight cells a vector, then each
            // colour in its own vector, one byte a cell.
            Pairs low_cells{};
            Pairs high_cells{};
            for (std::size_t cell = 0; cell < 8; ++cell) {
                std::uint16_t pair;
                std::memcpy(&pair, &cell_colours[row_attributes[first + cell]], sizeof pair);
                low_cells[cell] = pair;
                std::memcpy(&pair, &cell_colours[row_attributes[first + 8 + cell]], sizeof pair);
                high_cells[cell] = pair;
            }
            const auto low = reinterpret_cast<Bytes>(low_cells);
            const auto high = reinterpret_cast<Bytes>(high_cells);
            const Bytes papers = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14,
                                                         16, 18, 20, 22, 24, 26, 28, 30);
            const Bytes ink_xor_papers = __builtin_shufflevector(low, high, 1, 3, 5, 7, 9, 11, 13, 15,
                                                                 17, 19, 21, 23, 25, 27, 29, 31);

            // Spread: each cell's byte over the four bytes of pixel data it
            // governs, four cells a vector.
            Bytes paper[4], left_colour[4], right_colour[4];
            {
                const Bytes p_low = __builtin_shufflevector(papers, papers, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
                const Bytes p_high = __builtin_shufflevector(papers, papers, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
                const Bytes x_low = __builtin_shufflevector(ink_xor_papers, ink_xor_papers, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
                const Bytes x_high = __builtin_shufflevector(ink_xor_papers, ink_xor_papers, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
                paper[0] = __builtin_shufflevector(p_low, p_low, 0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7);
                paper[1] = __builtin_shufflevector(p_low, p_low, 8, 9, 8, 9, 10, 11, 10, 11, 12, 13, 12, 13, 14, 15, 14, 15);
                paper[2] = __builtin_shufflevector(p_high, p_high, 0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7);
                paper[3] = __builtin_shufflevector(p_high, p_high, 8, 9, 8, 9, 10, 11, 10, 11, 12, 13, 12, 13, 14, 15, 14, 15);
                const Bytes x[4] = {
                    __builtin_shufflevector(x_low, x_low, 0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7),
                    __builtin_shufflevector(x_low, x_low, 8, 9, 8, 9, 10, 11, 10, 11, 12, 13, 12, 13, 14, 15, 14, 15),
                    __builtin_shufflevector(x_high, x_high, 0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7),
                    __builtin_shufflevector(x_high, x_high, 8, 9, 8, 9, 10, 11, 10, 11, 12, 13, 12, 13, 14, 15, 14, 15),
                };
                for (std::size_t part = 0; part < 4; ++part) {
                    left_colour[part] = x[part] & 0xF0;
                    right_colour[part] = x[part] & 0x0F;
                }
            }

            // The bit of each pixel-data byte's left pixel, and of its right
            // pixel, in the bitmap byte it comes from: 0x80 and 0x40 for
            // byte 0, down to 0x02 and 0x01 for byte 3; the same for each cell.
            const Bytes left_bits{0x80, 0x20, 0x08, 0x02, 0x80, 0x20, 0x08, 0x02,
                                  0x80, 0x20, 0x08, 0x02, 0x80, 0x20, 0x08, 0x02};
            const Bytes right_bits{0x40, 0x10, 0x04, 0x01, 0x40, 0x10, 0x04, 0x01,
                                   0x40, 0x10, 0x04, 0x01, 0x40, 0x10, 0x04, 0x01};

#pragma GCC unroll 8
            for (std::size_t line = 0; line < lines_per_row; ++line) {
                Bytes bits;
                std::memcpy(&bits, bitmap + line * line_stride + first, sizeof bits);
                const Bytes twice_low = __builtin_shufflevector(bits, bits, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
                const Bytes twice_high = __builtin_shufflevector(bits, bits, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
                const Bytes spread[4] = {
                    __builtin_shufflevector(twice_low, twice_low, 0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7),
                    __builtin_shufflevector(twice_low, twice_low, 8, 9, 8, 9, 10, 11, 10, 11, 12, 13, 12, 13, 14, 15, 14, 15),
                    __builtin_shufflevector(twice_high, twice_high, 0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7),
                    __builtin_shufflevector(twice_high, twice_high, 8, 9, 8, 9, 10, 11, 10, 11, 12, 13, 12, 13, 14, 15, 14, 15),
                };
                std::uint8_t* const line_out = out - line * row_size + first * 4;
                for (std::size_t part = 0; part < 4; ++part) {
                    const auto left_ink = reinterpret_cast<Bytes>((spread[part] & left_bits) == left_bits);
                    const auto right_ink = reinterpret_cast<Bytes>((spread[part] & right_bits) == right_bits);
                    const Bytes pixels = paper[part] ^ (left_colour[part] & left_ink) ^ (right_colour[part] & right_ink);
                    std::memcpy(line_out + part * sizeof pixels, &pixels, sizeof pixels);
                }
            }
        }
#else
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
#endif
    }
    return image;
}

}  // namespace bmp
