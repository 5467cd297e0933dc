// The PNG and animated PNG: the chunks as the formats lay them out, checked
// by a reader written here from the formats (CRCs by the bitwise rule, not
// zlib's table), and the pixels as an independent decoder (stb_image) sees
// them, against the reference conversion's BMP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <stb_image.h>

#include "png/png.h"
#include "screen/screen.h"
#include "tests/support/builders.h"
#include "tests/support/reference.h"
#include "tests/support/shown_colours.h"
#include "tools/testcard.h"

// Named, not anonymous: the test programs are built as one unit each.
namespace png_checks {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t big_endian(std::span<const std::uint8_t> at, std::size_t size = 4)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value = value << 8 | at[i];
    return value;
}

// CRC-32 as the PNG specification gives it: polynomial 0xEDB88320,
// reflected, starting from all ones, inverted at the end.
std::uint32_t crc_of(std::span<const std::uint8_t> bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

struct Chunk {
    std::string type;
    Bytes data;
};

// The chunks of a PNG file, each checked for its CRC; a failure names what
// is wrong.
::testing::AssertionResult read_chunks(const Bytes& file, std::vector<Chunk>& chunks)
{
    const Bytes signature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < 8 || !std::equal(signature.begin(), signature.end(), file.begin()))
        return ::testing::AssertionFailure() << "no PNG signature";
    std::size_t at = 8;
    while (at < file.size()) {
        if (file.size() - at < 12)
            return ::testing::AssertionFailure() << "a chunk cut short at " << at;
        const std::uint32_t length = big_endian(std::span(file).subspan(at));
        if (file.size() - at - 12 < length)
            return ::testing::AssertionFailure() << "a chunk's data cut short at " << at;
        const auto typed = std::span(file).subspan(at + 4, 4 + length);
        Chunk chunk{std::string(typed.begin(), typed.begin() + 4), Bytes(typed.begin() + 4, typed.end())};
        if (crc_of(typed) != big_endian(std::span(file).subspan(at + 8 + length)))
            return ::testing::AssertionFailure() << chunk.type << " at " << at << ": wrong CRC";
        chunks.push_back(chunk);
        at += 12 + length;
    }
    return ::testing::AssertionSuccess();
}

std::vector<std::string> types_of(const std::vector<Chunk>& chunks)
{
    std::vector<std::string> types;
    for (const Chunk& chunk : chunks)
        types.push_back(chunk.type);
    return types;
}

const Chunk& find(const std::vector<Chunk>& chunks, const std::string& type, int nth = 0)
{
    for (const Chunk& chunk : chunks)
        if (chunk.type == type && nth-- == 0)
            return chunk;
    static const Chunk none{};
    return none;
}

void put_chunk(Bytes& file, const std::string& type, std::span<const std::uint8_t> data)
{
    Bytes typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<std::uint8_t>(data.size() >> shift));
    file.insert(file.end(), typed.begin(), typed.end());
    const std::uint32_t crc = crc_of(typed);
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(static_cast<std::uint8_t>(crc >> shift));
}

// A still PNG of an animation's frame: its IHDR and PLTE, the frame's pixels
// as the IDAT. For the second frame, the pixels are the fdAT's data after
// its sequence number.
Bytes still_of_frame(const std::vector<Chunk>& chunks, std::span<const std::uint8_t> pixels)
{
    Bytes file{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    put_chunk(file, "IHDR", find(chunks, "IHDR").data);
    put_chunk(file, "PLTE", find(chunks, "PLTE").data);
    put_chunk(file, "IDAT", pixels);
    put_chunk(file, "IEND", {});
    return file;
}

struct Decoded {
    int width = 0, height = 0;
    std::vector<shown::Rgb> pixels;
};

Decoded decode(const Bytes& file)
{
    Decoded decoded;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &decoded.width,
                                            &decoded.height, &channels, 3);
    if (pixels != nullptr)
        for (int i = 0; i < decoded.width * decoded.height; ++i)
            decoded.pixels.push_back({pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]});
    stbi_image_free(pixels);
    return decoded;
}

