// The bitmap file: its header, where each pixel lands, and the colours an
// independent decoder sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "bmp/bmp.h"
#include "screen/screen.h"
#include "tests/support/reference.h"
#include "tests/support/shown_colours.h"
#include "tools/testcard.h"

namespace {

using screen::ScreenImage;

std::uint32_t little_endian(const bmp::OutputImage& image, std::size_t offset, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = value << 8 | image[offset + i];
    return value;
}

ScreenImage uniform(std::uint8_t bitmap, std::uint8_t attribute)
{
    ScreenImage image;
    std::fill_n(image.memory.begin(), screen::bitmap_size, bitmap);
    std::fill(image.memory.begin() + screen::bitmap_size, image.memory.end(), attribute);
    return image;
}

TEST(BmpHeader, FieldsDescribeA256By192SixteenColourPicture)
{
    const bmp::OutputImage image = bmp::build_bmp(ScreenImage{});
    struct Field {
        std::size_t offset, size;
        std::uint32_t value;
        const char* name;
    };
    const Field fields[] = {
        {0, 2, 0x4D42, "signature BM"},  {2, 4, 24694, "file size"},    {6, 4, 0, "reserved"},
        {10, 4, 118, "pixel offset"},    {14, 4, 40, "info size"},      {18, 4, 256, "width"},
        {22, 4, 192, "height"},          {26, 2, 1, "planes"},          {28, 2, 4, "bits per pixel"},
        {30, 4, 0, "compression"},       {34, 4, 24576, "pixel bytes"}, {38, 4, 3790, "horizontal resolution"},
        {42, 4, 3780, "vertical resolution"}, {46, 4, 0, "colours used"}, {50, 4, 0, "important colours"},
    };
    for (const auto& f : fields)
        EXPECT_EQ(little_endian(image, f.offset, f.size), f.value) << f.name;
    // Palette entries are blue, green, red, 0: entry 7 is light grey, entry 9 red.
    EXPECT_EQ(little_endian(image, 54 + 4 * 7, 4), 0x00C0C0C0u);
    EXPECT_EQ(little_endian(image, 54 + 4 * 9, 4), 0x00FF0000u);
    EXPECT_EQ(little_endian(image, 54 + 4 * 4, 4), 0x00000080u);
}

TEST(BmpPixels, UniformScreensGiveUniformBytes)
{
    struct Case {
        std::uint8_t bitmap, attribute, byte;
    };
    const Case cases[] = {
        {0x00, 0x00, 0x00},   // black on black
        {0x00, 0x38, 0x77},   // white paper: light grey
        {0xFF, 0x47, 0xFF},   // bright white ink: white
        {0xFF, 0x40, 0x00},   // bright black ink: black, like normal black
        {0xAA, 0x0A, 0x14},   // red ink, blue paper, alternate pixels
        {0x55, 0x53, 0x9D},   // bright: red paper, magenta ink
    };
    for (const auto& c : cases) {
        const bmp::OutputImage image = bmp::build_bmp(uniform(c.bitmap, c.attribute));
        EXPECT_TRUE(std::equal(bmp::bmp_template.begin(), bmp::bmp_template.end(), image.begin()));
        EXPECT_TRUE(std::all_of(image.begin() + bmp::header_size, image.end(), [&](std::uint8_t b) { return b == c.byte; }))
            << "bitmap " << int(c.bitmap) << " attribute " << int(c.attribute);
    }
}

TEST(BmpPixels, RowsRunBottomUpAndTheLeftPixelTakesTheHighNibble)
{
    struct Case {
        int x, y;
        std::size_t offset;
        bool high;
    };
    const Case cases[] = {
        {0, 0, 24566, true}, {1, 0, 24566, false}, {255, 0, 24693, false},
        {0, 191, 118, true}, {255, 191, 245, false}, {100, 64, 118 + 127 * 128 + 50, true},
    };
    for (const auto& c : cases) {
        ScreenImage image = uniform(0, 0x07);   // white ink on black
        image.memory[screen::bitmap_offset(c.x, c.y)] = static_cast<std::uint8_t>(0x80 >> (c.x % 8));
        const bmp::OutputImage out = bmp::build_bmp(image);
        for (std::size_t i = bmp::header_size; i < out.size(); ++i) {
            const std::uint8_t expected = i == c.offset ? (c.high ? 0x70 : 0x07) : 0x00;
            ASSERT_EQ(out[i], expected) << "pixel " << c.x << "," << c.y << " byte " << i;
        }
    }
}

// Every byte of the program's conversion agrees with the per-pixel one: on
// every attribute over every bitmap byte (each pair in a cell of its own,
// 768 to a screen, each screen one cell further on), and on random screens.
TEST(BmpPixels, AgreesWithThePerPixelConversion)
{
    std::vector<ScreenImage> screens{uniform(0, 0), uniform(0xFF, 0xFF), testcard::draw()};
    for (unsigned first = 0; first < 256 * 256; first += 767) {
        ScreenImage image;
        for (unsigned cell = 0; cell < 768; ++cell) {
            const unsigned pair = (first + cell) % (256 * 256);
            const int x = static_cast<int>(cell % 32) * 8;
            const int y = static_cast<int>(cell / 32) * 8;
            image.memory[screen::attribute_offset(x, y)] = static_cast<std::uint8_t>(pair >> 8);
            for (int line = 0; line < 8; ++line)
                image.memory[screen::bitmap_offset(x, y + line)] = static_cast<std::uint8_t>(pair + static_cast<unsigned>(line));
        }
        screens.push_back(image);
    }
    std::mt19937 random(20261222);
    for (int i = 0; i < 50; ++i) {
        ScreenImage image;
        for (auto& byte : image.memory)
            byte = static_cast<std::uint8_t>(random());
        screens.push_back(image);
    }
    for (std::size_t i = 0; i < screens.size(); ++i)
        ASSERT_EQ(bmp::build_bmp(screens[i]), reference::build_bmp(screens[i])) << "screen " << i;
}

using shown::Rgb;

std::vector<Rgb> decode(const bmp::OutputImage& file) { return shown::decode(file.data(), file.size()); }

TEST(BmpColours, EachColourCodeShowsItsColour)
{
    const auto& colours = shown::colour_of_code;
    // Each cell shows a paper code in its left half and the code of the
    // opposite colour, as ink, in its right half. The codes shift by one from
    // cell to cell and row to row, so every code appears in every third.
    const auto paper_code = [](int x, int y) { return (x / 8 + y / 8) % 16; };
    const auto ink_code = [](int paper) { return (paper & 8) | (7 - paper % 8); };
    ScreenImage image;
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 32; ++column) {
            const int paper = paper_code(column * 8, row * 8);
            const int ink = ink_code(paper);
            const auto attribute = static_cast<std::uint8_t>((paper & 8) << 3 | (paper & 7) << 3 | (ink & 7));
            image.memory[screen::attribute_offset(column * 8, row * 8)] = attribute;
            for (int line = 0; line < 8; ++line)
                image.memory[screen::bitmap_offset(column * 8, row * 8 + line)] = 0x0F;
        }
    }
    const std::vector<Rgb> pixels = decode(bmp::build_bmp(image));
    ASSERT_EQ(pixels.size(), 256u * 192u);
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int paper = paper_code(x, y);
            const int code = x % 8 < 4 ? paper : ink_code(paper);
            ASSERT_EQ(pixels[static_cast<std::size_t>(y * 256 + x)], colours[static_cast<std::size_t>(code)])
                << "pixel " << x << "," << y;
        }
    }
}

TEST(BmpColours, AGlyphInTheTopLeftCornerStaysThere)
{
    // An "F" in the top left cell, bright white on blue; the rest black.
    const std::array<std::uint8_t, 8> glyph{0x00, 0x7E, 0x40, 0x7C, 0x40, 0x40, 0x40, 0x00};
    ScreenImage image;
    image.memory[screen::attribute_offset(0, 0)] = 0x4F;
    for (int line = 0; line < 8; ++line)
        image.memory[screen::bitmap_offset(0, line)] = glyph[static_cast<std::size_t>(line)];
    const std::vector<Rgb> pixels = decode(bmp::build_bmp(image));
    ASSERT_EQ(pixels.size(), 256u * 192u);
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 256; ++x) {
            Rgb expected{0, 0, 0};
            if (x < 8 && y < 8)
                expected = (glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1 ? Rgb{255, 255, 255} : Rgb{0, 0, 255};
            ASSERT_EQ(pixels[static_cast<std::size_t>(y * 256 + x)], expected) << "pixel " << x << "," << y;
        }
    }
}

}  // namespace
