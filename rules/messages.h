// Every text the program prints, exactly as it prints it. Each carries its
// own line feeds; standard output is in text mode, so on Windows each line
// feed goes out as carriage return and line feed.
#pragma once

#include "screen/screen.h"

#ifndef TAVO_CONTACT
#define TAVO_CONTACT "tavo@example.com"
#endif
#ifndef TAVO_VERSION
#error "TAVO_VERSION comes from the build: the project's version in CMakeLists.txt"
#endif

namespace rules::text {

// First thing of every run.
inline constexpr const char* banner = "\n\n" TAVO_CONTACT "\n" "tavo v" TAVO_VERSION "\n\n";

// Printed once the output exists; %s is its name as typed or derived.
inline constexpr const char* create_file = "Create file: %s\n";

// Failures, each followed by the usage tail.
inline constexpr const char* invalid_source = "Invalid source-file name\n";
inline constexpr const char* cannot_create_derived = "Can't create dest.file name\n";
inline constexpr const char* cannot_create_named = "Can't create dest. file\n";
inline constexpr const char* invalid_input = "Error! Invalid input file!\n";
inline constexpr const char* cannot_write = "Can't write dest. file\n";
inline constexpr const char* bright_conflict = "\nError! Bright and NoBright (-b -n)!\n";

// The end of every failed run.
inline constexpr const char* usage_tail =
    "Error in Parametrs!\n\n"
    "Usage: tavo [-<sw> [-<sw>...]] input.file [output.file]\n"
    "Examp: tavo -b -i screen.scr, tavo -n screen.scr screen.bmp, tavo screen.scr\n"
    "<Switches>\n"
    "  i: Inverse screen            b: Bright ON\n"
    "  w: Black-white screen        n: Bright OFF\n";

// The line of each switch that was carried out, in the order they are
// applied.
struct SwitchLine {
    bool screen::SwitchFlags::*flag;
    const char* text;
};
inline constexpr SwitchLine switch_lines[] = {
    {&screen::SwitchFlags::inverse, "Inverse is ON\n"},
    {&screen::SwitchFlags::black_white, "Black-White is ON\n"},
    {&screen::SwitchFlags::bright_on, "Bright is ON\n"},
    {&screen::SwitchFlags::bright_off, "Bright is OFF\n"},
};

}  // namespace rules::text
