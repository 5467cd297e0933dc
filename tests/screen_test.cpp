// The screen model: display-memory layout, colour codes, reading a file
// under the size rules, and the switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "screen/screen.h"
#include "tests/support/builders.h"
#include "tests/support/pictures.h"
#include "tests/support/same_bytes.h"

namespace {

using screen::ScreenImage;
using screen::SwitchFlags;

TEST(Layout, PixelsLieInTheInterleavedLineOrder)
{
    struct Case {
        int x, y;
        std::size_t offset;
    };
    const Case cases[] = {
        {0, 0, 0},       {7, 0, 0},       {8, 0, 1},       {255, 0, 31},
        {0, 1, 256},     {0, 7, 1792},    {0, 8, 32},      {0, 9, 288},
        {0, 63, 2016},   {0, 64, 2048},   {0, 128, 4096},  {255, 191, 6143},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen::bitmap_offset(c.x, c.y), c.offset) << "pixel " << c.x << "," << c.y;
}

TEST(Layout, EveryBitmapByteHoldsExactlyOneRunOfEightPixels)
{
    std::set<std::size_t> seen;
    for (int y = 0; y < screen::height; ++y)
        for (int x = 0; x < screen::width; x += 8)
            seen.insert(screen::bitmap_offset(x, y));
    EXPECT_EQ(seen.size(), screen::bitmap_size);
    EXPECT_EQ(*seen.rbegin(), screen::bitmap_size - 1);
}

TEST(Layout, AttributesAreRowsOfCellsInScreenOrder)
{
    EXPECT_EQ(screen::attribute_offset(0, 0), 6144u);
    EXPECT_EQ(screen::attribute_offset(7, 7), 6144u);
    EXPECT_EQ(screen::attribute_offset(8, 0), 6145u);
    EXPECT_EQ(screen::attribute_offset(0, 8), 6176u);
    EXPECT_EQ(screen::attribute_offset(0, 64), 6400u);
    EXPECT_EQ(screen::attribute_offset(255, 191), 6911u);
}

// One cell at (x, y) with the given attribute, and its leftmost pixel set
// or clear.
ScreenImage one_cell(int x, int y, std::uint8_t attribute, bool ink)
{
    ScreenImage image;
    build::set_cell(image, x / 8, y / 8, attribute);
    if (ink)
        build::set_pixel(image, x, y);
    return image;
}

TEST(ColourCode, InkAndPaperTakeBrightButNeverFlash)
{
    struct Case {
        std::uint8_t attribute;
        std::uint8_t ink, paper;
    };
    const Case cases[] = {
        {0x00, 0, 0},     // black on black
        {0x07, 7, 0},     // white ink
        {0x38, 0, 7},     // white paper
        {0xC7, 15, 8},    // flash, bright, black paper, white ink
        {0x43, 11, 8},    // bright magenta ink
        {0x45, 13, 8},    // bright cyan ink
        {0x92, 2, 2},     // flash, red ink on red paper
        {0x7F, 15, 15},   // bright white on bright white
        {0x29, 1, 5},     // blue ink, cyan paper
    };
    for (const auto& c : cases) {
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{133, 77}, std::pair{255, 191}}) {
            EXPECT_EQ(screen::colour_code(one_cell(x, y, c.attribute, true), x, y), c.ink)
                << "attribute " << int(c.attribute) << " at " << x << "," << y;
            EXPECT_EQ(screen::colour_code(one_cell(x, y, c.attribute, false), x, y), c.paper)
                << "attribute " << int(c.attribute) << " at " << x << "," << y;
        }
    }
}

TEST(ColourCode, BitSevenIsTheLeftmostPixel)
{
    ScreenImage image;
    build::set_cell(image, 0, 0, 0x0F);   // blue paper, white ink
    image.memory[0] = 0x80;
    image.memory[6143] = 0x01;
    build::set_cell(image, 31, 23, 0x0F);
    EXPECT_EQ(screen::colour_code(image, 0, 0), 7);
    EXPECT_EQ(screen::colour_code(image, 1, 0), 1);
    EXPECT_EQ(screen::colour_code(image, 7, 0), 1);
    EXPECT_EQ(screen::colour_code(image, 255, 191), 7);
    EXPECT_EQ(screen::colour_code(image, 254, 191), 1);
}

// A file of `size` bytes, 1, 2, 3 ... 255, 1, 2 ..., never zero, so that every
// copied byte can be told from a zero one.
std::vector<std::uint8_t> never_zero(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 255 + 1);
    return bytes;
}

// The screen that the first `count` bytes of `file` make, the rest zero.
ScreenImage first_bytes(const std::vector<std::uint8_t>& file, std::size_t count)
{
    ScreenImage image;
    std::copy_n(file.begin(), count, image.memory.begin());
    return image;
}

