// The colour a viewer shows for each Spectrum colour code, written out
// from what the picture should look like rather than from the palette the
// program writes: normal colours at half intensity (white as light grey),
// bright ones at full intensity, bright black as black.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace shown {

struct Rgb {
    std::uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};

inline constexpr std::array<Rgb, 16> colour_of_code{{
    {0, 0, 0},       {0, 0, 128},     {128, 0, 0},     {128, 0, 128},     // black blue red magenta
    {0, 128, 0},     {0, 128, 128},   {128, 128, 0},   {192, 192, 192},   // green cyan yellow white
    {0, 0, 0},       {0, 0, 255},     {255, 0, 0},     {255, 0, 255},     // bright ...
    {0, 255, 0},     {0, 255, 255},   {255, 255, 0},   {255, 255, 255},
}};

// What an independent decoder makes of a bitmap file: 256 x 192 colours,
// top row first; empty when it cannot read the file as such.
std::vector<Rgb> decode(const std::uint8_t* file, std::size_t size);

}  // namespace shown
