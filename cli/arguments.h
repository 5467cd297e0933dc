// The command line: [-<sw> [-<sw>...]] input.file [output.file]
#pragma once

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

// The output name for an input given alone: the input name exactly as
// typed, followed by ".bmp". The name is new memory from std::malloc, which
// the caller releases with std::free; null when there is none to be had.
char* derive_output_name(const char* input_name);

}  // namespace cli
