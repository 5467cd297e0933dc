// A FILE of tavo-screens read by what it is (container::input_of): a tape
// or snapshot by its name's ending, read whole, every screen it holds; a
// .zip archive, each member read the same way; a screen dump by tavo's
// rules; a picture, or a .scr that --scr wrote beside another FILE of the
// run, passed over; anything else refused, as holding no screen.
#pragma once

#include <vector>

#include "cli/screens_run.h"

namespace cli::screens {

// Reads `file` into run.screens, in file order: its screens, and the faults
// that stopped one (or the rest of the file) from being read. A file that
// cannot be read at all is said here, and gives nothing. The input is
// closed before anything is written.
void read_screens(Run& run, const char* file);

// Whether the run passes `file` over: a picture or a .scr that tavo-screens
// writes (its first bytes are read to tell). Such a file is no input that
// an output must keep.
bool passed_over(Run& run, const char* file);
// The FILEs the run reads: all but those it passes over.
std::vector<const char*> inputs(Run& run);

}  // namespace cli::screens
