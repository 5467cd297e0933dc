// What the page calls in the WebAssembly module: the program's own
// conversion (rules/convert.h) and its message texts, one conversion at a time.
//
//      output_name(length)   a buffer for the output's name, UTF-8, which
//                            the page fills
//      file_head()           a buffer of file_head_size() bytes for the
//                            start of the file, which the page fills
//      convert(...)          the conversion, as the program makes it once
//                            the output exists; true when there is a BMP
//      convert_memory(...)   the same for the memory_size() bytes of a screen's
//                            memory from a tape or snapshot, in file_head():
//                            no size rules, no +3DOS header
//      lines(), lines_length()
//                            what the program prints from "Create file:" on
//                            (without the banner and the usage tail)
//      bmp()                 the BMP, bmp_size() bytes, after a conversion
//      png(width), png_bytes(), png_size()
//                            the same picture as tavo-screens --png writes
//                            it (png/png.h): `width` pixels wide, a screen
//                            with flashing cells animated; false when it
//                            cannot be made (no BMP, a width png/ has not)
//
// And the screens inside tapes and snapshots (container/container.h):
//
//      kinds(), kinds_length()
//                            the kinds' file-name endings, in the numbering
//                            of container_read, separated by single spaces
//      container_file(size)  a buffer for the whole file, which the page fills
//      container_read(kind)  reads it as a file of kind `kind` (its place in
//                            kinds()); returns how many things were found
//      found_*(i)            the i-th of them: found_what(i) what_screen() a
//                            screen, what_packed() a screen in a zlib-packed
//                            page, anything else a fault
//      largest_container()   the largest file read as a tape or snapshot
//      unpack_buffer(size), found_unpack(i, length, inflated)
//                            a packed page as the page inflated it (at most
//                            page_size() + 1 bytes), checked by the core's
//                            one rule; found_what(i) then says what it is
//
// The module imports nothing: no system interface, no clock, no files, and
// the PNG is deflated by png/'s own deflater. Memory
// beyond the fixed buffers comes from the C library's allocator, which
// grows the module's memory; the page reads every pointer afresh.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/convert.h"
#include "rules/messages.h"
#include "container/container.h"
#include "png/png.h"
#include "container/zip.h"
#include "screen/screen.h"

// The module imports nothing from a system, so nothing of the C++ library
// that prints may come in with what it uses. Memory comes from the C library's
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
    std::uint8_t* inflated = nullptr;   // a packed page as the page inflated it, inflated_size bytes
    std::size_t inflated_size = 0;
    std::vector<std::uint8_t> png;      // the last conversion's PNG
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

// Converts the 6912 bytes at the start of file_head() as a screen's memory
// (from a tape or snapshot), with the switches asked for, for the output
// named in output_name(); as convert() otherwise.
TAVO_EXPORT(convert_memory) bool convert_memory(bool inverse, bool black_white, bool bright_on, bool bright_off)
{
    page.conversion = rules::convert_memory({page.name, page.name_length},
                                            std::span<const std::uint8_t, screen::memory_size>(page.head, screen::memory_size),
                                            {inverse, black_white, bright_on, bright_off});
    return say(page.conversion) && page.conversion.converted;
}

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

// The last conversion's picture as a PNG `width` pixels wide, as
// tavo-screens --png writes it (its flashing cells animated); false when
// there is no picture, the width is none png/ makes, or the deflater fails.
TAVO_EXPORT(png) bool png_of(int width)
{
    return page.conversion.converted && png::encode(page.conversion.picture, page.conversion.attributes, width, true, page.png);
}
TAVO_EXPORT(png_bytes) const std::uint8_t* png_bytes() { return page.png.data(); }
TAVO_EXPORT(png_size) std::size_t png_size() { return page.png.size(); }
// The bytes of a screen's memory, bitmap and attributes.
TAVO_EXPORT(memory_size) std::size_t memory_size() { return screen::memory_size; }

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

// The kinds' endings, ".sna .z80 .szx .tap .tzx": container::endings
// joined by single spaces, in Kind's order.
namespace {
constexpr std::size_t kinds_size = [] {
    std::size_t size = 0;
    for (const std::string_view ending : container::endings)
        size += ending.size() + 1;
    return size - 1;
}();
constexpr std::array<char, kinds_size> kinds_text = [] {
    std::array<char, kinds_size> text{};
    std::size_t at = 0;
    for (const std::string_view ending : container::endings) {
        if (at > 0)
            text[at++] = ' ';
        for (const char c : ending)
            text[at++] = c;
    }
    return text;
}();
}  // namespace
TAVO_EXPORT(kinds) const char* kinds() { return kinds_text.data(); }
TAVO_EXPORT(kinds_length) std::size_t kinds_length() { return kinds_text.size(); }

