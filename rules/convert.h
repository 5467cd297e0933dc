// The run rules the program and the browser page share. One conversion,
// from the bytes of a screen file in memory (or of a screen's memory from a
// tape or snapshot) to the lines the program prints and the picture it
// writes. The program calls it once its
// output exists (cli/run.cpp); the browser page calls it for each screen
// (web/exports.cpp). Nothing here touches a file or a stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "bmp/bmp.h"
#include "screen/screen.h"

namespace rules {

struct Conversion {
    // False when the file is no screen or the switches are refused; the
    // lines then end with the message that says so.
    bool converted = false;
    // What the program prints from "Create file:" on, in order: that line,
    // then a line for each switch carried out, or the failure's message;
    // never the banner nor the usage tail. It is held as pieces of text, the
    // output's name among them, each to be printed as it is after the one
    // before: nothing is copied, and no memory is asked for.
    std::array<std::string_view, 8> printed{};
    std::size_t pieces = 0;
    // The whole output file, when converted (not cleared before: every
    // byte is written then).
    bmp::OutputImage picture;
    // The attributes of the screen the picture shows, the switches carried
    // out, when converted (not cleared before either): what a PNG needs
    // beside the pixels, which cells flash and in which colours.
    std::array<std::uint8_t, screen::attributes_size> attributes;
};

// Converts the screen file whose first bytes are `head`, as read (at most
// screen::file_head_size of them; all of the file when it is shorter), with
// the switches `flags`, for an output named `output_name`. No head: the file
// could not be read.
Conversion convert(std::string_view output_name, std::optional<std::span<const std::uint8_t>> head,
                   screen::SwitchFlags flags);

// A screen's 6912 bytes of memory from a tape or snapshot, converted as
// memory: no size rules, no +3DOS header; otherwise as convert().
Conversion convert_memory(std::string_view output_name,
                          std::span<const std::uint8_t, screen::memory_size> memory,
                          screen::SwitchFlags flags);

}  // namespace rules
