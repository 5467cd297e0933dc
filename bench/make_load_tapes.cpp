// Writes `count` tapes whose blocks hold no screen into `folder`, so that
// tavo-screens loads each (bench/load.sh): the tests' own turbo loader
// that unpacks its screen (00000.tzx, 00001.tzx, ...), every other one
// waiting for a key first, each tape's pilot a little longer than the one
// before, so that no two are alike.
//
//      tavo_make_load_tapes folder count
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/load_tapes.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: tavo_make_load_tapes folder count\n", stderr);
        return 1;
    }
    const std::string folder = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    for (long i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05ld.tzx", i);
        load_tapes::Turbo turbo;
        turbo.pilot_count = static_cast<std::uint16_t>(2000 + i);
        const load_tapes::Bytes tape = load_tapes::own_loader_tape(turbo, i % 2 == 1);
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(tape.data()), static_cast<std::streamsize>(tape.size()));
        if (!out) {
            std::fprintf(stderr, "%s/%s cannot be written\n", folder.c_str(), name);
            return 1;
        }
    }
    return 0;
}
