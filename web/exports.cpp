// What the page calls in the WebAssembly module: the program's own
// conversion (rules/convert.h) and its message texts, one conversion at a time.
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
// And the screens inside tapes and snapshots (container/container.h):
//
//      container_file(size)  a buffer for the whole file, which the page fills
//      container_read(kind, size)
//                            reads it (kind: 0 .sna, 1 .z80, 2 .szx, 3 .tap,
//                            4 .tzx); returns how many things were found
//      found_*(i)            the i-th of them: a screen or a fault
//      not_inflated()        the words for a packed page that does not
//                            inflate to page_size() bytes (the page
//                            inflates .szx pages itself)
//
// The module imports nothing: no system interface, no clock, no files.
// Memory beyond the fixed buffers comes from the C library's allocator,
// which grows the module's memory; the page reads every pointer afresh.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rules/convert.h"
#include "rules/messages.h"
#include "container/container.h"
#include "screen/screen.h"

// The module imports nothing, so nothing of the C++ library that prints
// may come in with what it uses. Memory comes from the C library's
// allocator directly (the library's own operator new brings its handlers,
// which print before they abort); running out of it stops the module.
void* operator new(std::size_t size)
{
    if (void* memory = std::malloc(size > 0 ? size : 1))
        return memory;
    __builtin_trap();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

// The strings are made here, not taken from the library's compiled part,
// which also holds its number conversions and with them the C library's
// formatted printing and files.
template class std::basic_string<char>;
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION >= 190000
template std::string& std::string::__assign_no_alias<false>(const char*, std::size_t);
template std::string& std::string::__assign_no_alias<true>(const char*, std::size_t);
#endif

// From version 19 on, libc++ reports a failure it cannot throw (the module
// is built without exceptions) through std::__libcpp_verbose_abort, whose
// own definition prints; this one stops the module instead.
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION >= 190000
#include <__verbose_abort>
#ifndef _LIBCPP_VERBOSE_ABORT_NOEXCEPT
#define _LIBCPP_VERBOSE_ABORT_NOEXCEPT
#endif
_LIBCPP_BEGIN_NAMESPACE_STD
void __libcpp_verbose_abort(const char*, ...) _LIBCPP_VERBOSE_ABORT_NOEXCEPT { __builtin_trap(); }
_LIBCPP_END_NAMESPACE_STD
#endif

#define TAVO_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

// Everything one conversion holds.
struct Page {
    std::uint8_t head[screen::file_head_size];
    char* name = nullptr;   // the output's name, name_length bytes
    std::size_t name_length = 0;
    rules::Conversion conversion;
    char* lines = nullptr;   // what the program prints, lines_length bytes
    std::size_t lines_length = 0;
    std::uint8_t* file = nullptr;   // a tape or snapshot, file_size bytes
    std::size_t file_size = 0;
    std::vector<container::Found> found;
};
Page page;

// The lines of a conversion in one piece, for the page to read; false when
// no memory can be had.
bool say(const rules::Conversion& conversion)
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
    page.conversion = rules::convert({page.name, page.name_length}, head, {inverse, black_white, bright_on, bright_off});
    return say(page.conversion) && page.conversion.converted;
}

// The BMP of the last conversion, bmp_size() bytes.
TAVO_EXPORT(bmp) const std::uint8_t* bmp_bytes() { return page.conversion.picture.data(); }
TAVO_EXPORT(bmp_size) std::size_t bmp_size() { return bmp::file_size; }

// The program's message for a file that cannot be opened at all, such as a
// folder; the program says it before creating anything.
TAVO_EXPORT(unreadable) void unreadable()
{
    page.conversion = {};
    page.conversion.printed[page.conversion.pieces++] = rules::text::invalid_source;
    say(page.conversion);
}

// What the program would print for the last conversion.
TAVO_EXPORT(lines) const char* lines() { return page.lines; }
TAVO_EXPORT(lines_length) std::size_t lines_length() { return page.lines_length; }

// A buffer for a whole tape or snapshot, `size` bytes; null when no memory
// can be had. What was found in the last one goes.
TAVO_EXPORT(container_file) std::uint8_t* container_file(std::size_t size)
{
    page.found = {};
    std::free(page.file);
    page.file = static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1));
    page.file_size = page.file != nullptr ? size : 0;
    return page.file;
}

// Reads the file in container_file() as a tape or snapshot of kind `kind`;
// the number of things found.
TAVO_EXPORT(container_read) std::size_t container_read(int kind)
{
    if (kind < 0 || kind > static_cast<int>(container::Kind::tzx) || page.file == nullptr)
        return 0;
    page.found = container::read(static_cast<container::Kind>(kind), {page.file, page.file_size});
    return page.found.size();
}

namespace {
const container::Found nothing_found;
const container::Found& found(std::size_t i) { return i < page.found.size() ? page.found[i] : nothing_found; }
}  // namespace

TAVO_EXPORT(found_screen) bool found_screen(std::size_t i) { return found(i).screen; }
TAVO_EXPORT(found_block) std::size_t found_block(std::size_t i) { return found(i).block; }
TAVO_EXPORT(found_bank) int found_bank(std::size_t i) { return found(i).bank; }
TAVO_EXPORT(found_name) const char* found_name(std::size_t i) { return found(i).name.data(); }
TAVO_EXPORT(found_name_length) std::size_t found_name_length(std::size_t i) { return found(i).name.size(); }
TAVO_EXPORT(found_memory) const std::uint8_t* found_memory(std::size_t i) { return found(i).memory.data(); }
TAVO_EXPORT(found_deflated) bool found_deflated(std::size_t i) { return found(i).deflated; }
TAVO_EXPORT(found_deflated_offset) std::size_t found_deflated_offset(std::size_t i) { return found(i).deflated_offset; }
TAVO_EXPORT(found_deflated_size) std::size_t found_deflated_size(std::size_t i) { return found(i).deflated_size; }
TAVO_EXPORT(found_fault) const char* found_fault(std::size_t i) { return found(i).fault.data(); }
TAVO_EXPORT(found_fault_length) std::size_t found_fault_length(std::size_t i) { return found(i).fault.size(); }
TAVO_EXPORT(not_inflated) const char* not_inflated() { return container::not_inflated.data(); }
TAVO_EXPORT(not_inflated_length) std::size_t not_inflated_length() { return container::not_inflated.size(); }
TAVO_EXPORT(page_size) std::size_t page_size() { return container::page_size; }
