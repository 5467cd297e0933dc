#pragma once

namespace cli {

// One whole run of the program on its command line; returns the exit
// status: 0 after a conversion, 1 after any failure.
int run(int argc, const char* const* argv);

}  // namespace cli
