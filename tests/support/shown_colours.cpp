#include "tests/support/shown_colours.h"

#include <stb_image.h>

namespace shown {

std::vector<Rgb> decode(const std::uint8_t* file, std::size_t size)
{
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(file, static_cast<int>(size), &width, &height, &channels, 3);
    std::vector<Rgb> result;
    if (pixels != nullptr && width == 256 && height == 192) {
        for (int i = 0; i < width * height; ++i)
            result.push_back({pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]});
    }
    stbi_image_free(pixels);
    return result;
}

}  // namespace shown
