// tavo-screens: every screen of the tapes and snapshots named on its command
// line, and each screen dump, written as a file of its own.
//
//      tavo-screens [-i] [-w] [-b] [-n] [--scr] [-d DIR] FILE...
//
// docs/tavo-screens.1.md is its manual: every rule below is written there.
#pragma once

namespace cli::screens {

// One whole run; returns the exit status: 0 when every file gave at least
// one screen and nothing failed, 1 when anything failed, 2 for a usage
// error (nothing read then).
int run(int argc, const char* const* argv);

}  // namespace cli::screens
