// tavo-screens' command line: its options, and the texts of --help and
// --version.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/screen.h"

namespace cli::screens {

struct Options {
    screen::SwitchFlags flags;
    bool scr = false;
    const char* folder = nullptr;
    bool list = false;   // --list: each FILE's blocks and screens shown, nothing written
    std::vector<const char*> files;
    bool no_load = false;        // --no-load: no emulated load of a tape whose blocks hold no screen
    const char* rom = nullptr;   // --rom FILE: the 48K ROM for it, before the usual places
    bool png = false;                       // --png: the pictures as PNG, a flashing screen animated
    int scale = 1;                          // --scale N: each pixel of a PNG an N x N square
    int thumbnail_size = 0;                 // --thumbnail SIZE: not 0, the run is one thumbnail
    const char* thumbnail = nullptr;        // where the thumbnail goes (files holds the one FILE)
};

enum class Parsed : std::uint8_t { run, help, version, usage };

// Reads the command line into `options`; a usage error is said on standard
// error here.
Parsed parse(int argc, const char* const* argv, Options& options);

// Prints --help's or --version's text; false when standard output fails.
bool print_help();
bool print_version();

}  // namespace cli::screens
