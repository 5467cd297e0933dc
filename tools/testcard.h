// The test card the project ships as examples/testcard.scr: every one of
// the fifteen colours the Spectrum shows, as paper and as ink, normal and
// bright, with an asymmetric glyph in each corner so that a flipped or
// mirrored picture cannot pass unseen.
#pragma once

#include "screen/screen.h"

namespace testcard {

screen::ScreenImage draw();

}  // namespace testcard
