// What the program prints, written out here independently of the program's
// own message table, so that a changed letter in either shows.
#pragma once

#include <string>

namespace printed {

inline const std::string banner = "\n\n" TAVO_CONTACT "\ntavo v0.99\n\n";
inline const std::string usage_tail =
    "Error in Parametrs!\n\n"
    "Usage: tavo [-<sw> [-<sw>...]] input.file [output.file]\n"
    "Examp: tavo -b -i screen.scr, tavo -n screen.scr screen.bmp, tavo screen.scr\n"
    "<Switches>\n"
    "  i: Inverse screen            b: Bright ON\n"
    "  w: Black-white screen        n: Bright OFF\n";

// Standard output as the system writes text: CR LF on Windows.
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