// A tape or snapshot larger than this is none (the largest real ones are a
// few MiB), and the page does not read it; tavo-screens refuses the same.
TAVO_EXPORT(largest_container) std::size_t largest_container() { return container::largest_file; }

// A buffer for a whole tape or snapshot, `size` bytes; null when no memory
// can be had. What was found in the last one goes.
TAVO_EXPORT(container_file) std::uint8_t* container_file(std::size_t size)
{
    page.found = {};
    std::free(page.inflated);
    page.inflated = nullptr;
    page.inflated_size = 0;
    std::free(page.file);
    page.file = static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1));
    page.file_size = page.file != nullptr ? size : 0;
    return page.file;
}

// Reads the file in container_file() as a tape or snapshot of kind `kind`;
// the number of things found.
TAVO_EXPORT(container_read) std::size_t container_read(int kind)
{
    if (kind < 0 || static_cast<std::size_t>(kind) >= container::endings.size() || page.file == nullptr)
        return 0;
    page.found = container::read(static_cast<container::Kind>(kind), {page.file, page.file_size});
    return page.found.size();
}

namespace {
const container::Found nothing_found;
const container::Found& found(std::size_t i) { return i < page.found.size() ? page.found[i] : nothing_found; }
}  // namespace

TAVO_EXPORT(found_what) int found_what(std::size_t i) { return static_cast<int>(found(i).what); }
TAVO_EXPORT(what_screen) int what_screen() { return static_cast<int>(container::What::screen); }
TAVO_EXPORT(what_packed) int what_packed() { return static_cast<int>(container::What::packed); }
TAVO_EXPORT(found_block) std::size_t found_block(std::size_t i) { return found(i).block; }
TAVO_EXPORT(found_bank) int found_bank(std::size_t i) { return found(i).bank; }
TAVO_EXPORT(found_name) const char* found_name(std::size_t i) { return found(i).name.data(); }
TAVO_EXPORT(found_name_length) std::size_t found_name_length(std::size_t i) { return found(i).name.size(); }
TAVO_EXPORT(found_origin) const char* found_origin(std::size_t i) { return found(i).origin.data(); }
TAVO_EXPORT(found_origin_length) std::size_t found_origin_length(std::size_t i) { return found(i).origin.size(); }
TAVO_EXPORT(found_memory) const std::uint8_t* found_memory(std::size_t i) { return found(i).memory.data(); }
TAVO_EXPORT(found_packed_offset) std::size_t found_packed_offset(std::size_t i) { return found(i).packed_offset; }
TAVO_EXPORT(found_packed_size) std::size_t found_packed_size(std::size_t i) { return found(i).packed_size; }
TAVO_EXPORT(found_fault) const char* found_fault(std::size_t i) { return found(i).fault.data(); }
TAVO_EXPORT(found_fault_length) std::size_t found_fault_length(std::size_t i) { return found(i).fault.size(); }
TAVO_EXPORT(page_size) std::size_t page_size() { return container::page_size; }

// A buffer of `size` bytes for a packed page as the page inflated it; null
// when no memory can be had.
TAVO_EXPORT(unpack_buffer) std::uint8_t* unpack_buffer(std::size_t size)
{
    auto* inflated = static_cast<std::uint8_t*>(std::realloc(page.inflated, size > 0 ? size : 1));
    if (inflated == nullptr)
        return nullptr;
    page.inflated = inflated;
    page.inflated_size = size;
    return inflated;
}

// Thing i, a packed page, unpacked from the first `length` bytes of
// unpack_buffer() (`inflated` false: the page's stream did not inflate);
// found_what(i) then says whether it is a screen or a fault.
TAVO_EXPORT(found_unpack) void found_unpack(std::size_t i, std::size_t length, bool inflated)
{
    if (i >= page.found.size())
        return;
    if (!inflated || page.inflated == nullptr)
        container::unpack(page.found[i], std::nullopt);
    else
        container::unpack(page.found[i], std::span<const std::uint8_t>(page.inflated, length < page.inflated_size ? length : page.inflated_size));
}

