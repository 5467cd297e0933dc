#include "png/png.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "bmp/bmp.h"
#include "png/deflate.h"

namespace png {

namespace {

// The file's first 8 bytes.
constexpr std::array<std::uint8_t, 8> signature{
    0x89,             // a byte with the high bit set: 7-bit channels show
    'P', 'N', 'G',    // the format's name
    '\r', '\n',       // a DOS line end: line-end conversion shows
    0x1A,             // DOS's end of file: a type command stops here
    '\n',             // a Unix line end
};

// The attribute bit of a flashing cell.
constexpr std::uint8_t flash_bit = 0x80;

// Frames of an animated picture, and the sequence numbers of its chunks:
// fcTL of the first frame, fcTL of the second, its fdAT.
constexpr std::uint32_t frames = 2;
constexpr std::uint32_t first_frame_control = 0, second_frame_control = 1, second_frame_data = 2;

// The picture's rows, as the PNG holds them: a filter-type byte, then the
// pixels two a byte.
constexpr std::uint8_t filter_none = 0;

using Bytes = std::vector<std::uint8_t>;

// A part of the picture at its output size, in output pixels: the whole of
// it for the first frame; for the second, the bounds of the flashing cells.
struct Area {
    int x, y, width, height;
};

void put(Bytes& out, std::uint32_t value, std::size_t size)
{
    for (std::size_t i = size; i-- > 0;)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A chunk begun: its length left to fill in, its type. Returns where it
// starts.
std::size_t begin_chunk(Bytes& out, std::string_view type)
{
    const std::size_t start = out.size();
    put(out, 0, 4);                       // length, filled in by end_chunk
    out.insert(out.end(), type.begin(), type.end());   // type
    return start;
}

// The chunk begun at `start` ended: its length, and the CRC of its type and data.
void end_chunk(Bytes& out, std::size_t start)
{
    const std::size_t length = out.size() - start - 8;
    for (std::size_t i = 0; i < 4; ++i)
        out[start + i] = static_cast<std::uint8_t>(length >> (8 * (3 - i)));
    const std::uint8_t* const typed = out.data() + start + 4;
    put(out, crc32(0, {typed, length + 4}), 4);
}

void header(Bytes& out, std::uint32_t width, std::uint32_t height)
{
    const std::size_t chunk = begin_chunk(out, "IHDR");
    put(out, width, 4);    //  0  width
    put(out, height, 4);   //  4  height
    put(out, 4, 1);        //  8  bit depth: 4 bits a pixel
    put(out, 3, 1);        //  9  colour type: indexed, the colours in PLTE
    put(out, 0, 1);        // 10  compression: deflate, as a zlib stream
    put(out, 0, 1);        // 11  filter method: the five filter types, a byte before each row
    put(out, 0, 1);        // 12  interlace: none, rows top to bottom
    end_chunk(out, chunk);
}

void palette(Bytes& out)
{
    const std::size_t chunk = begin_chunk(out, "PLTE");
    for (const bmp::Colour& colour : bmp::palette) {   // 3 bytes an entry, by index:
        put(out, colour.red, 1);                       //  0  red
        put(out, colour.green, 1);                     //  1  green
        put(out, colour.blue, 1);                      //  2  blue
    }
    end_chunk(out, chunk);
}

void animation_control(Bytes& out)
{
    const std::size_t chunk = begin_chunk(out, "acTL");
    put(out, frames, 4);   //  0  number of frames
    put(out, 0, 4);        //  4  number of plays: 0, for ever
    end_chunk(out, chunk);
}

void frame_control(Bytes& out, std::uint32_t sequence, Area area)
{
    const auto field = [](int value) { return static_cast<std::uint32_t>(value); };
    const std::size_t chunk = begin_chunk(out, "fcTL");
    put(out, sequence, 4);             //  0  sequence number, of fcTL and fdAT chunks alike
    put(out, field(area.width), 4);    //  4  width of the frame
    put(out, field(area.height), 4);   //  8  height of the frame
    put(out, field(area.x), 4);        // 12  x offset, from the picture's left
    put(out, field(area.y), 4);        // 16  y offset, from its top
    put(out, flash_milliseconds, 2);   // 20  delay numerator
    put(out, 1000, 2);                 // 22  delay denominator: the delay in milliseconds
    put(out, 0, 1);                    // 24  dispose op: none, the frame stays under the next
    put(out, 0, 1);                    // 25  blend op: source, the frame replaces what is under it
    end_chunk(out, chunk);
}

// What each cell's pixels are exclusive-ored with in the second frame: its
// ink's palette index ^ its paper's when it flashes, else 0.
using Swaps = std::array<std::uint8_t, screen::attributes_size>;

// The rows of `area` of the BMP `picture` at `width`, as the PNG holds
// them, into `rows`, replacing what it held; with `swaps`, each cell's
// pixels exclusive-ored with its own. Returns the size of a row.
std::size_t make_rows(Bytes& rows, const bmp::OutputImage& picture, int width, Area area, const Swaps* swaps)
{
    const auto row_size = static_cast<std::size_t>(1 + (area.width + 1) / 2);
    rows.resize(row_size * static_cast<std::size_t>(area.height));

    // One line of the picture, a palette index a byte; after it a 0, for
    // the fill of a row of an odd number of pixels.
    std::array<std::uint8_t, screen::width + 1> line_pixels{};
    // The picture pixel each output pixel of the area's rows shows.
    std::array<std::uint16_t, largest_width + 1> from{};
    for (int x = 0; x < area.width; ++x)
        from[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>((area.x + x) * screen::width / width);
    from[static_cast<std::size_t>(area.width)] = screen::width;

    int made = -1;   // the picture line the row before shows
    for (int y = 0; y < area.height; ++y) {
        std::uint8_t* const row = rows.data() + static_cast<std::size_t>(y) * row_size;
        // Output line y shows picture line y * 256 / width; a repeated
        // line is a copy of the row before.
        const int line = (area.y + y) * screen::width / width;
        if (line == made) {
            std::memcpy(row, row - row_size, row_size);
            continue;
        }
        const std::uint8_t* const source =
            picture.data() + bmp::header_size + static_cast<std::size_t>(screen::height - 1 - line) * bmp::row_size;
        row[0] = filter_none;
        made = line;
        if (width == screen::width) {
            // At the picture's own size a row is the BMP's, two pixels a
            // byte as the PNG packs them, from a cell's first pixel on: the
            // BMP's bytes copied (a tenth of the time of the general way,
            // docs/SPEED.md), each cell's 4 exclusive-ored with its swap.
            const auto first = static_cast<std::size_t>(area.x / 2);
            std::memcpy(row + 1, source + first, row_size - 1);
            if (swaps != nullptr)
                for (std::size_t at = 1; at < row_size; ++at) {
                    const std::uint8_t swap = (*swaps)[static_cast<std::size_t>(line / 8 * 32) + (first + at - 1) / 4];
                    row[at] ^= static_cast<std::uint8_t>(swap << 4 | swap);
                }
            continue;
        }
        for (std::size_t i = 0; i < bmp::row_size; ++i) {
            line_pixels[2 * i] = static_cast<std::uint8_t>(source[i] >> 4);
            line_pixels[2 * i + 1] = static_cast<std::uint8_t>(source[i] & 0x0F);
        }
        if (swaps != nullptr)
            for (std::size_t x = 0; x < screen::width; ++x)
                line_pixels[x] ^= (*swaps)[static_cast<std::size_t>(line / 8 * 32) + x / 8];
        for (std::size_t at = 1; at < row_size; ++at)
            row[at] = static_cast<std::uint8_t>(line_pixels[from[2 * at - 2]] << 4 | line_pixels[from[2 * at - 1]]);
    }
    return row_size;
}

// The pixels of `area` of the BMP `picture` at `width` deflated onto
// `out`, one zlib stream of rows top to bottom; with `swaps`, each cell's
// pixels exclusive-ored with its own.
void deflate_rows(Bytes& out, const bmp::OutputImage& picture, int width, Area area, const Swaps* swaps)
{
    // The rows of a frame, kept for the next: the system would otherwise
    // take back their 1.5 MiB at the largest size and hand it out anew,
    // page by page, for every picture.
    static Bytes rows;
    const std::size_t row_size = make_rows(rows, picture, width, area, swaps);
    zlib_stream(rows, row_size, out);
}

// The second frame's swaps of each cell.
Swaps swaps_of(std::span<const std::uint8_t, screen::attributes_size> attributes)
{
    Swaps swaps{};
    for (std::size_t cell = 0; cell < swaps.size(); ++cell)
        if (const std::uint8_t a = attributes[cell]; a & flash_bit)
            swaps[cell] = static_cast<std::uint8_t>(bmp::palette_index_map[screen::ink_code(a)] ^
                                                    bmp::palette_index_map[screen::paper_code(a)]);
    return swaps;
}

// The bounds of the flashing cells (attribute bit 7) at `width`, in output
// pixels; nothing when no cell flashes.
std::optional<Area> flash_area(std::span<const std::uint8_t, screen::attributes_size> attributes, int width)
{
    constexpr int columns = screen::width / 8, rows = screen::height / 8;
    int left = columns, right = -1, top = rows, bottom = -1;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (attributes[static_cast<std::size_t>(row * columns + column)] & flash_bit) {
                left = std::min(left, column), right = std::max(right, column);
                top = std::min(top, row), bottom = std::max(bottom, row);
            }
    if (right < 0)
        return std::nullopt;
    // From the first output pixel that shows a flashing cell's pixel to the
    // last (picture pixel p shows from output pixel p * width / 256 on).
    const auto at = [&](int cells) { return cells * 8 * width / screen::width; };
    const auto end = [&](int cells) { return (cells * 8 * width + screen::width - 1) / screen::width; };
    return Area{at(left), at(top), end(right + 1) - at(left), end(bottom + 1) - at(top)};
}

}  // namespace

bool valid_width(int width)
{
    for (int times = 1; times <= 8; ++times)
        if (width == screen::width * times)
            return true;
    for (int halvings = 1; halvings <= 5; ++halvings)
        if (width == screen::width >> halvings)
            return true;
    return false;
}

bool encode(const bmp::OutputImage& picture, std::span<const std::uint8_t, screen::attributes_size> attributes,
            int width, bool animate, std::vector<std::uint8_t>& out)
{
    out.clear();
    if (!valid_width(width))
        return false;
    const Area whole{0, 0, width, width * 3 / 4};
    const std::optional<Area> flashing = animate ? flash_area(attributes, width) : std::nullopt;

    // Room for the largest file at once, two frames whose blocks are all
    // stored: the room is kept for the next picture.
    const std::size_t rows = static_cast<std::size_t>(1 + whole.width / 2) * static_cast<std::size_t>(whole.height);
    out.reserve(2 * (rows + rows / 8 + 1024) + 512);

    out.insert(out.end(), signature.begin(), signature.end());
    header(out, static_cast<std::uint32_t>(whole.width), static_cast<std::uint32_t>(whole.height));
    if (flashing)
        animation_control(out);
    palette(out);

    // The first frame, the default image: the BMP's picture.
    if (flashing)
        frame_control(out, first_frame_control, whole);
    std::size_t chunk = begin_chunk(out, "IDAT");
    deflate_rows(out, picture, width, whole, nullptr);
    end_chunk(out, chunk);

    // The second: ink and paper swapped in the flashing cells, drawn over
    // the first where they are.
    if (flashing) {
        frame_control(out, second_frame_control, *flashing);
        chunk = begin_chunk(out, "fdAT");
        put(out, second_frame_data, 4);   // 0  sequence number; the frame's zlib stream follows
        const Swaps swaps = swaps_of(attributes);
        deflate_rows(out, picture, width, *flashing, &swaps);
        end_chunk(out, chunk);
    }

    end_chunk(out, begin_chunk(out, "IEND"));
    return true;
}

}  // namespace png
