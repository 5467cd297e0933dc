// A FILE of tavo-screens read by what it is: a tape or snapshot by its
// name's ending, read whole, every screen it holds; any other file a screen
// dump, by tavo's rules.
#pragma once

#include "cli/screens_run.h"

namespace cli::screens {

// Reads `file` into run.screens, in file order: its screens, and the faults
// that stopped one (or the rest of the file) from being read. A file that
// cannot be read at all is said here, and gives nothing. The input is
// closed before anything is written.
void read_screens(Run& run, const char* file);

}  // namespace cli::screens
