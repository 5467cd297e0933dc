// The emulated load of a tape whose blocks hold no screen (load/load.h):
// the ROM found and started once a run, the tape loaded, the screen its
// loader shows added to what the tape gave.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cli/screens_run.h"
#include "container/container.h"

namespace cli::screens {

// Runs on `found`, what container::read found in the tape `bytes` of kind
// `kind` (snapshots are left as they are). A screen of a block no
// header names that is no picture (load::is_picture: packed or encrypted
// data) is taken out. When no screen is left, and --no-load was not
// given, the tape is loaded: the screen found is added, in place of the
// fault that said the tape held none. Without a ROM, standard error says
// once a run what to install (the run does not fail for it). In a run that
// defers its loads (run.reader.defer), the tape is marked as wanting one
// (run.reader.wanted) instead, and `found` is to be thrown away.
void load_screen(Run& run, const char* file, container::Kind kind, std::span<const std::uint8_t> bytes,
                 std::vector<container::Found>& found);

}  // namespace cli::screens
