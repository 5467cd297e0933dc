// Writes `count` screen dumps of pseudo-random bytes into `folder`, named
// 00000.scr, 00001.scr and so on, for timing batches of runs.
//
//      tavo_make_screens folder count
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "screen/screen.h"
#include "tests/support/builders.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: tavo_make_screens folder count\n", stdout);
        return 1;
    }
    const std::filesystem::path folder = argv[1];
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
        if (!build::save(folder / name, image.memory)) {
            std::printf("cannot write %s\n", (folder / name).string().c_str());
            return 1;
        }
    }
    return 0;
}
