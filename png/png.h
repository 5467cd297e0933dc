// The PNG output: the BMP's picture as an indexed PNG, 4 bits a pixel, the
// BMP's 16-colour palette, at any of a few sizes; a screen with flashing
// cells as an animated PNG (APNG) of its two phases.
//
// A PNG file is an 8-byte signature, then chunks, each:
//
//      offset     size   what
//      0          4      length of the data, big-endian
//      4          4      type, four ASCII letters
//      8          length data
//      8+length   4      CRC-32 of the type and the data, big-endian
//
// A still picture is IHDR, PLTE, IDAT, IEND. An animated one (APNG) is
// IHDR, acTL, PLTE, fcTL, IDAT, fcTL, fdAT, IEND: the first frame is the
// IDAT, the whole picture and the default image that a viewer which does
// not animate shows; the second is the fdAT, the part of the picture that
// the flashing cells span, drawn over the first. Chunk data layouts are in
// png.cpp, a table each.
//
// The pixels, in IDAT and fdAT alike, are one zlib stream of the rows top
// to bottom, each a filter-type byte (0, none) and then two pixels a byte,
// the left one in the high nibble: the BMP's rows, in the other order.
//
// The zlib stream (RFC 1950, 1951), made by png/deflate.cpp:
//
//      78 01          deflate, a 32 KiB window; no dictionary, level "fastest"
//      blocks         the rows cut into blocks of 16 KiB (the last shorter),
//                     each with the fixed Huffman codes, or stored when
//                     those would make it larger (noise); the last flagged
//      Adler-32       of the rows, big-endian
//
// A coded block's matches are found greedily, each at the longest of three
// candidates tried at every byte: the byte before (a run, distance 1), the
// row above (distance one row: a line repeated by the scaling, or a
// picture's vertical edges), and where the same four bytes were last seen
// (a hash table of 8,192 places: a cell's pattern along the row). Matches
// are 4 to 258 bytes long, never past their block, up to 32,768 bytes back.
//
// Sizes: the picture is `width` pixels wide and three quarters of that
// high. At 256 times N each picture pixel is an N x N square; at 256 halved
// (128, 64, ...) every second (fourth, ...) pixel of every second (fourth,
// ...) line is kept. In general the output pixel (x, y) shows the picture's
// pixel (x * 256 / width, y * 256 / width).
//
// Flash: a cell whose attribute has bit 7 set shows ink and paper swapped
// every 16 frames of 50 Hz, 320 ms. Such a screen, when `animate` is
// asked for, is two frames of 320 ms each, looping for ever: the first the
// BMP's picture, the second the same with ink and paper swapped in the
// flashing cells. A screen with no flashing cell is one still picture.
// Each pixel of a cell is its ink's palette index or its paper's, so the
// swap is an exclusive or of every pixel with ink ^ paper.
//
// A frame's rows are all made before they are deflated. A row: its picture
// line's pixels unpacked, one byte each, then each output pixel taken from
// the picture pixel it shows, through a table made once a frame; at 256
// wide, the BMP's row copied; a line shown N times is made once, then
// copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bmp/bmp.h"
#include "screen/screen.h"

namespace png {

// The widths a picture may have: 256 times 1 to 8, or 256 halved 1 to 5
// times (128 down to 8).
inline constexpr int largest_width = 256 * 8;
bool valid_width(int width);

// How long each frame of a flashing screen is shown: 16 frames of 50 Hz.
inline constexpr int flash_milliseconds = 320;

// Writes the PNG of the BMP `picture` (bmp::build_bmp's) into `out`,
// replacing what it held; its memory is kept for the next. `attributes` are
// those of the screen it shows, the switches carried out: a screen with a
// flashing cell gives an APNG when `animate`. Returns false, `out` then
// empty, when `width` is not valid.
bool encode(const bmp::OutputImage& picture, std::span<const std::uint8_t, screen::attributes_size> attributes,
            int width, bool animate, std::vector<std::uint8_t>& out);

}  // namespace png
