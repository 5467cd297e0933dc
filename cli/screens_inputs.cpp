#include "cli/screens_inputs.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <zlib.h>

#include "cli/screens_load.h"
#include "container/container.h"
#include "platform/platform.h"

namespace cli::screens {

namespace {

// A tape or snapshot larger than this is none: the largest real ones are a
// few MiB. It is refused before it is read.
constexpr std::uint64_t largest_container = 64 * 1024 * 1024;

// A packed .szx page: a zlib stream (RFC 1950), that is a 2-byte header,
// the deflated bytes (RFC 1951) and the Adler-32 of what they hold. The
// header is checked here and the bytes inflated by zlib, at most
// page_size + 1 of them, so that a longer page shows; the Adler-32 is
// container::unpack's to check, the one rule for the program and the page.
std::optional<std::span<const std::uint8_t>> inflate_page(std::span<const std::uint8_t> stream,
                                                          std::span<std::uint8_t> out)
{
    // CMF: method 8, deflate, in the low four bits, and a window of at most
    // 32 KiB (CINFO, the high four, at most 7); FLG: its check bits make
    // CMF * 256 + FLG a multiple of 31, and bit 5 (a preset dictionary,
    // which nothing here could supply) is clear.
    if (stream.size() < 2 || (stream[0] & 0x0F) != 8 || (stream[0] >> 4) > 7 || ((stream[0] << 8) | stream[1]) % 31 != 0 ||
        (stream[1] & 0x20) != 0)
        return std::nullopt;
    z_stream inflater{};
    if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK)   // raw deflate: the header and check are not zlib's here
        return std::nullopt;
    inflater.next_in = const_cast<Bytef*>(stream.data() + 2);
    inflater.avail_in = static_cast<uInt>(stream.size() - 2);
    inflater.next_out = out.data();
    inflater.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&inflater, Z_FINISH);
    const std::size_t made = out.size() - inflater.avail_out;
    inflateEnd(&inflater);
    if (result == Z_STREAM_END || (result == Z_BUF_ERROR && inflater.avail_out == 0))
        return out.first(made);
    return std::nullopt;
}

// A screen dump, by tavo's size rules: its first bytes, as many as a screen
// can use. The input is closed once read.
void screen_dump(Run& run, const char* file, platform::File& input, std::optional<std::uint64_t> size)
{
    const auto count = size ? platform::read(input, run.head) : std::nullopt;
    platform::close(input);
    if (!size || !count) {
        fault(run, file, size ? "The file cannot be read." : "The file has no size: a pipe or a device, which is not read.");
        return;
    }
    run.origin = "A screen dump of " + std::to_string(*size) + " bytes.";
    run.screens.push_back({.fault = {}, .origin = run.origin, .dump = true, .bytes = std::span(run.head).first(*count)});
}

// A tape or snapshot: read whole and closed, then every screen in it.
void tape_or_snapshot(Run& run, const char* file, container::Kind kind, platform::File& input,
                      std::optional<std::uint64_t> size)
{
    if (!size) {
        fault(run, file, "The file has no size: a pipe or a device, which is not read.");
        return;
    }
    if (*size > largest_container) {
        fault(run, file, "The file is larger than 64 MiB, which no tape or snapshot is: it is not read.");
        return;
    }
    run.file.resize(static_cast<std::size_t>(*size));
    const auto count = platform::read(input, run.file);
    platform::close(input);
    if (!count) {
        fault(run, file, "The file cannot be read.");
        return;
    }
    const std::span<const std::uint8_t> bytes = std::span(run.file).first(*count);

    run.found = container::read(kind, bytes);
    load_screen(run, file, kind, bytes);   // a tape's loading screen, when its blocks hold none
    for (container::Found& thing : run.found) {
        if (thing.what == container::What::packed)
            container::unpack(thing, inflate_page(bytes.subspan(thing.packed_offset, thing.packed_size), run.page));
        if (thing.what == container::What::screen)
            run.screens.push_back({.fault = {}, .origin = thing.origin, .dump = false, .bytes = thing.memory});
        else
            run.screens.push_back({.fault = thing.fault, .origin = {}, .dump = false, .bytes = {}});
    }
}

}  // namespace

void read_screens(Run& run, const char* file)
{
    run.screens.clear();
    platform::File input;
    std::optional<std::uint64_t> size;
    if (!platform::open_sized(file, input, size)) {
        fault(run, file, "The file cannot be opened: it is missing, not readable, or a folder.");
        return;
    }
    if (const auto kind = container::kind_of(file))
        tape_or_snapshot(run, file, *kind, input, size);
    else
        screen_dump(run, file, input, size);
    platform::close(input);
}

}  // namespace cli::screens