// ---- What a file is, and .zip archives --------------------------------------
//
// The rules tavo-screens reads a folder by (container::input_of,
// container/zip.h), for a page that reads them the same way:
//
//      input_of(size, head_length)
//                            what the file whose name is in output_name()
//                            and whose first head_length bytes are in
//                            file_head() is: 0 a tape or snapshot, 1 a .zip
//                            archive, 2 a screen dump, 3 a picture, 4 none
//      zip_read()            the members of the archive in container_file();
//                            how many (none when zip_fault() says why)
//      zip_fault(), zip_fault_length()
//      zip_member_*(i)       the i-th member: its name, method (0 stored, 1
//                            deflated), packed bytes (offset, packed_size in
//                            container_file()) and size unpacked
//      zip_look(i)           the walk's first look at the member, by its
//                            name, size and fault: what it is, in
//                            container::zip::Part's numbering (zip_part_*())
//      zip_look_bytes(i, length, inflated)
//                            the second, at the member's bytes, the first
//                            `length` of unpack_buffer() (at most size + 1
//                            of them as the page inflated them; a stored
//                            member's own; `inflated` false: they did not
//                            inflate), after a first look that wanted them
//      zip_kind()            after a look: the kind of a tape or snapshot
//      zip_words(), zip_words_length()
//                            after a look: a fault's sentence; a screen
//                            dump's origin; a tape's or snapshot's name as
//                            its things' words are prefixed by (its
//                            things then read with container_read)
//      zip_no_screen(), zip_no_screen_length()
//                            the fault of an archive where no member was read
namespace {
struct Archive {
    container::zip::Archive archive;
    container::zip::Look look;
    std::string words, no_screen;
} zip_page;
const container::zip::Member no_member;
const container::zip::Member& member(std::size_t i)
{
    return i < zip_page.archive.members.size() ? zip_page.archive.members[i] : no_member;
}
// What a look says, for the page to read.
int looked(std::size_t i, container::zip::Look look)
{
    namespace zip = container::zip;
    zip_page.look = std::move(look);
    switch (zip_page.look.part) {
    case zip::Part::fault: zip_page.words = zip_page.look.fault; break;
    case zip::Part::screen_dump: zip_page.words = zip::screen_dump_origin(member(i)); break;
    default: zip_page.words = zip::shown(member(i).name); break;
    }
    return static_cast<int>(zip_page.look.part);
}
}  // namespace

TAVO_EXPORT(input_of) int input_of(std::size_t size, std::size_t head_length)
{
    const std::span<const std::uint8_t> head(page.head, head_length < screen::file_head_size ? head_length : screen::file_head_size);
    return static_cast<int>(container::input_of({page.name != nullptr ? page.name : "", page.name_length}, size, head));
}

TAVO_EXPORT(zip_read) std::size_t zip_read()
{
    zip_page.archive = container::zip::read({page.file, page.file != nullptr ? page.file_size : 0});
    zip_page.no_screen = container::zip::no_screen(zip_page.archive);
    return zip_page.archive.members.size();
}
TAVO_EXPORT(zip_fault) const char* zip_fault() { return zip_page.archive.fault.data(); }
TAVO_EXPORT(zip_fault_length) std::size_t zip_fault_length() { return zip_page.archive.fault.size(); }
TAVO_EXPORT(zip_member_name) const char* zip_member_name(std::size_t i) { return member(i).name.data(); }
TAVO_EXPORT(zip_member_name_length) std::size_t zip_member_name_length(std::size_t i) { return member(i).name.size(); }
TAVO_EXPORT(zip_member_method) int zip_member_method(std::size_t i) { return static_cast<int>(member(i).method); }
TAVO_EXPORT(zip_member_offset) std::size_t zip_member_offset(std::size_t i) { return member(i).offset; }
TAVO_EXPORT(zip_member_packed_size) std::size_t zip_member_packed_size(std::size_t i) { return member(i).packed_size; }
TAVO_EXPORT(zip_member_size) std::size_t zip_member_size(std::size_t i) { return member(i).size; }
TAVO_EXPORT(zip_part_unpack) int zip_part_unpack() { return static_cast<int>(container::zip::Part::unpack); }
TAVO_EXPORT(zip_part_tape_or_snapshot) int zip_part_tape_or_snapshot() { return static_cast<int>(container::zip::Part::tape_or_snapshot); }
TAVO_EXPORT(zip_part_screen_dump) int zip_part_screen_dump() { return static_cast<int>(container::zip::Part::screen_dump); }
TAVO_EXPORT(zip_part_fault) int zip_part_fault() { return static_cast<int>(container::zip::Part::fault); }

TAVO_EXPORT(zip_look) int zip_look(std::size_t i) { return looked(i, container::zip::look(member(i))); }
TAVO_EXPORT(zip_look_bytes) int zip_look_bytes(std::size_t i, std::size_t length, bool inflated)
{
    std::optional<std::span<const std::uint8_t>> bytes;
    if (inflated && page.inflated != nullptr)
        bytes = std::span<const std::uint8_t>(page.inflated, length < page.inflated_size ? length : page.inflated_size);
    return looked(i, container::zip::look(member(i), bytes));
}
TAVO_EXPORT(zip_kind) int zip_kind() { return static_cast<int>(zip_page.look.kind); }
TAVO_EXPORT(zip_words) const char* zip_words() { return zip_page.words.data(); }
TAVO_EXPORT(zip_words_length) std::size_t zip_words_length() { return zip_page.words.size(); }
TAVO_EXPORT(zip_no_screen) const char* zip_no_screen() { return zip_page.no_screen.data(); }
TAVO_EXPORT(zip_no_screen_length) std::size_t zip_no_screen_length() { return zip_page.no_screen.size(); }