TEST(ReadScreen, SizeRules)
{
    // The rules go by the bytes read, which the driver stops at
    // file_head_size however large the file is.
    struct Case {
        std::size_t content;       // the bytes read
        bool valid;
        bool black_white;
        std::size_t copied;        // leading bytes that reach the screen
    };
    const Case cases[] = {
        {0, false, false, 0},
        {1, false, false, 0},
        {2, true, true, 2},
        {3000, true, true, 3000},       // a file that shrank after its size was taken is judged so too
        {6143, true, true, 6143},
        {6144, true, true, 6144},
        {6145, true, false, 6145},      // one attribute, the rest black on black
        {6912, true, false, 6912},
        {7000, true, false, 6912},      // bytes past 6912 are never used
        {7040, true, false, 6912},      // nor are they copied when handed over
    };
    for (const auto& c : cases) {
        const auto file = never_zero(c.content);
        ScreenImage image;
        SwitchFlags flags;
        EXPECT_EQ(screen::read_screen(file, image, flags), c.valid) << "bytes " << c.content;
        EXPECT_EQ(flags.black_white, c.black_white) << "bytes " << c.content;
        EXPECT_TRUE(same::screen(image.memory, first_bytes(file, c.copied).memory)) << "bytes " << c.content;
        EXPECT_FALSE(flags.inverse || flags.bright_on || flags.bright_off);
    }
}

TEST(ReadScreen, KeepsBlackWhiteOnceSet)
{
    const auto file = never_zero(6912);
    ScreenImage image;
    SwitchFlags flags;
    flags.black_white = true;
    EXPECT_TRUE(screen::read_screen(file, image, flags));
    EXPECT_TRUE(flags.black_white);
}

TEST(ReadScreen, SkipsAPlus3dosHeader)
{
    struct Case {
        std::size_t screen_bytes;   // what follows the header
        std::uint8_t reserved;      // the header's reserved bytes, all of which the checksum covers
        bool valid;
        bool black_white;
    };
    const Case cases[] = {{6912, 0, true, false}, {6912, 0xA5, true, false}, {6144, 0, true, true},
                          {2, 0, true, true},     {1, 0, false, false},      {0, 0, false, false}};
    for (const auto& c : cases) {
        const auto body = never_zero(c.screen_bytes);
        const auto file = build::with_plus3dos_header(body, c.reserved);
        ScreenImage image;
        SwitchFlags flags;
        EXPECT_EQ(screen::read_screen(file, image, flags), c.valid) << c.screen_bytes;
        EXPECT_EQ(flags.black_white, c.black_white) << c.screen_bytes;
        if (c.valid) {
            EXPECT_TRUE(same::screen(image.memory, first_bytes(body, c.screen_bytes).memory)) << c.screen_bytes;
        }
    }
}

TEST(ReadScreen, ReadsAFileWithAFlawedHeaderAsItIs)
{
    auto good = build::plus3dos_header(6912);
    auto bad_sum = good;
    bad_sum[127] ^= 1;
    auto no_eof_byte = good;
    no_eof_byte[8] = ' ';
    no_eof_byte[127] = static_cast<std::uint8_t>(no_eof_byte[127] + ' ' - 0x1A);
    for (auto file : {bad_sum, no_eof_byte}) {
        file.resize(7040, 0x55);
        ScreenImage image;
        SwitchFlags flags;
        ASSERT_TRUE(screen::read_screen(file, image, flags));
        EXPECT_EQ(image.memory[0], 'P');
        EXPECT_TRUE(same::screen(image.memory, first_bytes(file, 6912).memory));
    }
}

// The adjustments, against a screen whose bytes all differ from what any
// adjustment makes of them.
struct Adjusted {
    bool carried_out;
    ScreenImage image;
};

ScreenImage sample_screen()
{
    ScreenImage image;
    for (std::size_t i = 0; i < screen::memory_size; ++i)
        image.memory[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return image;
}

Adjusted adjust(SwitchFlags flags)
{
    Adjusted result{false, sample_screen()};
    result.carried_out = screen::adjust_screen(result.image, flags);
    return result;
}

TEST(AdjustScreen, SwitchesApplyInTheirFixedOrder)
{
    struct Case {
        const char* name;
        SwitchFlags flags;
    };
    const Case cases[] = {
        {"none", {}},
        {"inverse", {true, false, false, false}},
        {"black-white", {false, true, false, false}},
        {"bright on", {false, false, true, false}},
        {"bright off", {false, false, false, true}},
        {"inverse black-white", {true, true, false, false}},
        {"black-white bright on", {false, true, true, false}},
        {"black-white bright off", {false, true, false, true}},
        {"inverse bright on", {true, false, true, false}},
        {"all but bright off", {true, true, true, false}},
        {"all but bright on", {true, true, false, true}},
    };
    for (const auto& c : cases) {
        const ScreenImage expected = pictures::adjusted(sample_screen(), c.flags);
        const Adjusted result = adjust(c.flags);
        EXPECT_TRUE(result.carried_out) << c.name;
        EXPECT_TRUE(same::screen(result.image.memory, expected.memory)) << c.name;
    }
}

TEST(AdjustScreen, RefusesBrightOnWithBrightOffAndChangesNothing)
{
    for (const SwitchFlags flags : {SwitchFlags{false, false, true, true}, SwitchFlags{true, true, true, true}}) {
        const Adjusted result = adjust(flags);
        EXPECT_FALSE(result.carried_out);
        EXPECT_TRUE(same::screen(result.image.memory, sample_screen().memory));
    }
}

}  // namespace
