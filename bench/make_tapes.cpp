// Writes `count` one-screen tapes into `folder`, 00000.tap, 00001.tap and
// so on (a CODE header named "screen", then the screen's block), each of a
// screen of its own, and the same screens as screen dumps into `screens`,
// 00000.scr ..., for timing tavo-screens against tavo over the same
// screens. With the name of a folder, its files of 6912 bytes are the
// screens, in the order of their names, over and over; with "still", every
// attribute's flash bit is cleared, so that no cell flashes.
//
//      tavo_make_tapes folder screens count [FOLDER] [still]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/containers.h"

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 6) {
        std::fputs("usage: tavo_make_tapes folder screens count [FOLDER] [still]\n", stdout);
        return 1;
    }
    const bool still = std::string_view(argv[argc - 1]) == "still";
    std::vector<containers::Bytes> given;
    if (argc - (still ? 1 : 0) == 5) {
        std::vector<std::filesystem::path> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(argv[4], error))
            if (entry.is_regular_file() && entry.file_size() == 6912)
                names.push_back(entry.path());
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            std::ifstream in(name, std::ios::binary);
            given.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (given.empty()) {
            std::printf("no screen of 6912 bytes in %s\n", argv[4]);
            return 1;
        }
    }
    const std::filesystem::path folder = argv[1], screens = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);
    for (long index = 0; index < count; ++index) {
        containers::Bytes screen = given.empty() ? containers::pattern(6912, static_cast<std::uint32_t>(index) * 2 + 1)
                                                 : given[static_cast<std::size_t>(index) % given.size()];
        if (still)
            for (std::size_t at = 6144; at < screen.size(); ++at)
                screen[at] &= 0x7F;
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
