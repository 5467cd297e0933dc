// Whether a screen's bytes are a picture (load.h gives the rule).
#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "load/load.h"

namespace load {

bool is_picture(std::span<const std::uint8_t, screen::memory_size> memory)
{
    // Nearly blank: the pixels of the commonest colour (bright black is
    // black) leave fewer than 1% to the rest.
    std::array<std::size_t, 16> pixels{};
    for (int y = 0; y < screen::height; ++y)
        for (int x = 0; x < screen::width; x += 8) {
            const std::uint8_t attribute = memory[screen::attribute_offset(x, y)];
            const std::uint8_t bits = memory[screen::bitmap_offset(x, y)];
            const auto ones = static_cast<std::size_t>(std::popcount(bits));
            auto colour = [](std::uint8_t code) { return code == 8 ? std::size_t{0} : std::size_t{code}; };
            pixels[colour(screen::ink_code(attribute))] += ones;
            pixels[colour(screen::paper_code(attribute))] += 8 - ones;
        }
    const std::size_t all = std::size_t{screen::width} * screen::height;
    if (all - *std::max_element(pixels.begin(), pixels.end()) < all / 100)
        return false;

    // Noise: many attribute values, and few neighbours alike.
    std::array<bool, 256> seen{};
    std::size_t values = 0;
    for (std::size_t i = screen::bitmap_size; i < screen::memory_size; ++i)
        if (!std::exchange(seen[std::size_t{memory[i]}], true))
            ++values;
    std::size_t pairs = 0, equal = 0;
    for (std::size_t row = 0; row < 24; ++row)
        for (std::size_t column = 0; column + 1 < 32; ++column, ++pairs) {
            const std::size_t at = screen::bitmap_size + row * 32 + column;
            equal += memory[at] == memory[at + 1] ? 1u : 0u;
        }
    for (int y = 0; y < screen::height; ++y)
        if (y % 8 != 7)
            for (int x = 0; x < screen::width; x += 8, ++pairs)
                equal += memory[screen::bitmap_offset(x, y)] == memory[screen::bitmap_offset(x, y + 1)] ? 1u : 0u;
    return values <= 32 || equal * 100 >= pairs * 8;
}

}  // namespace load
