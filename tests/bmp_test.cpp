// The bitmap file: its header, where each pixel lands, and the colours an
// independent decoder sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <span>
#include <vector>

#include "bmp/bmp.h"
#include "screen/screen.h"
#include "tests/support/builders.h"
#include "tests/support/reference.h"
#include "tests/support/same_bytes.h"
#include "tests/support/shown_colours.h"
#include "tools/testcard.h"

namespace {

using screen::ScreenImage;

ScreenImage uniform(std::uint8_t bitmap, std::uint8_t attribute)
{
    ScreenImage image;
    std::fill_n(image.memory.begin(), 6144, bitmap);
    std::fill(image.memory.begin() + 6144, image.memory.end(), attribute);
    return image;
}

// The 118 bytes in front of the pixels are the format's, whatever the
// screen: every field of both headers and every palette entry.
TEST(BmpHeader, EveryByteBeforeThePixelsIsTheFormats)
{
    for (const ScreenImage& image : {uniform(0, 0), uniform(0xFF, 0xFF), testcard::draw()}) {
        const bmp::OutputImage file = bmp::build_bmp(image);
        ASSERT_EQ(file.size(), 24694u);
        EXPECT_TRUE(same::bmp(std::span(file).first(118), reference::header));
    }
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
        SCOPED_TRACE("bitmap " + std::to_string(c.bitmap) + ", attribute " + std::to_string(c.attribute));
        reference::Picture expected;
        std::copy(reference::header.begin(), reference::header.end(), expected.begin());
        std::fill(expected.begin() + 118, expected.end(), c.byte);
        EXPECT_TRUE(same::bmp(bmp::build_bmp(uniform(c.bitmap, c.attribute)), expected));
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
        SCOPED_TRACE("pixel " + std::to_string(c.x) + ", " + std::to_string(c.y));
        ScreenImage image = uniform(0, build::attribute(build::white, build::black));
        build::set_pixel(image, c.x, c.y);
        reference::Picture expected{};
        std::copy(reference::header.begin(), reference::header.end(), expected.begin());
        expected[c.offset] = c.high ? 0x70 : 0x07;
        EXPECT_TRUE(same::bmp(bmp::build_bmp(image), expected));
    }
}

// Every byte of the program's conversion agrees with the per-pixel one
// written from the format: on every attribute over every bitmap byte (each
// pair in a cell of its own, 768 to a screen, each screen one cell further
// on), and on random screens.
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
        ASSERT_TRUE(same::bmp(bmp::build_bmp(screens[i]), reference::build_bmp(screens[i]))) << "screen " << i;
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
            build::set_cell(image, column, row, build::attribute(ink_code(paper), paper, paper >= 8));
            build::fill_cell(image, column, row, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F});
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
    build::set_cell(image, 0, 0, build::attribute(build::white, build::blue, true));
    build::fill_cell(image, 0, 0, glyph);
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
