// The PNG and animated PNG: the chunks as the formats lay them out, checked
// by a reader written from the formats (tests/support/png_file.h), and the
// pixels as an independent decoder (stb_image) sees them, against the
// reference conversion's BMP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "png/png.h"
#include "screen/screen.h"
#include "tests/support/builders.h"
#include "tests/support/png_file.h"
#include "tests/support/reference.h"
#include "tests/support/shown_colours.h"
#include "tools/testcard.h"

// Named, not anonymous: the test programs are built as one unit each.
namespace png_checks {

using namespace png_file;

// The PNG of a screen: of its reference BMP (tests/support/reference.h),
// and its attributes.
bool encode(const screen::ScreenImage& screen, int width, bool animate, Bytes& file)
{
    const reference::Picture bmp = reference::build_bmp(screen);
    return png::encode(bmp, std::span(screen.memory).subspan<6144, 768>(), width, animate, file);
}

// Whether `picture` is the reference BMP of `screen` at `width`.
::testing::AssertionResult shows(const Decoded& picture, const screen::ScreenImage& screen, int width)
{
    const reference::Picture bmp = reference::build_bmp(screen);
    return png_file::shows(picture, bmp, width);
}

// A screen whose every byte differs from its neighbours, so that a shifted,
// lost or doubled byte shows; the flash bit cleared in every cell.
screen::ScreenImage numbered()
{
    screen::ScreenImage image;
    for (std::size_t i = 0; i < image.memory.size(); ++i)
        image.memory[i] = static_cast<std::uint8_t>((i * 131 + i / 256) % 256);
    for (std::size_t i = 6144; i < image.memory.size(); ++i)
        image.memory[i] &= 0x7F;
    return image;
}

// A few flashing cells in the corners and the middle, each with an
// asymmetric glyph and ink unlike paper, on the numbered screen.
screen::ScreenImage flashing()
{
    screen::ScreenImage image = numbered();
    const std::array<std::uint8_t, 8> glyph{0xFE, 0x80, 0x80, 0xFC, 0x80, 0x80, 0x80, 0x00};   // an F
    for (const auto& [column, row, ink, paper, bright] :
         {std::tuple{0, 0, build::red, build::blue, false}, std::tuple{31, 23, build::yellow, build::black, true},
          std::tuple{16, 11, build::white, build::green, false}}) {
        build::fill_cell(image, column, row, glyph);
        build::set_cell(image, column, row, build::attribute(ink, paper, bright, true));
    }
    return image;
}

// Two flashing cells apart, (5, 7) and (9, 3), on the numbered screen.
screen::ScreenImage flashing_pair()
{
    screen::ScreenImage image = numbered();
    build::fill_cell(image, 5, 7, {0xFE, 0x80, 0x80, 0xFC, 0x80, 0x80, 0x80, 0x00});
    build::set_cell(image, 5, 7, build::attribute(build::cyan, build::red, false, true));
    build::set_cell(image, 9, 3, build::attribute(build::black, build::white, true, true));
    return image;
}

// The screen with ink and paper swapped, by attribute, in its flashing cells.
screen::ScreenImage swapped(screen::ScreenImage image)
{
    for (std::size_t i = 6144; i < image.memory.size(); ++i) {
        const std::uint8_t a = image.memory[i];
        if (a & 0x80)
            image.memory[i] = static_cast<std::uint8_t>((a & 0xC0) | (a & 7) << 3 | (a >> 3 & 7));
    }
    return image;
}

TEST(PngStill, ShowsTheBmpsPixelsAtEveryWidth)
{
    const screen::ScreenImage screens[] = {testcard::draw(), numbered()};
    // 1, 3 and 8 times; halved once and five times, as thumbnails are.
    for (const int width : {256, 768, 2048, 128, 8})
        for (const screen::ScreenImage& image : screens) {
            SCOPED_TRACE("width " + std::to_string(width));
            Bytes file;
            ASSERT_TRUE(encode(image, width, true, file));
            EXPECT_TRUE(shows(decode(file), image, width));
        }
}

TEST(PngStill, ChunksAreTheFormatsAndTheImageIsIndexedAtFourBits)
{
    Bytes file;
    ASSERT_TRUE(encode(numbered(), 768, true, file));
    std::vector<Chunk> chunks;
    ASSERT_TRUE(read_chunks(file, chunks));
    EXPECT_EQ(types_of(chunks), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    const Bytes header = find(chunks, "IHDR").data;
    ASSERT_EQ(header.size(), 13u);
    EXPECT_EQ(big_endian(header), 768u);                        // width
    EXPECT_EQ(big_endian(std::span(header).subspan(4)), 576u);   // height
    EXPECT_EQ(Bytes(header.begin() + 8, header.end()), (Bytes{4, 3, 0, 0, 0}));   // 4 bits, indexed
    // The sixteen colours a viewer is to show, each once (bright black
    // is black: one entry serves both, one is grey that no code shows).
    const Bytes palette = find(chunks, "PLTE").data;
    ASSERT_EQ(palette.size(), 48u);
    for (const shown::Rgb& colour : shown::colour_of_code) {
        bool found = false;
        for (std::size_t i = 0; i < 48; i += 3)
            found = found || (palette[i] == colour.red && palette[i + 1] == colour.green && palette[i + 2] == colour.blue);
        EXPECT_TRUE(found) << int{colour.red} << "," << int{colour.green} << "," << int{colour.blue};
    }
}

TEST(PngStill, AFlashingScreenNotToBeAnimatedIsOneStillPicture)
{
    Bytes file;
    ASSERT_TRUE(encode(flashing(), 256, false, file));
    std::vector<Chunk> chunks;
    ASSERT_TRUE(read_chunks(file, chunks));
    EXPECT_EQ(types_of(chunks), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    EXPECT_TRUE(shows(decode(file), flashing(), 256));
}

TEST(PngAnimated, AFlashingScreenIsTwoFramesOf320MsLoopingForEver)
{
    // The second frame covers the flashing cells' bounds, in cells: left,
    // top, right, bottom (inclusive).
    struct Case {
        std::string what;
        screen::ScreenImage screen;
        int left, top, right, bottom;
    };
    const Case cases[] = {
        {"cells in the corners and the middle", flashing(), 0, 0, 31, 23},
        {"two cells apart", flashing_pair(), 5, 3, 9, 7},
    };
    for (const Case& c : cases)
        for (const int width : {256, 512, 768}) {
            SCOPED_TRACE(c.what + ", width " + std::to_string(width));
            const auto w = static_cast<std::uint32_t>(width), h = w * 3 / 4, cell = w / 32;
            Bytes file;
            ASSERT_TRUE(encode(c.screen, width, true, file));
            std::vector<Chunk> chunks;
            ASSERT_TRUE(read_chunks(file, chunks));
            EXPECT_EQ(types_of(chunks),
                      (std::vector<std::string>{"IHDR", "acTL", "PLTE", "fcTL", "IDAT", "fcTL", "fdAT", "IEND"}));

            const Bytes control = find(chunks, "acTL").data;
            ASSERT_EQ(control.size(), 8u);
            EXPECT_EQ(big_endian(control), 2u);                        // frames
            EXPECT_EQ(big_endian(std::span(control).subspan(4)), 0u);   // plays: for ever
            for (int frame = 0; frame < 2; ++frame) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                const Bytes f = find(chunks, "fcTL", frame).data;
                ASSERT_EQ(f.size(), 26u);
                const auto field = [&](std::size_t at, std::size_t size) { return big_endian(std::span(f).subspan(at), size); };
                const auto cells = [&](int first, int last) { return static_cast<std::uint32_t>(last - first + 1) * cell; };
                EXPECT_EQ(field(0, 4), frame == 0 ? 0u : 1u);   // sequence number
                EXPECT_EQ(field(4, 4), frame == 0 ? w : cells(c.left, c.right));
                EXPECT_EQ(field(8, 4), frame == 0 ? h : cells(c.top, c.bottom));
                EXPECT_EQ(field(12, 4), frame == 0 ? 0u : static_cast<std::uint32_t>(c.left) * cell);   // x offset
                EXPECT_EQ(field(16, 4), frame == 0 ? 0u : static_cast<std::uint32_t>(c.top) * cell);    // y offset
                // The delay, numerator over denominator seconds: 0.32.
                ASSERT_NE(field(22, 2), 0u);
                EXPECT_EQ(field(20, 2) * 100, 32 * field(22, 2));
                EXPECT_EQ(f[24], 0);   // dispose: none
                EXPECT_EQ(f[25], 0);   // blend: source
            }
            const Bytes data = find(chunks, "fdAT").data;
            ASSERT_GT(data.size(), 4u);
            EXPECT_EQ(big_endian(data), 2u);   // sequence number

            // The default image is the BMP's picture; the second frame, drawn
            // over it, ink and paper swapped in the flashing cells.
            EXPECT_TRUE(shows(decode(file), c.screen, width));
            EXPECT_TRUE(shows(second_frame(file, chunks), swapped(c.screen), width));
        }
}

TEST(PngWidths, OnlyTheDocumentedWidthsAreMade)
{
    for (const int width : {256, 512, 768, 1024, 1280, 1536, 1792, 2048, 128, 64, 32, 16, 8})
        EXPECT_TRUE(png::valid_width(width)) << width;
    for (const int width : {0, -256, 4, 255, 257, 384, 2304, 4096}) {
        SCOPED_TRACE("width " + std::to_string(width));
        Bytes file{1, 2, 3};
        EXPECT_FALSE(encode(numbered(), width, true, file));
        EXPECT_TRUE(file.empty());
    }
}

}  // namespace png_checks
