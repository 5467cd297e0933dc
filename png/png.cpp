#include "png/png.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>

#define ZLIB_CONST
#include <zlib.h>

#include "bmp/bmp.h"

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

// The deflater's settings, chosen by measurement (docs/SPEED.md): level 1
// takes a third of level 6's time for files a quarter larger (3.6 KB
// against 2.8 KB for a screen), and the run's time is what a folder of
// thousands waits for.
constexpr int deflate_level = 1;
constexpr int window_bits = 15;   // a 32 KiB window, the zlib stream's largest
constexpr int memory_level = 8;   // zlib's default: as small files as 9, and faster to set up

// The attribute bit of a flashing cell.
constexpr std::uint8_t flash_bit = 0x80;

// Frames of an animated picture, and the sequence numbers of its chunks:
// fcTL of the first frame, fcTL of the second, its fdAT.
constexpr std::uint32_t frames = 2;
constexpr std::uint32_t first_frame_control = 0, second_frame_control = 1, second_frame_data = 2;

// The picture's rows, as the PNG holds them: a filter-type byte, then the
// pixels two a byte.
constexpr std::uint8_t filter_none = 0;
constexpr std::size_t largest_row = 1 + largest_width / 2;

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
    const uLong crc = crc32(crc32(0, Z_NULL, 0), typed, static_cast<uInt>(length + 4));
    put(out, static_cast<std::uint32_t>(crc), 4);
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

// The deflater, made at the first frame and reset for each after it: a
// deflater asks for about 256 KiB, which the system would otherwise take
// back at its end and hand out anew, page by page, for every picture
// (docs/SPEED.md). It is kept until the program ends. Nothing when it
// cannot be made (out of memory).
z_stream* reset_deflater()
{
    static z_stream stream{};
    static bool made = false;
    if (!made) {
        if (deflateInit2(&stream, deflate_level, Z_DEFLATED, window_bits, memory_level, Z_DEFAULT_STRATEGY) != Z_OK)
            return nullptr;
        made = true;
    } else if (deflateReset(&stream) != Z_OK) {
        return nullptr;
    }
    return &stream;
}

// The pixels of `area` of the BMP `picture` at `width`, deflated onto
// `out`: one zlib stream of rows top to bottom; with `swaps`, each cell's
// pixels exclusive-ored with its own. Returns false when the deflater
// fails.
bool deflate_rows(Bytes& out, const bmp::OutputImage& picture, int width, Area area, const Swaps* swaps)
{
    const auto row_size = static_cast<std::size_t>(1 + (area.width + 1) / 2);

    z_stream* const deflater = reset_deflater();
    if (deflater == nullptr)
        return false;
    z_stream& stream = *deflater;
    const uLong bound = deflateBound(&stream, static_cast<uLong>(row_size) * static_cast<uLong>(area.height));
    const std::size_t start = out.size();
    out.resize(start + bound);
    stream.next_out = out.data() + start;
    stream.avail_out = static_cast<uInt>(bound);

    // One line of the picture, a palette index a byte; after it a 0, for
    // the fill of a row of an odd number of pixels.
    std::array<std::uint8_t, screen::width + 1> line_pixels{};
    // The picture pixel each output pixel of the area's rows shows.
    std::array<std::uint16_t, largest_width + 1> from{};
    for (int x = 0; x < area.width; ++x)
        from[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>((area.x + x) * screen::width / width);
    from[static_cast<std::size_t>(area.width)] = screen::width;

    std::array<std::uint8_t, largest_row> row{};
    row[0] = filter_none;
    int made = -1;   // the picture line `row` holds
    int status = Z_OK;
    for (int y = area.y; y < area.y + area.height && status == Z_OK; ++y) {
        // Output line y shows picture line y * 256 / width; repeated lines
        // are made once.
        const int line = y * screen::width / width;
        if (line != made) {
            const std::uint8_t* const source =
                picture.data() + bmp::header_size + static_cast<std::size_t>(screen::height - 1 - line) * bmp::row_size;
            for (std::size_t i = 0; i < bmp::row_size; ++i) {
                line_pixels[2 * i] = static_cast<std::uint8_t>(source[i] >> 4);
                line_pixels[2 * i + 1] = static_cast<std::uint8_t>(source[i] & 0x0F);
            }
            if (swaps != nullptr)
                for (std::size_t x = 0; x < screen::width; ++x)
                    line_pixels[x] ^= (*swaps)[static_cast<std::size_t>(line / 8 * 32) + x / 8];
            for (std::size_t at = 1; at < row_size; ++at)
                row[at] = static_cast<std::uint8_t>(line_pixels[from[2 * at - 2]] << 4 | line_pixels[from[2 * at - 1]]);
            made = line;
        }
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row_size);
        status = deflate(&stream, y + 1 == area.y + area.height ? Z_FINISH : Z_NO_FLUSH);
    }
    const bool finished = status == Z_STREAM_END;
    out.resize(start + stream.total_out);
    return finished;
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

    // Room for the largest file at once, two frames that deflate to
    // nothing less than their rows: the chunks are then written without
    // moving, and the room is kept for the next picture.
    const auto rows = static_cast<uLong>(1 + whole.width / 2) * static_cast<uLong>(whole.height);
    out.reserve(2 * (compressBound(rows) + 64) + 512);

    out.insert(out.end(), signature.begin(), signature.end());
    header(out, static_cast<std::uint32_t>(whole.width), static_cast<std::uint32_t>(whole.height));
    if (flashing)
        animation_control(out);
    palette(out);

    // The first frame, the default image: the BMP's picture.
    if (flashing)
        frame_control(out, first_frame_control, whole);
    std::size_t chunk = begin_chunk(out, "IDAT");
    if (!deflate_rows(out, picture, width, whole, nullptr)) {
        out.clear();
        return false;
    }
    end_chunk(out, chunk);

    // The second: ink and paper swapped in the flashing cells, drawn over
    // the first where they are.
    if (flashing) {
        frame_control(out, second_frame_control, *flashing);
        chunk = begin_chunk(out, "fdAT");
        put(out, second_frame_data, 4);   // 0  sequence number; the frame's zlib stream follows
        const Swaps swaps = swaps_of(attributes);
        if (!deflate_rows(out, picture, width, *flashing, &swaps)) {
            out.clear();
            return false;
        }
        end_chunk(out, chunk);
    }

    end_chunk(out, begin_chunk(out, "IEND"));
    return true;
}

}  // namespace png
