// Test data, built from the screen format's own rules rather than from the
// program's: screens pixel by pixel and cell by cell, the +3DOS header, and
// files saved whole. The tests, the tools that draw the shipped screens,
// the fuzz seeds and the benchmark's screens all build their data here.
//
// Display memory, as the Spectrum lays it out: the bitmap byte of pixel
// (x, y) is at third * 2048 + pixel line * 256 + character row * 32 + x / 8
// (third = y / 64, character row = y / 8 mod 8, pixel line = y mod 8), the
// pixel in its bit 7 - x mod 8; the attribute of cell (column, row) is at
// 6144 + row * 32 + column, with bits 0-2 ink, 3-5 paper, 6 bright, 7 flash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

#include "screen/screen.h"

namespace build {

using Bytes = std::vector<std::uint8_t>;

// The Spectrum's colour numbers.
enum Colour : std::uint8_t { black, blue, red, magenta, green, cyan, yellow, white };

// An attribute byte.
constexpr std::uint8_t attribute(int ink, int paper, bool bright = false, bool flash = false)
{
    return static_cast<std::uint8_t>((flash ? 0x80 : 0) | (bright ? 0x40 : 0) | (paper & 7) << 3 | (ink & 7));
}

// Where pixel (x, y) lies in display memory: its byte, and its bit there.
constexpr std::size_t pixel_byte(int x, int y)
{
    const int third = y / 64, row = y / 8 % 8, line = y % 8;
    return static_cast<std::size_t>(third * 2048 + line * 256 + row * 32 + x / 8);
}
constexpr std::uint8_t pixel_bit(int x) { return static_cast<std::uint8_t>(0x80 >> (x % 8)); }

// Where the attribute of cell (column, row) lies in display memory.
constexpr std::size_t cell_byte(int column, int row) { return static_cast<std::size_t>(6144 + row * 32 + column); }

// Makes pixel (x, y) ink.
inline void set_pixel(screen::ScreenImage& image, int x, int y) { image.memory[pixel_byte(x, y)] |= pixel_bit(x); }

// Gives cell (column, row) an attribute.
inline void set_cell(screen::ScreenImage& image, int column, int row, std::uint8_t value)
{
    image.memory[cell_byte(column, row)] = value;
}

// Sets the eight pixel lines of cell (column, row), the top line first.
inline void fill_cell(screen::ScreenImage& image, int column, int row, const std::array<std::uint8_t, 8>& lines)
{
    for (int line = 0; line < 8; ++line)
        image.memory[pixel_byte(column * 8, row * 8 + line)] = lines[static_cast<std::size_t>(line)];
}

// The 6912 bytes of a screen dump.
inline Bytes bytes_of(const screen::ScreenImage& image) { return Bytes(image.memory.begin(), image.memory.end()); }

// The 128-byte header a +3 puts in front of a file of `body_size` bytes that
// it saves as code at 16384, the screen's address:
//
//      0    "PLUS3DOS", then 0x1A        9   issue 1     10   version 0
//      11   length of the whole file, header included, 4 bytes
//      15   BASIC header: type 3 (code), length, load address, 7 bytes
//      23   reserved, 0 as a +3 writes it (`reserved` here)
//      127  the sum of bytes 0 to 126, modulo 256
inline Bytes plus3dos_header(std::size_t body_size, std::uint8_t reserved = 0)
{
    Bytes header(128, reserved);
    const char signature[] = "PLUS3DOS\x1A";
    for (std::size_t i = 0; i < 9; ++i)
        header[i] = static_cast<std::uint8_t>(signature[i]);
    header[9] = 1;
    header[10] = 0;
    const std::size_t total = 128 + body_size;
    for (std::size_t i = 0; i < 4; ++i)
        header[11 + i] = static_cast<std::uint8_t>(total >> (8 * i));
    header[15] = 3;
    header[16] = static_cast<std::uint8_t>(body_size);
    header[17] = static_cast<std::uint8_t>(body_size >> 8);
    header[18] = 0x00;
    header[19] = 0x40;
    header[20] = header[21] = header[22] = 0;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 127; ++i)
        sum += header[i];
    header[127] = static_cast<std::uint8_t>(sum);
    return header;
}

// `body` as a +3 saves it: the header, then the bytes.
inline Bytes with_plus3dos_header(const Bytes& body, std::uint8_t reserved = 0)
{
    Bytes file = plus3dos_header(body.size(), reserved);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Writes `bytes` as the whole of `file`; false unless all of it was stored.
inline bool save(const std::filesystem::path& file, std::span<const std::uint8_t> bytes)
{
#ifdef _WIN32
    std::FILE* out = ::_wfopen(file.c_str(), L"wb");
#else
    std::FILE* out = std::fopen(file.c_str(), "wb");
#endif
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace build
