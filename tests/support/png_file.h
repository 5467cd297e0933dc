// A PNG file read as the format lays it out, for the tests: its chunks,
// each CRC checked by the bitwise rule the PNG format gives (not
// zlib's table), and its pixels as an independent decoder, stb_image, sees
// them; an animation's frame made a still PNG of its own to be decoded so.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <stb_image.h>

#include "tests/support/shown_colours.h"

namespace png_file {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t big_endian(std::span<const std::uint8_t> at, std::size_t size = 4)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value = value << 8 | at[i];
    return value;
}

// CRC-32 as the PNG format gives it: polynomial 0xEDB88320,
// reflected, starting from all ones, inverted at the end.
inline std::uint32_t crc_of(std::span<const std::uint8_t> bytes)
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
inline ::testing::AssertionResult read_chunks(const Bytes& file, std::vector<Chunk>& chunks)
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

inline std::vector<std::string> types_of(const std::vector<Chunk>& chunks)
{
    std::vector<std::string> types;
    for (const Chunk& chunk : chunks)
        types.push_back(chunk.type);
    return types;
}

inline const Chunk& find(const std::vector<Chunk>& chunks, const std::string& type, int nth = 0)
{
    for (const Chunk& chunk : chunks)
        if (chunk.type == type && nth-- == 0)
            return chunk;
    static const Chunk none{};
    return none;
}

inline void put_chunk(Bytes& file, const std::string& type, std::span<const std::uint8_t> data)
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

// A still PNG of an animation's frame: the IHDR of the picture with the
// frame's width and height (fcTL, bytes 4 to 11), its PLTE, the frame's
// pixels as the IDAT. For the second frame, the pixels are the fdAT's data
// after its sequence number.
inline Bytes still_of_frame(const std::vector<Chunk>& chunks, const Bytes& frame_control,
                            std::span<const std::uint8_t> pixels)
{
    Bytes file{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header = find(chunks, "IHDR").data;
    if (header.size() == 13 && frame_control.size() == 26)
        std::copy(frame_control.begin() + 4, frame_control.begin() + 12, header.begin());
    put_chunk(file, "IHDR", header);
    put_chunk(file, "PLTE", find(chunks, "PLTE").data);
    put_chunk(file, "IDAT", pixels);
    put_chunk(file, "IEND", {});
    return file;
}

struct Decoded {
    int width = 0, height = 0;
    std::vector<shown::Rgb> pixels;
};

inline Decoded decode(const Bytes& file)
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

// The picture an animation shows at its second frame: the first (the
// default image), the second frame decoded and put over it at its offsets
// (fcTL bytes 12 to 19), as dispose op none and blend op source draw it.
// Empty when either does not decode or the second does not fit.
inline Decoded second_frame(const Bytes& file, const std::vector<Chunk>& chunks)
{
    Decoded canvas = decode(file);
    const Bytes control = find(chunks, "fcTL", 1).data;
    const Bytes data = find(chunks, "fdAT").data;
    if (canvas.pixels.empty() || control.size() != 26 || data.size() < 4)
        return {};
    const Decoded frame = decode(still_of_frame(chunks, control, std::span(data).subspan(4)));
    const auto x0 = static_cast<int>(big_endian(std::span(control).subspan(12)));
    const auto y0 = static_cast<int>(big_endian(std::span(control).subspan(16)));
    if (frame.pixels.empty() || x0 + frame.width > canvas.width || y0 + frame.height > canvas.height)
        return {};
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            canvas.pixels[static_cast<std::size_t>((y0 + y) * canvas.width + x0 + x)] =
                frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
    return canvas;
}

// Whether `picture` shows the 256 x 192 BMP file `bmp` at `width`: each of
// its pixels (x, y) the BMP's pixel (x * 256 / width, y * 256 / width).
inline ::testing::AssertionResult shows(const Decoded& picture, std::span<const std::uint8_t> bmp, int width)
{
    const std::vector<shown::Rgb> expected = shown::decode(bmp.data(), bmp.size());
    if (expected.empty())
        return ::testing::AssertionFailure() << "the BMP does not decode";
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

}  // namespace png_file
