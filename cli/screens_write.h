// One output of tavo-screens written under its name: a new file, or an
// existing one replaced when nothing the run must keep would be lost by it;
// then the line that says so, or the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "cli/screens_run.h"

namespace cli::screens {

// Writes `bytes` under run.output, the name of screen `number` of
// `screens` of `file`, and says so on standard output with its origin.
void write_output(Run& run, const char* file, std::size_t number, std::size_t screens, std::string_view origin,
                  std::span<const std::uint8_t> bytes);

// Ends the writing of a run: the folder written into last closed, once what
// was replaced in it is on the disk (a fault when it cannot be).
void finish_writing(Run& run);

}  // namespace cli::screens
