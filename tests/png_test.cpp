// The PNG and animated PNG: the chunks as the formats lay them out, checked
// by a reader written from the formats (tests/support/png_file.h), and the
// pixels as an independent decoder (stb_image) sees them, against the
// reference conversion's BMP; each frame's zlib stream as zlib's own
// inflate reads it, against the rows the format makes of that BMP; the
// deflater and the checksums against zlib's on inputs that stress them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "png/deflate.h"
#include "png/png.h"
#include "screen/screen.h"
#include "tests/support/builders.h"
#include "tests/support/pictures.h"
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
            EXPECT_TRUE(shows(second_frame(file, chunks), pictures::second_phase(c.screen), width));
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

// ---- The zlib streams, as zlib inflates them --------------------------------

// `stream` inflated by zlib, which checks its Adler-32 too; a failure names
// zlib's complaint, or the size when it is not `size`.
::testing::AssertionResult inflate(std::span<const std::uint8_t> stream, std::size_t size, Bytes& inflated)
{
    inflated.assign(size + 1, 0);   // a byte more, so that a longer stream shows
    uLongf length = static_cast<uLongf>(inflated.size());
    const int status = uncompress(inflated.data(), &length, stream.data(), static_cast<uLong>(stream.size()));
    if (status != Z_OK)
        return ::testing::AssertionFailure() << "zlib's uncompress says " << status;
    inflated.resize(length);
    if (length != size)
        return ::testing::AssertionFailure() << length << " bytes inflated, not " << size;
    return ::testing::AssertionSuccess();
}

// The rows of the part (x0, y0, w, h) of the picture `width` wide that shows
// the 256 x 192 4-bit BMP `bmp`, as PNG's format lays them out: each a
// filter-type byte 0, then the pixels two a byte, the left one high, the
// last byte's low half 0 when w is odd. Pixel (x, y) shows the BMP's
// (x * 256 / width, y * 256 / width); the BMP's rows are bottom up.
Bytes rows_of(const reference::Picture& bmp, int width, int x0, int y0, int w, int h)
{
    const auto pixel = [&](int x, int y) -> std::uint8_t {
        const int bx = x * 256 / width, by = y * 256 / width;
        const std::uint8_t byte = bmp[118 + static_cast<std::size_t>((191 - by) * 128 + bx / 2)];
        return static_cast<std::uint8_t>(bx % 2 == 0 ? byte >> 4 : byte & 0x0F);
    };
    Bytes rows;
    for (int y = y0; y < y0 + h; ++y) {
        rows.push_back(0);
        for (int x = x0; x < x0 + w; x += 2)
            rows.push_back(static_cast<std::uint8_t>(pixel(x, y) << 4 | (x + 1 < x0 + w ? pixel(x + 1, y) : 0)));
    }
    return rows;
}

// A screen of pseudo-random bytes, the flash bit cleared or not.
screen::ScreenImage noise(unsigned seed, bool flash)
{
    std::mt19937 random(seed);
    screen::ScreenImage image;
    for (std::uint8_t& byte : image.memory)
        byte = static_cast<std::uint8_t>(random());
    if (!flash)
        for (std::size_t i = 6144; i < image.memory.size(); ++i)
            image.memory[i] &= 0x7F;
    return image;
}

TEST(PngStreams, EveryFramesStreamInflatesByZlibToTheRowsOfTheBmp)
{
    struct Case {
        std::string what;
        screen::ScreenImage screen;
    };
    const Case cases[] = {
        {"all zero", screen::ScreenImage{}},
        {"the test card", testcard::draw()},
        {"numbered", numbered()},
        {"noise, flashing in half its cells", noise(1, true)},
        {"flashing cells in the corners and the middle", flashing()},
        {"two flashing cells apart", flashing_pair()},
    };
    for (const Case& c : cases)
        // 1, 2, 3 and 8 times (rows of 1,025 bytes); halved, and to 8.
        for (const int width : {256, 512, 768, 2048, 128, 8}) {
            SCOPED_TRACE(c.what + ", width " + std::to_string(width));
            Bytes file;
            ASSERT_TRUE(encode(c.screen, width, true, file));
            std::vector<Chunk> chunks;
            ASSERT_TRUE(read_chunks(file, chunks));
            const int height = width * 3 / 4;
            Bytes rows;
            const Bytes expected = rows_of(reference::build_bmp(c.screen), width, 0, 0, width, height);
            ASSERT_TRUE(inflate(find(chunks, "IDAT").data, expected.size(), rows));
            EXPECT_TRUE(rows == expected);
            // The second frame: its part of the picture with ink and paper
            // swapped in the flashing cells.
            const Bytes control = find(chunks, "fcTL", 1).data;
            if (control.size() != 26)
                continue;
            const auto field = [&](std::size_t at) { return static_cast<int>(big_endian(std::span(control).subspan(at))); };
            const Bytes second = rows_of(reference::build_bmp(pictures::second_phase(c.screen)), width, field(12), field(16), field(4),
                                         field(8));
            const Bytes data = find(chunks, "fdAT").data;
            ASSERT_GT(data.size(), 4u);
            ASSERT_TRUE(inflate(std::span(data).subspan(4), second.size(), rows));
            EXPECT_TRUE(rows == second);
        }
}

