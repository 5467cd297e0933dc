#include "tests/support/reference.h"

namespace reference {

bmp::OutputImage build_bmp(const screen::ScreenImage& screen)
{
    bmp::OutputImage image{};
    for (std::size_t i = 0; i < bmp::bmp_template.size(); ++i)
        image[i] = bmp::bmp_template[i];
    for (int y = 0; y < screen::height; ++y) {
        for (int x = 0; x < screen::width; ++x) {
            const int p = bmp::palette_index_map[screen::colour_code(screen, x, y)];
            const int row = screen::height - 1 - y;
            const auto offset = static_cast<std::size_t>(118 + row * 128 + x / 2);
            image[offset] = static_cast<std::uint8_t>(image[offset] | (x % 2 == 0 ? p << 4 : p));
        }
    }
    return image;
}

}  // namespace reference
