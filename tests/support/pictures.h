// Screens and the pictures the program must make of them, for the tests:
// the bytes of a file in, the expected BMP out, through the switches written
// the plain way (plain_screen.h) and the reference conversion (reference.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "screen/screen.h"
#include "tests/support/plain_screen.h"
#include "tests/support/reference.h"

namespace pictures {

using Bytes = std::vector<std::uint8_t>;

// A screen file whose every byte differs from its neighbours, so that any
// misplaced, lost or doubled byte shows in the output.
inline Bytes numbered(std::size_t size = 6912)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 256) % 256);
    return bytes;
}

// The BMP file of a screen.
inline Bytes bmp_of(const screen::ScreenImage& image)
{
    const reference::Picture picture = reference::build_bmp(image);
    return Bytes(picture.begin(), picture.end());
}

// The picture the program must write for a file of these bytes (its first
// 6912, the rest of the screen zero) with these switches.
inline Bytes picture_of(std::span<const std::uint8_t> file, const screen::SwitchFlags& flags = {})
{
    screen::ScreenImage image;
    std::copy_n(file.begin(), std::min<std::size_t>(file.size(), 6912), image.memory.begin());
    plain_screen::adjust(image, flags);
    return bmp_of(image);
}

// A screen with the switches carried out.
inline screen::ScreenImage adjusted(screen::ScreenImage image, const screen::SwitchFlags& flags)
{
    plain_screen::adjust(image, flags);
    return image;
}

// The screen in its second flash phase: ink and paper swapped, by
// attribute, in its flashing cells (bit 7; ink bits 0-2, paper bits 3-5).
inline screen::ScreenImage second_phase(screen::ScreenImage image)
{
    for (std::size_t i = 6144; i < image.memory.size(); ++i) {
        const std::uint8_t a = image.memory[i];
        if (a & 0x80)
            image.memory[i] = static_cast<std::uint8_t>((a & 0xC0) | (a & 7) << 3 | (a >> 3 & 7));
    }
    return image;
}

}  // namespace pictures
