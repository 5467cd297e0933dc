// The emulated load's cost, tape by tape: the CPU time of loading each
// tape named (and of the tapes the tests make, tests/support/load_tapes.h)
// through the ROM named, with the loop accelerator and without, and the
// emulated time; then the median and the largest. And the ROM's start,
// which a run pays once.
//
//   tavo_load_benchmark ROM [TAPE...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "load/load.h"
#include "tests/support/load_tapes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Processor time of this process, not wall time, so waiting on the disk does not count. Only the
// difference between two calls is used.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// A file that cannot be opened gives an empty vector, not an error; for the ROM, the size check in
// main then reports it.
Bytes read_file(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Tape {
    std::string name;
    load::Format format;
    Bytes bytes;
};

// Takes a copy because it sorts. An even count gives the upper of the two middle values: of 1, 2,
// 3, 4 it returns v[2], which is 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavo_load_benchmark ROM [TAPE...]\n");
        return 2;
    }
    const Bytes rom = read_file(argv[1]);
    // The fixed-size span given to load::boot needs exactly this many bytes, so this check has to
    // come before it.
    if (rom.size() != load::rom_size) {
        std::fprintf(stderr, "%s: not a ROM of 16,384 bytes\n", argv[1]);
        return 1;
    }
    // Averaged over 20 starts: 0.5 s in all prints as 25.0 ms. The last result stays in booted and
    // is the starting point of every tape's run below.
    const double boot_start = cpu_seconds();
    load::Booted booted;
    const int boots = 20;
    for (int i = 0; i < boots; ++i)
        booted = load::boot(std::span<const std::uint8_t, load::rom_size>(rom.data(), rom.size()));
    std::printf("the ROM's start: %.1f ms (once a run)\n", (cpu_seconds() - boot_start) / boots * 1000);

    std::vector<Tape> tapes = {
        {"made: BASIC, a screen in two CODE blocks", load::Format::tap, load_tapes::two_part_tape()},
        {"made: a turbo loader of its own, packed screen", load::Format::tzx, load_tapes::own_loader_tape({})},
    };
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        // The comparison is case-sensitive, and any ending other than .tzx or .pzx, or a name
        // under four characters, is taken as tap.
        const std::string ending = name.size() >= 4 ? name.substr(name.size() - 4) : "";
        const load::Format format = ending == ".tzx" ? load::Format::tzx : ending == ".pzx" ? load::Format::pzx : load::Format::tap;
        tapes.push_back({name, format, read_file(argv[i])});
    }
    std::vector<double> fast_times, slow_times;
    std::printf("%-48s %9s %9s %9s %s\n", "tape", "fast ms", "plain ms", "emulated", "screen");
    for (const Tape& tape : tapes) {
        const auto pulses = load::pulses(tape.format, tape.bytes);
        // A tape skipped here adds to neither list, so both cover the same tapes.
        if (!pulses) {
            std::printf("%-48s no pulses\n", tape.name.c_str());
            continue;
        }
        double times[2] = {};
        load::Loaded loaded;
        // The plain run comes second and overwrites loaded, so the emulated time and the screen
        // printed below are its results; only the times are kept from both.
        for (const bool fast : {true, false}) {
            const double start = cpu_seconds();
            loaded = load::run(booted, *pulses, fast);
            times[fast ? 0 : 1] = cpu_seconds() - start;
        }
        fast_times.push_back(times[0]);
        slow_times.push_back(times[1]);
        // The emulated count is divided by 3.5 million to give seconds: 35,000,000 prints as
        // 10.0s.
        std::printf("%-48s %9.1f %9.1f %8.1fs %s%s\n", tape.name.c_str(), times[0] * 1000, times[1] * 1000,
                    static_cast<double>(loaded.emulated) / 3.5e6, loaded.found ? "block " : "none",
                    loaded.found ? std::to_string(loaded.block).c_str() : (pulses->basic_only ? " (BASIC alone: not loaded by tavo-screens)" : ""));
    }
    // Each figure comes from its own list, so the four may belong to different tapes.
    std::printf("median %.1f ms with the accelerator, %.1f ms without; largest %.1f ms, %.1f ms\n",
                median(fast_times) * 1000, median(slow_times) * 1000,
                *std::max_element(fast_times.begin(), fast_times.end()) * 1000,
                *std::max_element(slow_times.begin(), slow_times.end()) * 1000);
    return 0;
}
