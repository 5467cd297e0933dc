// Writes `count` tapes whose blocks hold no screen into `folder`, so that
// tavo-screens loads each (bench/load.sh): the tests' own turbo loader
// that unpacks its screen from a turbo block (00000.tzx, 00001.tzx, ...),
// each tape's pilot a little longer than the one before, so that no two
// are alike.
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
        std::string name = std::to_string(i);
        name.insert(0, name.size() < 5 ? 5 - name.size() : 0, '0');
        name += ".tzx";
        load_tapes::Turbo turbo;
        turbo.pilot_count = static_cast<std::uint16_t>(2000 + i);
        const load_tapes::Bytes tape = load_tapes::own_loader_tape(turbo);
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(tape.data()), static_cast<std::streamsize>(tape.size()));
        if (!out) {
            std::fprintf(stderr, "%s/%s cannot be written\n", folder.c_str(), name.c_str());
            return 1;
        }
    }
    return 0;
}
