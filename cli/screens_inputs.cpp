#include "cli/screens_inputs.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <zlib.h>

#include "cli/screens_load.h"
#include "container/container.h"
#include "container/zip.h"
#include "platform/platform.h"

namespace cli::screens {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint64_t largest_container = container::largest_file;

using container::grouped;

// Raw deflate (RFC 1951) inflated by zlib into `out`; nothing when the
// stream is damaged or ends before filling as much as it should. What a
// stream makes past out's end is not looked at: the caller gives room for
// one byte more than it wants, so that a longer stream shows.
std::optional<Bytes> inflate_raw(Bytes stream, std::span<std::uint8_t> out)
{
    z_stream inflater{};
    if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    inflater.next_in = const_cast<Bytef*>(stream.data());
    inflater.next_out = out.data();
    // zlib counts in 32 bits: a span larger than that is fed in pieces.
    constexpr std::size_t piece = 1U << 30;
    std::size_t in_left = stream.size(), out_left = out.size();
    int result = Z_OK;
    while (result == Z_OK) {
        const std::size_t in_now = std::min(in_left, piece), out_now = std::min(out_left, piece);
        inflater.avail_in = static_cast<uInt>(in_now);
        inflater.avail_out = static_cast<uInt>(out_now);
        result = inflate(&inflater, Z_FINISH);
        in_left -= in_now - inflater.avail_in;
        out_left -= out_now - inflater.avail_out;
        if (result == Z_BUF_ERROR && out_left > 0 && in_left > 0)
            result = Z_OK;
    }
    inflateEnd(&inflater);
    const std::size_t made = out.size() - out_left;
    if (result == Z_STREAM_END || (result == Z_BUF_ERROR && out_left == 0))
        return Bytes(out.first(made));
    return std::nullopt;
}

// A packed .szx page: a zlib stream (RFC 1950), that is a 2-byte header,
// the deflated bytes (RFC 1951) and the Adler-32 of what they hold. The
// header is checked here and the bytes inflated by zlib, at most
// page_size + 1 of them, so that a longer page shows; the Adler-32 is
// container::unpack's to check, the one rule for the program and the page.
std::optional<Bytes> inflate_page(Bytes stream, std::span<std::uint8_t> out)
{
    // CMF: method 8, deflate, in the low four bits, and a window of at most
    // 32 KiB (CINFO, the high four, at most 7); FLG: its check bits make
    // CMF * 256 + FLG a multiple of 31, and bit 5 (a preset dictionary,
    // which nothing here could supply) is clear.
    if (stream.size() < 2 || (stream[0] & 0x0F) != 8 || (stream[0] >> 4) > 7 || ((stream[0] << 8) | stream[1]) % 31 != 0 ||
        (stream[1] & 0x20) != 0)
        return std::nullopt;
    return inflate_raw(stream.subspan(2), out);
}

// ---- --list ---------------------------------------------------------------

using container::zip::shown;

void list_line(Run& run, std::string_view indent, std::string_view text)
{
    run.listing += indent;
    run.listing += text;
    run.listing += '\n';
}

// A header's fields as a tape lister shows them.
std::string header_words(const container::TapeHeader& header)
{
    constexpr std::size_t no_line = 32768;   // a program's line to run: none from here on
    const std::string name = " \"" + shown(header.name) + "\", " + grouped(header.length) + " bytes";
    switch (header.type) {
    case 0:
        return "program" + name + (header.start < no_line ? ", run from line " + std::to_string(header.start) : std::string()) +
               ", " + grouped(header.parameter) + " without its variables";
    case 1: return "number array" + name;
    case 2: return "character array" + name;
    case 3: return "CODE" + name + " at " + std::to_string(header.start);
    default: return "of type " + std::to_string(header.type) + name;
    }
}

void list_blocks(Run& run, std::string_view indent, const std::vector<container::Block>& blocks)
{
    for (const container::Block& block : blocks) {
        std::string line = std::to_string(block.number);
        line.insert(0, line.size() < 4 ? 4 - line.size() : 0, ' ');
        if (!block.kind.empty())
            line += "  " + shown(block.kind) + (block.id != 0 ? " (0x" + std::string{"0123456789ABCDEF"[block.id >> 4 & 15],
                                                                               "0123456789ABCDEF"[block.id & 15]} + ")" : "");
        if (block.carries) {
            line += "  flag " + std::to_string(block.flag) + ", " + grouped(block.length) + " bytes";
            if (!block.checksum_holds)
                line += ", checksum wrong";
            if (block.header)
                line += ": header of " + header_words(*block.header);
        }
        list_line(run, indent, line);
    }
}

// ---- The kinds of FILE ----------------------------------------------------

// What a tape or snapshot holds, in run.found (after what is there), and in
// the listing; the words of faults and screens of a member prefixed with its
// name.
void read_container(Run& run, const char* file, container::Kind kind, Bytes bytes, std::string_view member, std::string_view indent)
{
    std::vector<container::Block> blocks;
    const std::size_t first = run.found.size();
    std::vector<container::Found> found = container::read(kind, bytes, run.options.list ? &blocks : nullptr);
    load_screen(run, file, kind, bytes, found);   // a tape's loading screen, when its blocks hold none
    if (first == 0)
        run.found.swap(found);   // a FILE's own things: not copied
    else
        std::move(found.begin(), found.end(), std::back_inserter(run.found));
    for (std::size_t index = first; index < run.found.size(); ++index) {
        container::Found& thing = run.found[index];
        if (thing.what == container::What::packed)
            container::unpack(thing, inflate_page(bytes.subspan(thing.packed_offset, thing.packed_size), run.page));
        if (!member.empty()) {
            std::string& words = thing.what == container::What::fault ? thing.fault : thing.origin;
            words.insert(0, std::string(member) + ": ");
        }
    }
    if (!run.options.list)
        return;
    const std::string_view ending = container::endings[static_cast<std::size_t>(kind)];
    if (container::is_tape(kind)) {
        list_line(run, indent, std::string(member.empty() ? "" : std::string(member) + ": ") + "a " + std::string(ending) +
                                   " tape of " + grouped(blocks.size()) + (blocks.size() == 1 ? " block" : " blocks"));
        list_blocks(run, std::string(indent) + "  ", blocks);
    } else {
        std::string line = std::string(member.empty() ? "" : std::string(member) + ": ") + "a " + std::string(ending) + " snapshot";
        const container::Found& thing = run.found[first];
        if (thing.what != container::What::fault)
            line += " of a " + thing.machine + ", RAM bank " + std::to_string(thing.bank) + " on show";
        list_line(run, indent, line);
    }
}

// The screens of the FILE: run.found made into run.screens, a screen
// dump's bytes from run.dumps.
void screens_of_found(Run& run)
{
    auto dump = run.dumps.begin();
    for (std::size_t index = 0; index < run.found.size(); ++index) {
        const container::Found& thing = run.found[index];
        if (dump != run.dumps.end() && dump->first == index) {
            run.screens.push_back({.fault = {}, .origin = thing.origin, .dump = true, .bytes = dump->second, .no_screen = false});
            ++dump;
        } else if (thing.what == container::What::screen) {
            run.screens.push_back({.fault = {}, .origin = thing.origin, .dump = false, .bytes = thing.memory, .no_screen = false});
        } else {
            run.screens.push_back({.fault = thing.fault, .origin = {}, .dump = false, .bytes = {}, .no_screen = thing.no_screen});
        }
    }
}

container::Found said(std::string words, bool holds_no_screen)
{
    container::Found thing;
    thing.what = container::What::fault;
    thing.fault = std::move(words);
    thing.no_screen = holds_no_screen;
    return thing;
}

// A .zip archive: each member read by what it is, as a FILE would be, by
// the walk of container/zip.h; its deflated members inflated here.
void read_archive(Run& run, const char* file, Bytes bytes)
{
    namespace zip = container::zip;
    const zip::Archive archive = zip::read(bytes);
    if (!archive.fault.empty()) {
        run.found.push_back(said(archive.fault, false));
        return;
    }
    if (run.options.list)
        list_line(run, "", "a .zip archive of " + grouped(archive.members.size()) +
                               (archive.members.size() == 1 ? " member" : " members"));
    for (const zip::Member& member : archive.members) {
        zip::Look look = zip::look(member);
        Bytes unpacked = bytes.subspan(member.offset, member.packed_size);
        if (look.part == zip::Part::unpack) {
            std::optional<Bytes> made = unpacked;
            if (member.method == zip::Method::deflated) {
                run.member.resize(member.size + 1);
                made = inflate_raw(unpacked, run.member);
            }
            look = zip::look(member, made);
            if (made)
                unpacked = *made;
        }
        const std::string name = zip::shown(member.name);
        switch (look.part) {
        case zip::Part::tape_or_snapshot:
            read_container(run, file, look.kind, unpacked, name, "  ");
            break;
        case zip::Part::screen_dump: {
            const Bytes head = unpacked.first(std::min(unpacked.size(), screen::file_head_size));
            run.dumps.emplace_back(run.found.size(), std::vector<std::uint8_t>(head.begin(), head.end()));
            container::Found thing;
            thing.what = container::What::screen;
            thing.origin = zip::screen_dump_origin(member);
            run.found.push_back(std::move(thing));
            if (run.options.list)
                list_line(run, "  ", name + ": a screen dump of " + grouped(member.size) + " bytes");
            break;
        }
        case zip::Part::fault:
            run.found.push_back(said(look.fault, false));
            break;
        case zip::Part::archive:
        case zip::Part::none:
        case zip::Part::unpack:
            if (run.options.list)
                list_line(run, "  ", name + ": passed over: " +
                                         (look.part == zip::Part::archive ? "an archive in the archive, not opened"
                                                                          : "no tape, snapshot or screen dump"));
            break;
        }
    }
    // Every member read gives a thing at least: none was.
    if (run.found.empty())
        run.found.push_back(said(zip::no_screen(archive), true));
}

// A FILE read whole, for a tape, snapshot or archive; false when it is not.
bool read_whole(Run& run, const char* file, platform::File& input, std::optional<std::uint64_t> size)
{
    if (!size) {
        fault(run, file, "The file has no size: a pipe or a device, which is not read.");
        return false;
    }
    if (*size > largest_container) {
        fault(run, file, container::ends_with(file, ".zip")
                             ? "The archive is larger than 64 MiB, and is read whole: it is not read. Unpack it, and name what it holds."
                             : "The file is larger than 64 MiB, which no tape or snapshot is: it is not read.");
        return false;
    }
    run.file.resize(static_cast<std::size_t>(*size));
    const auto count = platform::read(input, run.file);
    platform::close(input);
    if (!count) {
        fault(run, file, "The file cannot be read.");
        return false;
    }
    run.file.resize(*count);
    return true;
}

// Whether `name` is another FILE of this run, a tape, snapshot or archive
// (whose --scr outputs are NAME.scr and NAME.N.scr).
bool is_container_file(Run& run, std::string_view name)
{
    if (run.sorted_files.empty()) {
        run.sorted_files.assign(run.options.files.begin(), run.options.files.end());
        std::sort(run.sorted_files.begin(), run.sorted_files.end());
    }
    const container::Input input = container::input_of(name, 0, {});
    return (input == container::Input::tape_or_snapshot || input == container::Input::archive) &&
           std::binary_search(run.sorted_files.begin(), run.sorted_files.end(), name);
}

// A .scr that --scr wrote beside another FILE of the run: NAME.scr or
// NAME.N.scr.
bool own_scr(Run& run, std::string_view file)
{
    if (!container::ends_with(file, ".scr"))
        return false;
    file.remove_suffix(4);
    if (is_container_file(run, file))
        return true;
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == file.size() ||
        file.find_first_not_of("0123456789", dot + 1) != std::string_view::npos)
        return false;
    return is_container_file(run, file.substr(0, dot));
}

}  // namespace

