// Writes the sample screen that the documentation shows:
//
//      make_sample examples/sample.scr
//
// A small scene as a Spectrum program might have drawn it: a title in
// letters, a blue sky with a sun, clouds and a flashing star, a green hill,
// a house, a tree, a sandy path and a line of coloured letters at the foot.
// As on the machine, every 8 x 8 cell has one ink and one paper, both
// normal or both bright, so the picture mixes normal and bright cells and
// each switch changes it visibly.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "screen/screen.h"
#include "tests/support/builders.h"

namespace {

using build::attribute;
using build::set_cell;
using build::set_pixel;
using enum build::Colour;

// The letters the scene writes, eight lines of eight pixels each, '#' ink.
struct Glyph {
    char letter;
    std::array<std::string_view, 8> lines;
};

constexpr std::array<Glyph, 13> font{{
    {' ', {"........", "........", "........", "........", "........", "........", "........", "........"}},
    {'A', {"........", "..####..", ".#....#.", ".#....#.", ".######.", ".#....#.", ".#....#.", "........"}},
    {'B', {"........", ".#####..", ".#....#.", ".#####..", ".#....#.", ".#....#.", ".#####..", "........"}},
    {'C', {"........", "..####..", ".#....#.", ".#......", ".#......", ".#....#.", "..####..", "........"}},
    {'E', {"........", ".######.", ".#......", ".#####..", ".#......", ".#......", ".######.", "........"}},
    {'L', {"........", ".#......", ".#......", ".#......", ".#......", ".#......", ".######.", "........"}},
    {'M', {"........", ".#....#.", ".##..##.", ".#.##.#.", ".#....#.", ".#....#.", ".#....#.", "........"}},
    {'N', {"........", ".#....#.", ".##...#.", ".#.#..#.", ".#..#.#.", ".#...##.", ".#....#.", "........"}},
    {'O', {"........", "..####..", ".#....#.", ".#....#.", ".#....#.", ".#....#.", "..####..", "........"}},
    {'P', {"........", ".#####..", ".#....#.", ".#....#.", ".#####..", ".#......", ".#......", "........"}},
    {'R', {"........", ".#####..", ".#....#.", ".#....#.", ".#####..", ".#...#..", ".#....#.", "........"}},
    {'S', {"........", "..####..", ".#......", "..####..", "......#.", ".#....#.", "..####..", "........"}},
    {'T', {"........", "#######.", "...#....", "...#....", "...#....", "...#....", "...#....", "........"}},
}};

void fill_cells(screen::ScreenImage& picture, int first_column, int first_row, int last_column, int last_row,
                std::uint8_t value)
{
    for (int row = first_row; row <= last_row; ++row)
        for (int column = first_column; column <= last_column; ++column)
            set_cell(picture, column, row, value);
}

// Writes `text` into the bitmap from cell (column, row) on; the cells keep
// the attributes they have.
void write_text(screen::ScreenImage& picture, int column, int row, std::string_view text)
{
    for (const char letter : text) {
        for (const Glyph& glyph : font) {
            if (glyph.letter != letter)
                continue;
            for (int line = 0; line < 8; ++line)
                for (int bit = 0; bit < 8; ++bit)
                    if (glyph.lines[static_cast<std::size_t>(line)][static_cast<std::size_t>(bit)] == '#')
                        set_pixel(picture, column * 8 + bit, row * 8 + line);
        }
        ++column;
    }
}

bool in_circle(int x, int y, int centre_x, int centre_y, int radius)
{
    const int dx = x - centre_x;
    const int dy = y - centre_y;
    return dx * dx + dy * dy <= radius * radius;
}

// The top of the hill at column x: two rounded humps between lines 82 and 95.
int hill_top(int x)
{
    const int left = 82 + (x - 70) * (x - 70) / 300;
    const int right = 86 + (x - 190) * (x - 190) / 400;
    const int top = left < right ? left : right;
    return top < 95 ? top : 95;
}

screen::ScreenImage draw()
{
    screen::ScreenImage picture;

    // Rows 0-1: the title, light grey on dark red; row 2: a line of bright inks.
    fill_cells(picture, 0, 0, 31, 1, attribute(white, red, false));
    write_text(picture, 9, 1, "SCREEN TO BMP");
    for (int column = 0; column < 32; ++column) {
        set_cell(picture, column, 2, attribute(1 + column % 7, black, true));
        for (int x = column * 8; x < column * 8 + 8; ++x) {
            set_pixel(picture, x, 2 * 8 + 3);
            set_pixel(picture, x, 2 * 8 + 4);
        }
    }

    // Rows 3-11: bright blue sky, white clouds.
    fill_cells(picture, 0, 3, 31, 11, attribute(white, blue, true));
    for (int y = 24; y < 96; ++y) {
        for (int x = 0; x < screen::width; ++x) {
            const bool cloud = (y <= 50 && (in_circle(x, y, 40, 44, 8) || in_circle(x, y, 54, 38, 12) ||
                                            in_circle(x, y, 70, 44, 8))) ||
                               (y <= 66 && (in_circle(x, y, 118, 62, 6) || in_circle(x, y, 128, 58, 8) ||
                                            in_circle(x, y, 140, 62, 6)));
            if (cloud)
                set_pixel(picture, x, y);
        }
    }

    // The sun, bright yellow, top right.
    fill_cells(picture, 25, 3, 28, 7, attribute(yellow, blue, true));
    for (int y = 24; y < 64; ++y)
        for (int x = 200; x < 232; ++x)
            if (in_circle(x, y, 216, 44, 13))
                set_pixel(picture, x, y);

    // A flashing star: the flash bit plays no part in the picture.
    set_cell(picture, 18, 4, attribute(white, blue, true, true));
    for (const auto& [x, y] : std::array<std::array<int, 2>, 9>{
             {{147, 33}, {147, 34}, {147, 35}, {147, 36}, {147, 37}, {145, 35}, {146, 35}, {148, 35}, {149, 35}}})
        set_pixel(picture, x, y);

    // Rows 10-11: the hill, bright green against the sky.
    fill_cells(picture, 0, 10, 31, 11, attribute(green, blue, true));
    for (int x = 0; x < screen::width; ++x)
        for (int y = hill_top(x); y < 96; ++y)
            set_pixel(picture, x, y);

    // Rows 12-19: bright green ground.
    fill_cells(picture, 0, 12, 31, 19, attribute(black, green, true));

    // The house: a red roof with a chimney over dark yellow walls with two
    // windows and a door.
    fill_cells(picture, 4, 12, 11, 13, attribute(red, green, true));
    for (int y = 97; y < 112; ++y)
        for (int x = 32; x < 96; ++x)
            if ((x - 64) * (x - 64) <= (y - 97) * (y - 97) * 4 || (x >= 78 && x < 84 && y < 106))
                set_pixel(picture, x, y);
    fill_cells(picture, 5, 14, 10, 19, attribute(black, yellow, false));
    for (int y = 112; y < 160; ++y) {
        for (int x = 40; x < 88; ++x) {
            const bool wall_edge = x == 40 || x == 87 || y == 112;
            const bool window = y >= 120 && y < 132 && ((x >= 45 && x < 57) || (x >= 71 && x < 83)) &&
                                (x == 45 || x == 56 || x == 71 || x == 82 || y == 120 || y == 131 ||
                                 x == 50 || x == 51 || x == 76 || x == 77 || y == 125 || y == 126);
            const bool door = x >= 58 && x < 70 && y >= 138;
            if (wall_edge || window || door)
                set_pixel(picture, x, y);
        }
    }

    // The tree: a crown of black leaves on the green, on a red trunk.
    for (int y = 96; y < 128; ++y)
        for (int x = 160; x < 192; ++x) {
            const bool inside = in_circle(x, y, 176, 111, 13);
            const bool rim = in_circle(x, y, 176, 111, 15) && !inside;
            const bool leaf = inside && (x + y) % 2 == 0;
            if (rim || leaf)
                set_pixel(picture, x, y);
        }
    fill_cells(picture, 21, 16, 22, 19, attribute(red, green, true));
    for (int y = 128; y < 160; ++y)
        for (int x = 172; x < 181; ++x)
            set_pixel(picture, x, y);

    // Rows 20-21: a sandy path, dotted.
    fill_cells(picture, 0, 20, 31, 21, attribute(black, yellow, true));
    for (int y = 160; y < 176; y += 3)
        for (int x = (y / 3) % 5; x < screen::width; x += 9)
            set_pixel(picture, x, y);

    // Rows 22-23: the name of the scene in bright letters of every colour
    // on black.
    fill_cells(picture, 0, 22, 31, 23, attribute(white, black, true));
    constexpr std::string_view caption = "SAMPLE SCENE";
    constexpr int caption_column = 10;
    write_text(picture, caption_column, 22, caption);
    for (int index = 0; index < static_cast<int>(caption.size()); ++index)
        set_cell(picture, caption_column + index, 22, attribute(1 + index % 7, black, true));
    return picture;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: make_sample output.scr\n", stdout);
        return 1;
    }
    return build::save(argv[1], draw().memory) ? 0 : 1;
}
