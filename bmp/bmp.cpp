#include "bmp/bmp.h"

#include <algorithm>

namespace bmp {

OutputImage build_bmp(const screen::ScreenImage& screen)
{
    OutputImage image{};
    std::copy(bmp_template.begin(), bmp_template.end(), image.begin());

    for (int y = 0; y < screen::height; ++y) {
        // The file holds the bottom screen line first.
        std::uint8_t* out = image.data() + header_size + static_cast<std::size_t>(screen::height - 1 - y) * row_size;
        for (int x = 0; x < screen::width; x += 8) {
            const std::uint8_t attribute = screen.memory[screen::attribute_offset(x, y)];
            const std::uint8_t ink = palette_index_map[screen::ink_code(attribute)];
            const std::uint8_t paper = palette_index_map[screen::paper_code(attribute)];
            unsigned bits = screen.memory[screen::bitmap_offset(x, y)];
            for (int pair = 0; pair < 4; ++pair, bits <<= 2) {
                const std::uint8_t left = (bits & 0x80) ? ink : paper;
                const std::uint8_t right = (bits & 0x40) ? ink : paper;
                *out++ = static_cast<std::uint8_t>(left << 4 | right);
            }
        }
    }
    return image;
}

}  // namespace bmp
