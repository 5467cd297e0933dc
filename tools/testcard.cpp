#include "tools/testcard.h"

#include <array>
#include <cstdint>

#include "tests/support/builders.h"

namespace testcard {

namespace {

using build::attribute;
using build::fill_cell;
using build::set_cell;
using build::set_pixel;

// An "F": no mirror, flip or turn of it looks the same.
constexpr std::array<std::uint8_t, 8> glyph_f{0x00, 0x7E, 0x40, 0x7C, 0x40, 0x40, 0x40, 0x00};

}  // namespace

screen::ScreenImage draw()
{
    screen::ScreenImage card;

    // Rows 0-2: black band with the glyph at both ends.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 32; ++column)
            set_cell(card, column, row, attribute(7, 0, true));

    // Rows 3-8: paper swatches, normal colours over bright ones, four cells each.
    for (int row = 3; row < 9; ++row)
        for (int column = 0; column < 32; ++column)
            set_cell(card, column, row, attribute(0, column / 4, row >= 6));

    // Rows 9-14: ink swatches in fine stripes on black and on white paper.
    constexpr std::array<std::uint8_t, 8> stripes{0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
    for (int row = 9; row < 15; ++row) {
        for (int column = 0; column < 32; ++column) {
            const int ink = column / 4;
            const int paper = (column % 4 < 2) ? 0 : 7;
            set_cell(card, column, row, attribute(ink, paper, row >= 12));
            fill_cell(card, column, row, stripes);
        }
    }

    // Rows 15-20: a checkerboard of every pair of colours: each third of the
    // screen looks different, so thirds out of order show.
    constexpr std::array<std::uint8_t, 8> checks{0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F};
    for (int row = 15; row < 21; ++row) {
        for (int column = 0; column < 32; ++column) {
            set_cell(card, column, row, attribute(column % 8, (column / 8 + row) % 8, row % 2 == 1));
            fill_cell(card, column, row, checks);
        }
    }

    // Rows 21-23: white band.
    for (int row = 21; row < 24; ++row)
        for (int column = 0; column < 32; ++column)
            set_cell(card, column, row, attribute(0, 7, false));

    // The glyph in the four corners, bright white on red.
    for (const auto& [column, row] : std::array<std::array<int, 2>, 4>{{{0, 0}, {31, 0}, {0, 23}, {31, 23}}}) {
        set_cell(card, column, row, attribute(7, 2, true));
        fill_cell(card, column, row, glyph_f);
    }

    // A one-pixel frame round the whole screen.
    for (int x = 0; x < screen::width; ++x) {
        set_pixel(card, x, 0);
        set_pixel(card, x, screen::height - 1);
    }
    for (int y = 0; y < screen::height; ++y) {
        set_pixel(card, 0, y);
        set_pixel(card, screen::width - 1, y);
    }
    return card;
}

}  // namespace testcard
