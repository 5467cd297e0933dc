// Every text the program prints, as the manual gives it, written out here
// independently of the program's own message table, so that a changed
// letter in either shows. The one place the tests take expected texts from.
#pragma once

#include <string>

namespace printed {

// First thing of every run.
inline const std::string banner = "\n\n" TAVO_CONTACT "\ntavo v" TAVO_VERSION "\n\n";

// Once the output exists.
inline std::string created(const std::string& name) { return "Create file: " + name + "\n"; }

// What went wrong, each followed by the usage tail.
inline const std::string invalid_source = "Invalid source-file name\n";
inline const std::string cannot_create_derived = "Can't create dest.file name\n";
inline const std::string cannot_create_named = "Can't create dest. file\n";
inline const std::string invalid_input = "Error! Invalid input file!\n";
inline const std::string cannot_write = "Can't write dest. file\n";
inline const std::string bright_conflict = "\nError! Bright and NoBright (-b -n)!\n";

// The end of every failed run.
inline const std::string usage_tail =
    "Error in Parametrs!\n\n"
    "Usage: tavo [-<sw> [-<sw>...]] input.file [output.file]\n"
    "Examp: tavo -b -i screen.scr, tavo -n screen.scr screen.bmp, tavo screen.scr\n"
    "<Switches>\n"
    "  i: Inverse screen            b: Bright ON\n"
    "  w: Black-white screen        n: Bright OFF\n";

// A line for each switch carried out, in this order.
inline const std::string inverse_on = "Inverse is ON\n";
inline const std::string black_white_on = "Black-White is ON\n";
inline const std::string bright_on = "Bright is ON\n";
inline const std::string bright_off = "Bright is OFF\n";

// Text as standard output carries it: each line feed a carriage return and
// a line feed on Windows.
inline std::string as_printed(const std::string& text)
{
#ifdef _WIN32
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
#else
    return text;
#endif
}

// Everything a run prints: the banner, its messages, and the usage tail
// when it fails.
inline std::string run(const std::string& messages, bool failed)
{
    return as_printed(banner + messages + (failed ? usage_tail : ""));
}

}  // namespace printed