TEST(PngStreams, TheDeflaterKeepsEveryByteOfWhatStressesIt)
{
    std::mt19937 random(7);
    const auto noise_of = [&](std::size_t size) {
        Bytes bytes(size);
        for (std::uint8_t& byte : bytes)
            byte = static_cast<std::uint8_t>(random());
        return bytes;
    };
    // Bytes at `at` of `data` set to `value`, `count` of them.
    const auto run = [](Bytes data, std::size_t at, std::size_t count, std::uint8_t value) {
        std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(at), count, value);
        return data;
    };
    // Rows of `row` bytes: `rows` of them, each the one before (a picture
    // scaled up).
    const auto repeated = [&](std::size_t row, std::size_t rows) {
        const Bytes first = noise_of(row);
        Bytes data;
        for (std::size_t i = 0; i < rows; ++i)
            data.insert(data.end(), first.begin(), first.end());
        return data;
    };
    struct Case {
        std::string what;
        Bytes data;
        std::size_t row;
    };
    const Case cases[] = {
        {"nothing", {}, 129},
        {"one byte", {0x5A}, 129},
        {"all zero", Bytes(129 * 192), 129},
        {"noise, stored", noise_of(129 * 192), 129},
        {"noise of two frames' size at 8 times, stored in many blocks", noise_of(2 * 1025 * 1536), 1025},
        {"runs across rows", run(run(noise_of(129 * 40), 100, 700, 0x11), 2000, 1300, 0xEE), 129},
        {"runs at the end, of 1 to 9 bytes and 258", run(run(noise_of(1000), 991, 9, 3), 742, 258, 0), 129},
        {"a run that ends 1 byte short of the end", run(noise_of(3000), 2000, 999, 0x44), 129},
        {"runs of 258, 259, 260 and 516 bytes",
         run(run(run(run(noise_of(4000), 10, 258, 1), 400, 259, 2), 900, 260, 3), 1400, 516, 4), 129},
        {"rows of 1,025 bytes, each the one before", repeated(1025, 1536), 1025},
        {"rows of 129 bytes of noise, each the one before", repeated(129, 192), 129},
        {"rows of 5 bytes, the last shorter", repeated(5, 1001), 5},
        {"bytes of four values, as a cell's pixels", [&] {
             Bytes data = noise_of(129 * 192);
             for (std::uint8_t& byte : data)
                 byte = static_cast<std::uint8_t>(byte % 4 * 0x11);
             return data;
         }(), 129},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes stream{0xAB};   // appended to what is there
        png::zlib_stream(c.data, c.row, stream);
        ASSERT_FALSE(stream.empty());
        EXPECT_EQ(stream[0], 0xAB);
        Bytes inflated;
        ASSERT_TRUE(inflate(std::span(stream).subspan(1), c.data.size(), inflated));
        EXPECT_TRUE(inflated == c.data);
        // Never more than stored: 5 bytes a block of 16 KiB (png.h), the
        // zlib stream's 2 and 4.
        EXPECT_LE(stream.size() - 1, c.data.size() + 5 * (c.data.size() / 16384 + 1) + 6);
    }
}

TEST(PngStreams, MatchesReachAsFarBackAsTheWindowAndNoFarther)
{
    // A pattern of noise, zeros, the pattern again 32,768 bytes after it
    // began (the window's farthest) or 32,769 (out of reach): zlib rejects a
    // distance beyond the window, and the one in reach is taken, the
    // stream shorter by most of the pattern's bytes.
    std::mt19937 random(11);
    Bytes pattern(600);
    for (std::uint8_t& byte : pattern)
        byte = static_cast<std::uint8_t>(random());
    std::vector<std::size_t> sizes;
    for (const std::size_t distance : {std::size_t{32768}, std::size_t{32769}}) {
        SCOPED_TRACE("distance " + std::to_string(distance));
        Bytes data(distance + pattern.size() + 100, 0);
        std::copy(pattern.begin(), pattern.end(), data.begin());
        std::copy(pattern.begin(), pattern.end(), data.begin() + static_cast<std::ptrdiff_t>(distance));
        Bytes stream, inflated;
        png::zlib_stream(data, 129, stream);
        ASSERT_TRUE(inflate(stream, data.size(), inflated));
        EXPECT_TRUE(inflated == data);
        sizes.push_back(stream.size());
    }
    EXPECT_LT(sizes[0] + 500, sizes[1]);
}

TEST(PngStreams, CrcAndAdlerAreZlibsOverEveryLength)
{
    std::mt19937 random(3);
    Bytes bytes(3 * 5552 + 100);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    // Every length up to 40, the Adler-32's stretches of 5,552 bytes and
    // their neighbours, random ones; all ones, where its sums are largest.
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 40; ++length)
        lengths.push_back(length);
    for (const std::size_t length : {5551u, 5552u, 5553u, 5567u, 5568u, 5569u, 11104u, 11105u, 16656u, 16755u})
        lengths.push_back(length);
    for (int i = 0; i < 50; ++i)
        lengths.push_back(random() % bytes.size());
    for (const bool ones : {false, true})
        for (const std::size_t length : lengths) {
            SCOPED_TRACE((ones ? "0xFF bytes, length " : "noise, length ") + std::to_string(length));
            Bytes data(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            if (ones)
                std::fill(data.begin(), data.end(), 0xFF);
            EXPECT_EQ(png::crc32(0, data), crc32(0, data.data(), static_cast<uInt>(length)));
            EXPECT_EQ(png::adler32(data), adler32(1, data.data(), static_cast<uInt>(length)));
            // A CRC carried on over a second part is that of both.
            const std::size_t half = length / 3;
            EXPECT_EQ(png::crc32(png::crc32(0, std::span(data).first(half)), std::span(data).subspan(half)),
                      png::crc32(0, data));
        }
}

}  // namespace png_checks
