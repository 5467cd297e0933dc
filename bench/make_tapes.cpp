// Writes `count` one-screen tapes into `folder`, 00000.tap, 00001.tap and
// so on (a CODE header named "screen", then the screen's block), each of a
// screen of its own, and the same screens as screen dumps into `screens`,
// 00000.scr ..., for timing tavo-screens against tavo over the same
// screens.
//
//      tavo_make_tapes folder screens count
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/containers.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: tavo_make_tapes folder screens count\n", stdout);
        return 1;
    }
    const std::filesystem::path folder = argv[1], screens = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);
    for (long index = 0; index < count; ++index) {
        const containers::Bytes screen = containers::pattern(6912, static_cast<std::uint32_t>(index) * 2 + 1);
        const containers::Bytes tape = containers::tap({containers::header_block("screen"), containers::screen_block(screen)});
        char name[32];
        std::snprintf(name, sizeof name, "%05ld", index);
        if (!build::save(folder / (std::string(name) + ".tap"), tape) ||
            !build::save(screens / (std::string(name) + ".scr"), screen)) {
            std::printf("cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
