// What the page calls in the WebAssembly module: the program's own
// conversion core (screen/, bmp/) and its own message texts, around one
// conversion at a time.
//
// One conversion, as the program runs it once the output exists:
//
//      output_name(length)   a buffer for the output's name, UTF-8, which
//                            the page fills
//      file_head()           a buffer of file_head_size() bytes for the
//                            start of the file, which the page fills
//      read_screen(...)      "Create file: NAME", then the size rules and
//                            the +3DOS header; false for no screen
//      adjust_screen()       the switches in their fixed order; false, with
//                            the program's message, for bright on with
//                            bright off
//      build_bmp()           the BMP, bmp_size() bytes
//
// The lines the program would print from "Create file:" on (without the
// banner and the usage tail) build up in lines(), lines_length() bytes.
//
// The module imports nothing: no system interface, no clock, no files.
// Memory beyond the fixed buffers comes from the C library's allocator,
// which grows the module's memory; the page reads every pointer afresh.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "bmp/bmp.h"
#include "cli/messages.h"
#include "screen/screen.h"

#define TAVO_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

// The "Create file:" text is a format with one %s, for the name.
constexpr std::string_view create_file = cli::text::create_file;
constexpr std::size_t name_at = create_file.find("%s");
static_assert(name_at != std::string_view::npos && create_file.find('%', name_at + 2) == std::string_view::npos,
              "the Create file text takes the name, and nothing else");

// Everything one conversion holds.
struct Conversion {
    std::uint8_t head[screen::file_head_size];
    screen::ScreenImage screen;
    screen::SwitchFlags flags;
    bmp::OutputImage image;
    char* name = nullptr;       // the output's name, output_name_length bytes
    std::size_t name_length = 0;
    char* lines = nullptr;      // what the program would print, lines_length bytes
    std::size_t lines_length = 0;
    std::size_t lines_capacity = 0;
};
Conversion conversion;

// Appends to the lines; false when no memory can be had.
bool say(std::string_view text)
{
    const std::size_t needed = conversion.lines_length + text.size();
    if (needed > conversion.lines_capacity) {
        const std::size_t capacity = needed + 256;
        auto* grown = static_cast<char*>(std::realloc(conversion.lines, capacity));
        if (grown == nullptr)
            return false;
        conversion.lines = grown;
        conversion.lines_capacity = capacity;
    }
    std::memcpy(conversion.lines + conversion.lines_length, text.data(), text.size());
    conversion.lines_length = needed;
    return true;
}

}  // namespace

// A buffer for the output's name, `length` bytes of UTF-8; null when no
// memory can be had.
TAVO_EXPORT(output_name) char* output_name(std::size_t length)
{
    auto* name = static_cast<char*>(std::realloc(conversion.name, length + 1));
    if (name == nullptr)
        return nullptr;
    name[length] = '\0';
    conversion.name = name;
    conversion.name_length = length;
    return name;
}

// The buffer for the start of the file: its first file_head_size() bytes,
// or all of it when it is shorter.
TAVO_EXPORT(file_head) std::uint8_t* file_head() { return conversion.head; }
TAVO_EXPORT(file_head_size) std::size_t file_head_size() { return screen::file_head_size; }

// Starts a conversion with the switches asked for: says "Create file:" with
// the output's name, then reads the screen from a file of `file_size` bytes
// whose first `head_length` bytes are in file_head(). False, with the
// program's message, when the file is no screen.
TAVO_EXPORT(read_screen)
bool read_screen(double file_size, std::size_t head_length, bool inverse, bool black_white, bool bright_on,
                 bool bright_off)
{
    conversion.screen = {};
    conversion.flags = {inverse, black_white, bright_on, bright_off};
    conversion.lines_length = 0;
    if (!say(create_file.substr(0, name_at)) || !say({conversion.name, conversion.name_length}) ||
        !say(create_file.substr(name_at + 2)))
        return false;

    const auto size = file_size > 0 ? static_cast<std::uint64_t>(file_size) : 0;
    const std::span<const std::uint8_t> head(conversion.head, std::min(head_length, screen::file_head_size));
    if (!screen::read_screen(size, head, conversion.screen, conversion.flags)) {
        say(cli::text::invalid_input);
        return false;
    }
    return true;
}

// Carries out the switches, with a line for each; false, with the
// program's message and nothing changed, for bright on with bright off.
TAVO_EXPORT(adjust_screen) bool adjust_screen()
{
    if (!screen::adjust_screen(conversion.screen, conversion.flags)) {
        say(cli::text::bright_conflict);
        return false;
    }
    for (const cli::text::SwitchLine& line : cli::text::switch_lines)
        if (conversion.flags.*line.flag && !say(line.text))
            return false;
    return true;
}

// The BMP of the screen, bmp_size() bytes.
TAVO_EXPORT(build_bmp) const std::uint8_t* build_bmp()
{
    conversion.image = bmp::build_bmp(conversion.screen);
    return conversion.image.data();
}
TAVO_EXPORT(bmp_size) std::size_t bmp_size() { return bmp::file_size; }

// The program's message for a file that cannot be opened at all, such as a
// folder; the program says it before creating anything.
TAVO_EXPORT(unreadable) void unreadable()
{
    conversion.lines_length = 0;
    say(cli::text::invalid_source);
}

// What the program would print for this conversion so far.
TAVO_EXPORT(lines) const char* lines() { return conversion.lines; }
TAVO_EXPORT(lines_length) std::size_t lines_length() { return conversion.lines_length; }
