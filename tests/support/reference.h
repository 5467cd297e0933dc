// The conversion written the plainest way, one pixel at a time, straight
// from the colour-code and packing rules. The program's own conversion must
// agree with it byte for byte.
#pragma once

#include "bmp/bmp.h"
#include "screen/screen.h"

namespace reference {

bmp::OutputImage build_bmp(const screen::ScreenImage& screen);

}  // namespace reference
