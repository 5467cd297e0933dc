// The command line: [-<sw> [-<sw>...]] input.file [output.file]
#pragma once

#include <cstddef>

#include "screen/screen.h"

namespace cli {

// What the command line asks for.
enum class Form {
    usage,           // no arguments, or too many names: nothing to do
    switches_only,   // two or more switches and no name: there is no input
    one_name,        // the input; the output name is derived from it
    two_names,       // the input and the output
};

struct Arguments {
    Form form = Form::usage;
    const char* input = nullptr;    // set for one_name and two_names
    const char* output = nullptr;   // set for two_names
};

// Records the switch letter in `flags`: i inverse, w black-white, b bright
// on, n bright off, in either case. Any other letter is ignored.
void apply_switch(char letter, screen::SwitchFlags& flags);

// Reads the `count` arguments that follow the program's name, recording
// each switch in `flags`. A switch is an argument of exactly two bytes that
// starts with '-', and switches count only before the first name; a single
// argument is always a name.
Arguments parse_arguments(int count, const char* const* arguments, screen::SwitchFlags& flags);

// The most bytes a derived name may take, its terminating zero included:
// room for the longest name any supported system accepts. Windows takes
// 32,767 UTF-16 units in a name's long form, each at most 3 bytes of UTF-8;
// Linux takes 4,095 bytes.
inline constexpr std::size_t derived_name_capacity = 32767 * 3 + 1;

// The output name for an input given alone: the input name exactly as
// typed, followed by ".bmp". The name is in memory of the program's own,
// held until the next call; null when it would not fit in
// derived_name_capacity bytes, a name that no system would take.
const char* derive_output_name(const char* input_name);

}  // namespace cli
