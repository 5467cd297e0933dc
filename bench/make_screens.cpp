// Writes `count` screen dumps of pseudo-random bytes into `folder`, named
// 00000.scr, 00001.scr and so on, for timing batches of runs.
//
//      tavo_make_screens folder count
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "screen/screen.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: tavo_make_screens folder count\n", stdout);
        return 1;
    }
    const std::string folder = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    std::uint32_t state = 2463534242u;
    screen::ScreenImage image;
    for (long index = 0; index < count; ++index) {
        for (auto& byte : image.memory) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        char name[32];
        std::snprintf(name, sizeof name, "%05ld.scr", index);
        const std::string path = folder + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            std::printf("cannot create %s\n", path.c_str());
            return 1;
        }
        const bool written = std::fwrite(image.memory.data(), 1, image.memory.size(), file) == image.memory.size();
        if (std::fclose(file) != 0 || !written) {
            std::printf("cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
