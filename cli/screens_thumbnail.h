// A thumbnail, as a file manager asks for one (the freedesktop thumbnailer
// convention, share/thumbnailers/tavo.thumbnailer): the first screen of one
// FILE, a tape's loading screen, as a still PNG at exactly the OUTPUT named,
// its width at most the SIZE asked for and at least half of it.
#pragma once

#include "cli/screens_run.h"

namespace cli::screens {

// The width of a thumbnail of at most `size` pixels a side (8 to 4096):
// 256 times 1 to 8, or 256 halved, the largest that fits.
int thumbnail_width(int size);

// Writes the thumbnail the run's options ask for. Returns the exit status:
// 0 when it was written; 1, and no file, when the FILE holds no screen or
// the OUTPUT cannot be written.
int thumbnail(Run& run);

}  // namespace cli::screens