// Whether `picture` is the reference BMP of `screen` at `width`: each of its
// pixels (x, y) the BMP's pixel (x * 256 / width, y * 256 / width).
::testing::AssertionResult shows(const Decoded& picture, const screen::ScreenImage& screen, int width)
{
    const reference::Picture bmp = reference::build_bmp(screen);
    const std::vector<shown::Rgb> expected = shown::decode(bmp.data(), bmp.size());
    if (expected.empty())
        return ::testing::AssertionFailure() << "the reference BMP does not decode";
    if (picture.width != width || picture.height != width * 3 / 4)
        return ::testing::AssertionFailure() << "decoded as " << picture.width << " x " << picture.height;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const shown::Rgb got = picture.pixels[static_cast<std::size_t>(y * width + x)];
            const shown::Rgb want = expected[static_cast<std::size_t>(y * 256 / width * 256 + x * 256 / width)];
            if (!(got == want))
                return ::testing::AssertionFailure()
                       << "pixel " << x << ", " << y << ": " << int{got.red} << "," << int{got.green} << ","
                       << int{got.blue} << ", not " << int{want.red} << "," << int{want.green} << ","
                       << int{want.blue};
        }
    return ::testing::AssertionSuccess();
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
            ASSERT_TRUE(png::encode(image, width, true, file));
            EXPECT_TRUE(shows(decode(file), image, width));
        }
}

TEST(PngStill, ChunksAreTheFormatsAndTheImageIsIndexedAtFourBits)
{
    Bytes file;
    ASSERT_TRUE(png::encode(numbered(), 768, true, file));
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
    ASSERT_TRUE(png::encode(flashing(), 256, false, file));
    std::vector<Chunk> chunks;
    ASSERT_TRUE(read_chunks(file, chunks));
    EXPECT_EQ(types_of(chunks), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    EXPECT_TRUE(shows(decode(file), flashing(), 256));
}

TEST(PngAnimated, AFlashingScreenIsTwoFramesOf320MsLoopingForEver)
{
    for (const int width : {256, 512}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const auto w = static_cast<std::uint32_t>(width), h = w * 3 / 4;
        Bytes file;
        ASSERT_TRUE(png::encode(flashing(), width, true, file));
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
            EXPECT_EQ(field(0, 4), frame == 0 ? 0u : 1u);   // sequence number
            EXPECT_EQ(field(4, 4), w);
            EXPECT_EQ(field(8, 4), h);
            EXPECT_EQ(field(12, 4), 0u);   // x offset
            EXPECT_EQ(field(16, 4), 0u);   // y offset
            // The delay, numerator over denominator seconds: 0.32.
            ASSERT_NE(field(22, 2), 0u);
            EXPECT_EQ(field(20, 2) * 100, 32 * field(22, 2));
            EXPECT_EQ(f[24], 0);   // dispose: none
            EXPECT_EQ(f[25], 0);   // blend: source
        }
        const Bytes data = find(chunks, "fdAT").data;
        ASSERT_GT(data.size(), 4u);
        EXPECT_EQ(big_endian(data), 2u);   // sequence number

        // The default image is the BMP's picture; the second frame, ink and
        // paper swapped in the flashing cells.
        EXPECT_TRUE(shows(decode(file), flashing(), width));
        EXPECT_TRUE(shows(decode(still_of_frame(chunks, find(chunks, "IDAT").data)), flashing(), width));
        EXPECT_TRUE(shows(decode(still_of_frame(chunks, std::span(data).subspan(4))), swapped(flashing()), width));
    }
}

TEST(PngWidths, OnlyTheDocumentedWidthsAreMade)
{
    for (const int width : {256, 512, 768, 1024, 1280, 1536, 1792, 2048, 128, 64, 32, 16, 8})
        EXPECT_TRUE(png::valid_width(width)) << width;
    for (const int width : {0, -256, 4, 255, 257, 384, 2304, 4096}) {
        SCOPED_TRACE("width " + std::to_string(width));
        Bytes file{1, 2, 3};
        EXPECT_FALSE(png::encode(numbered(), width, true, file));
        EXPECT_TRUE(file.empty());
    }
}

}  // namespace png_checks
