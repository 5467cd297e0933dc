// What tavo-screens writes for a screen: the output's name, and its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/screens_run.h"

namespace cli::screens {

// The name of a file's output, into run.output: beside the file, or in the
// folder of -d; the file's whole name, the screen's number when there are
// several, the ending.
const std::string& output_name(Run& run, std::string_view file, std::size_t number, std::size_t screens,
                               std::string_view ending);

// Twins: an output whose name, run.output, another FILE's output took in
// this run is named by its FILE's whole path instead, each folder separator
// (and a drive's colon) made '_': -d out a/x.tap b/x.tap writes
// out/x.tap.bmp and out/b_x.tap.bmp. Names that differ only in case are
// one on Windows and macOS. Returns the FILE that has the name when that
// name is taken too (a FILE named twice); empty when run.output is free.
std::string_view untwinned(Run& run, std::string_view file);

// The ending of the outputs of this run.
std::string_view output_ending(const Run& run, const Screen& screen);

// The bytes of the output of `screen`, named run.output; nothing when the
// screen dump is none (tavo's size rules refuse it). Valid until the next
// call.
std::optional<std::span<const std::uint8_t>> encode(Run& run, const Screen& screen);

// The picture of `screen` as a PNG `width` pixels wide (png::valid_width),
// a flashing screen animated when `animate`; as the BMP when `width` is 0.
// Nothing when the screen dump is none. Valid until the next call.
std::optional<std::span<const std::uint8_t>> picture(Run& run, const Screen& screen, int width, bool animate);

// The width of the run's PNGs; 0 when its pictures are BMPs.
int png_width(const Options& options);

}  // namespace cli::screens