void read_screens(Run& run, const char* file)
{
    run.screens.clear();
    run.found.clear();
    run.dumps.clear();
    run.listing.clear();
    if (own_scr(run, file)) {
        if (run.options.list)
            list_line(run, std::string(file) + ": ", "passed over: a screen that --scr wrote of another FILE");
        return;
    }
    platform::File input;
    std::optional<std::uint64_t> size;
    if (!platform::open_sized(file, input, size)) {
        fault(run, file, "The file cannot be opened: it is missing, not readable, or a folder.");
        return;
    }
    const auto prefix = [&] {
        if (run.options.list)
            run.listing += std::string(file) + ": ";
    };
    if (const auto kind = container::kind_of(file)) {
        if (read_whole(run, file, input, size)) {
            prefix();
            read_container(run, file, *kind, run.file, {}, "");
        }
    } else if (container::ends_with(file, ".zip")) {
        if (read_whole(run, file, input, size)) {
            prefix();
            read_archive(run, file, run.file);
            if (run.options.list && run.listing == std::string(file) + ": ")
                run.listing.clear();   // the archive's fault says what it is
        }
    } else {
        // A screen dump, by tavo's size rules: its first bytes, as many as a
        // screen can use; or a picture, or none of these.
        const auto count = size ? platform::read(input, run.head) : std::nullopt;
        platform::close(input);
        if (!size || !count) {
            fault(run, file, size ? "The file cannot be read." : "The file has no size: a pipe or a device, which is not read.");
            return;
        }
        const Bytes head = std::span(run.head).first(*count);
        switch (container::input_of(file, *size, head)) {
        case container::Input::picture:
            if (run.options.list)
                list_line(run, std::string(file) + ": ", "passed over: a picture (a BMP or PNG), such as tavo-screens writes");
            return;
        case container::Input::none:
            // Said, and no fault: a folder's notes and documents are no
            // Spectrum files the run failed on.
            not_read(run, file, "The file is none of the kinds tavo-screens reads: no tape (.tap, .tzx, .pzx), snapshot "
                                "(.sna, .z80, .szx), .zip archive, nor a screen dump (.scr, or 6,912 or 6,144 bytes): it "
                                "is not read.");
            return;
        default:
            run.origin = "A screen dump of " + std::to_string(*size) + " bytes.";
            if (run.options.list)
                list_line(run, std::string(file) + ": ", "a screen dump of " + grouped(*size) + (*size == 1 ? " byte" : " bytes"));
            run.screens.push_back({.fault = {}, .origin = run.origin, .dump = true, .bytes = head, .no_screen = false});
            return;
        }
    }
    platform::close(input);
    screens_of_found(run);
}

bool passed_over(Run& run, const char* file)
{
    if (own_scr(run, file))
        return true;
    if (container::input_of(file, 0, {}) != container::Input::none || container::ends_with(file, ".scr"))
        return false;
    platform::File input;
    std::optional<std::uint64_t> size;
    if (!platform::open_sized(file, input, size))
        return false;
    std::array<std::uint8_t, screen::plus3dos_header_size> head{};
    const auto count = size ? platform::read(input, head) : std::nullopt;
    platform::close(input);
    return count && container::input_of(file, *size, std::span(head).first(*count)) == container::Input::picture;
}

std::vector<const char*> inputs(Run& run)
{
    std::vector<const char*> read;
    for (const char* file : run.options.files)
        if (!passed_over(run, file))
            read.push_back(file);
    return read;
}

}  // namespace cli::screens
