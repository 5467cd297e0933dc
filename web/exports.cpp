// What the page calls in the WebAssembly module: the program's own
// conversion (cli/convert.h) and its message texts, one conversion at a time.
//
//      output_name(length)   a buffer for the output's name, UTF-8, which
//                            the page fills
//      file_head()           a buffer of file_head_size() bytes for the
//                            start of the file, which the page fills
//      convert(...)          the conversion, as the program makes it once
//                            the output exists; true when there is a BMP
//      lines(), lines_length()
//                            what the program prints from "Create file:" on
//                            (without the banner and the usage tail)
//      bmp()                 the BMP, bmp_size() bytes, after a conversion
//
// The module imports nothing: no system interface, no clock, no files.
// Memory beyond the fixed buffers comes from the C library's allocator,
// which grows the module's memory; the page reads every pointer afresh.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "cli/convert.h"
#include "cli/messages.h"
#include "screen/screen.h"

#define TAVO_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

// Everything one conversion holds.
struct Page {
    std::uint8_t head[screen::file_head_size];
    char* name = nullptr;   // the output's name, name_length bytes
    std::size_t name_length = 0;
    cli::Conversion conversion;
    char* lines = nullptr;   // what the program prints, lines_length bytes
    std::size_t lines_length = 0;
};
Page page;

// The lines of a conversion in one piece, for the page to read; false when
// no memory can be had.
bool say(const cli::Conversion& conversion)
{
    std::size_t length = 0;
    for (std::size_t piece = 0; piece < conversion.pieces; ++piece)
        length += conversion.printed[piece].size();
    auto* lines = static_cast<char*>(std::realloc(page.lines, length + 1));
    if (lines == nullptr)
        return false;
    page.lines = lines;
    page.lines_length = 0;
    for (std::size_t piece = 0; piece < conversion.pieces; ++piece) {
        std::memcpy(lines + page.lines_length, conversion.printed[piece].data(), conversion.printed[piece].size());
        page.lines_length += conversion.printed[piece].size();
    }
    return true;
}

}  // namespace

// A buffer for the output's name, `length` bytes of UTF-8; null when no
// memory can be had.
TAVO_EXPORT(output_name) char* output_name(std::size_t length)
{
    auto* name = static_cast<char*>(std::realloc(page.name, length + 1));
    if (name == nullptr)
        return nullptr;
    name[length] = '\0';
    page.name = name;
    page.name_length = length;
    return name;
}

// The buffer for the start of the file: its first file_head_size() bytes,
// or all of it when it is shorter.
TAVO_EXPORT(file_head) std::uint8_t* file_head() { return page.head; }
TAVO_EXPORT(file_head_size) std::size_t file_head_size() { return screen::file_head_size; }

// Converts the file whose first `head_length` bytes are in file_head(), with
// the switches asked for, for the output named in output_name(). True when
// it makes a BMP; the lines say what the program would print either way.
TAVO_EXPORT(convert)
bool convert(std::size_t head_length, bool inverse, bool black_white, bool bright_on, bool bright_off)
{
    const std::span<const std::uint8_t> head(page.head, head_length < screen::file_head_size ? head_length
                                                                                               : screen::file_head_size);
    page.conversion = cli::convert({page.name, page.name_length}, head, {inverse, black_white, bright_on, bright_off});
    return say(page.conversion) && page.conversion.converted;
}

// The BMP of the last conversion, bmp_size() bytes.
TAVO_EXPORT(bmp) const std::uint8_t* bmp() { return page.conversion.picture.data(); }
TAVO_EXPORT(bmp_size) std::size_t bmp_size() { return bmp::file_size; }

// The program's message for a file that cannot be opened at all, such as a
// folder; the program says it before creating anything.
TAVO_EXPORT(unreadable) void unreadable()
{
    page.conversion = {};
    page.conversion.printed[page.conversion.pieces++] = cli::text::invalid_source;
    say(page.conversion);
}

// What the program would print for the last conversion.
TAVO_EXPORT(lines) const char* lines() { return page.lines; }
TAVO_EXPORT(lines_length) std::size_t lines_length() { return page.lines_length; }
