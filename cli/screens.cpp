#include "cli/screens.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zlib.h>

#include "container/container.h"
#include "platform/platform.h"
#include "rules/convert.h"
#include "screen/screen.h"

namespace cli::screens {

namespace {

// ---- The command line -----------------------------------------------------

constexpr std::string_view usage_text = "Usage: tavo-screens [-i] [-w] [-b] [-n] [--scr] [-d DIR] FILE...\n";

constexpr std::string_view help_text =
    "Writes every screen of each tape (.tap, .tzx) and snapshot (.sna, .z80,\n"
    ".szx) named, and each other file as a screen dump, as a BMP of its own:\n"
    "NAME.bmp for a file of one screen, NAME.1.bmp, NAME.2.bmp ... for more,\n"
    "where NAME is the file's name.\n"
    "\n"
    "  -i       inverse: ink and paper swapped\n"
    "  -w       black-white: white ink on black paper\n"
    "  -b       bright on, for every cell\n"
    "  -n       bright off, for every cell (not with -b)\n"
    "  --scr    each screen of a tape or snapshot as its 6912 bytes, NAME.scr\n"
    "  -d DIR   the files into the folder DIR, not beside each FILE\n"
    "  --help, --version\n"
    "\n"
    "A line on standard output for each file written, one on standard error\n"
    "for each fault. Exit status 0: every FILE gave a screen; 1: something\n"
    "failed (the rest was done); 2: a usage error. See tavo-screens(1).\n";

constexpr std::string_view version_text = "tavo-screens " TAVO_VERSION "\n";

struct Options {
    screen::SwitchFlags flags;
    bool scr = false;
    const char* folder = nullptr;
    std::vector<const char*> files;
};

enum class Parsed : std::uint8_t { run, help, version, usage };

void say(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

// A usage error: what is wrong, then how the program is used.
Parsed refuse(std::string_view what, std::string_view argument = {})
{
    say(stderr, "tavo-screens: ");
    say(stderr, what);
    say(stderr, argument);
    say(stderr, "\n");
    say(stderr, usage_text);
    say(stderr, "Try tavo-screens --help for more.\n");
    return Parsed::usage;
}

// Options anywhere before "--", single letters joined or apart (-iw), the
// folder after -d or joined to it (-dDIR); "-" alone is a file.
Parsed parse(int argc, const char* const* argv, Options& options)
{
    bool names_only = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (names_only || argument.size() < 2 || argument[0] != '-') {
            options.files.push_back(argv[index]);
            continue;
        }
        if (argument == "--") {
            names_only = true;
        } else if (argument == "--scr") {
            options.scr = true;
        } else if (argument == "--help") {
            return Parsed::help;
        } else if (argument == "--version") {
            return Parsed::version;
        } else if (argument.starts_with("--")) {
            return refuse("no such option: ", argument);
        } else {
            for (std::size_t at = 1; at < argument.size(); ++at) {
                switch (argument[at]) {
                case 'i': options.flags.inverse = true; break;
                case 'w': options.flags.black_white = true; break;
                case 'b': options.flags.bright_on = true; break;
                case 'n': options.flags.bright_off = true; break;
                case 'd':
                    if (at + 1 < argument.size())
                        options.folder = argv[index] + at + 1;
                    else if (index + 1 < argc)
                        options.folder = argv[++index];
                    else
                        return refuse("-d needs a folder");
                    at = argument.size();
                    break;
                default:
                    return refuse("no such option: -", argument.substr(at, 1));
                }
            }
        }
    }
    if (options.flags.bright_on && options.flags.bright_off)
        return refuse("-b (bright on) and -n (bright off) exclude each other");
    if (options.folder != nullptr && *options.folder == '\0')
        return refuse("-d needs a folder");
    if (options.files.empty())
        return refuse("no FILE named");
    return Parsed::run;
}

// ---- The files the run must keep ------------------------------------------

// What an output is never written over: the run's inputs, and the files the
// standard streams go to, found once, when the run first meets an existing
// file under an output's name (until then every output is a new file, which
// can be no other). An input is
// looked up by its numbers, and a file of an input's size is compared with
// the inputs of that size alone (a second view of a folder shows the same
// file under other numbers).
struct Kept {
    std::vector<std::pair<platform::Identity, const char*>> by_number;   // sorted by device, number
    std::vector<std::pair<std::uint64_t, const char*>> by_size;          // regular files, sorted by size
    std::optional<platform::Identity> output, error;
};

bool number_order(const std::pair<platform::Identity, const char*>& a, const std::pair<platform::Identity, const char*>& b)
{
    return std::pair(a.first.device, a.first.number) < std::pair(b.first.device, b.first.number);
}

Kept keep(const std::vector<const char*>& files)
{
    Kept kept;
    kept.by_number.reserve(files.size());
    for (const char* file : files) {
        if (const auto identity = platform::identify(file)) {
            kept.by_number.emplace_back(*identity, file);
            if (identity->regular && identity->size > 0)
                kept.by_size.emplace_back(identity->size, file);
        }
    }
    std::sort(kept.by_number.begin(), kept.by_number.end(), number_order);
    std::sort(kept.by_size.begin(), kept.by_size.end());
    kept.output = platform::identify_standard(1);
    kept.error = platform::identify_standard(2);
    return kept;
}

// Whether the two open files hold the same bytes; nothing when either cannot
// be read.
std::optional<bool> same_bytes(const platform::File& a, const platform::File& b)
{
    static std::array<std::uint8_t, 65536> piece_a, piece_b;
    for (;;) {
        const auto count_a = platform::read(a, piece_a);
        const auto count_b = platform::read(b, piece_b);
        if (!count_a || !count_b)
            return std::nullopt;
        if (*count_a != *count_b || !std::equal(piece_a.begin(), piece_a.begin() + static_cast<std::ptrdiff_t>(*count_a), piece_b.begin()))
            return false;
        if (*count_a < piece_a.size())
            return true;
    }
}

// Why the existing file `name` may not be replaced; empty when it may. A
// check that cannot be made keeps the file.
std::string must_keep(const char* name, const Kept& kept)
{
    const std::string shown = name;
    const auto identity = platform::identify(name);
    if (!identity)
        return shown + " exists, but cannot be looked at: it is left as it is";
    if (!identity->regular)
        return shown + " is not a plain file (a folder, a device, a FIFO): it is left as it is";
    const std::pair<platform::Identity, const char*> key{*identity, nullptr};
    const auto known = std::lower_bound(kept.by_number.begin(), kept.by_number.end(), key, number_order);
    if (known != kept.by_number.end() && platform::same_file(known->first, *identity))
        return shown + " is the input " + known->second + " of this run, by another name or a link: it is not written over";
    for (const auto& [stream, words] : {std::pair{kept.output, "standard output"}, std::pair{kept.error, "standard error"}})
        if (stream && stream->regular && platform::same_file(*stream, *identity))
            return shown + " is the file " + words + " goes to: it is not written over";
    if (identity->size == 0)
        return {};   // an empty file loses nothing

    const auto [first, last] = std::equal_range(kept.by_size.begin(), kept.by_size.end(),
                                                std::pair<std::uint64_t, const char*>{identity->size, nullptr},
                                                [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto candidate = first; candidate != last; ++candidate) {
        platform::File existing, input;
        if (!platform::open_input(name, existing))
            return shown + " exists, but cannot be read to be compared with the inputs: it is left as it is";
        const bool opened = platform::open_input(candidate->second, input);   // not: gone since, nothing to keep
        const std::optional<bool> same = opened ? same_bytes(existing, input) : false;
        platform::close(input);
        platform::close(existing);
        if (same != false)
            return shown + " holds the same bytes as the input " + candidate->second +
                   ", and may be that file seen another way (a second view of its folder): it is left as it is";
    }
    if (kept.output && kept.output->regular && kept.output->size == identity->size) {
        platform::File existing;
        const std::optional<bool> grows =
            platform::open_input(name, existing) ? platform::grows_with_standard_output(existing, identity->size) : std::nullopt;
        platform::close(existing);
        if (grows != false)
            return shown + " may be the file standard output goes to, seen another way: it is not written over";
    }
    return {};
}

// ---- One run ----------------------------------------------------------------

// A tape or snapshot larger than this is none: the largest real ones are a
// few MiB. It is refused before it is read.
constexpr std::uint64_t largest_container = 64 * 1024 * 1024;

struct Run {
    Options options;
    std::optional<Kept> kept;
    bool failed = false;
    std::vector<std::uint8_t> file;                                  // the input being read, whole
    std::array<std::uint8_t, container::page_size + 1> page{};       // a packed page, inflated
    std::string output;                                              // the output's name
    std::string line;
};

void fault(Run& run, const char* file, std::string_view words)
{
    run.failed = true;
    std::fflush(stdout);   // the lines in the order they happened, where both streams go to one place
    say(stderr, "tavo-screens: ");
    say(stderr, file);
    say(stderr, ": ");
    say(stderr, words);
    say(stderr, "\n");
}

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

// The name of a file's output: beside it, or in the folder of -d, the file's
// whole name, the screen's number when there are several, the ending.
const std::string& output_name(Run& run, std::string_view file, std::size_t number, std::size_t screens, std::string_view ending)
{
    std::string& name = run.output;
    name.clear();
    if (run.options.folder != nullptr) {
#ifdef _WIN32
        constexpr std::string_view separators = "\\/";
        std::size_t folder_end = file.find_last_of(separators);
        if (folder_end == std::string_view::npos && file.size() >= 2 && file[1] == ':')
            folder_end = 1;
        constexpr char separator = '\\';
#else
        constexpr std::string_view separators = "/";
        const std::size_t folder_end = file.rfind('/');
        constexpr char separator = '/';
#endif
        if (folder_end != std::string_view::npos)
            file.remove_prefix(folder_end + 1);
        name = run.options.folder;
        if (separators.find(name.back()) == std::string_view::npos)
            name += separator;
    }
    name += file;
    if (screens > 1) {
        name += '.';
        name += std::to_string(number);
    }
    name += ending;
    return name;
}

// Writes one output and says so; a fault when it cannot.
void write_output(Run& run, const char* file, std::size_t number, std::size_t screens, std::string_view origin,
                  std::span<const std::uint8_t> bytes)
{
    const char* const name = run.output.c_str();
    platform::Written written = platform::write_new(name, bytes);
    bool replacing = false;
    if (written == platform::Written::exists) {
        if (!run.kept)
            run.kept = keep(run.options.files);
        if (const std::string why = must_keep(name, *run.kept); !why.empty()) {
            fault(run, file, why);
            return;
        }
        replacing = true;
        written = platform::replace(name, bytes);
    }
    switch (written) {
    case platform::Written::done: {
        std::string& line = run.line;
        line = file;
        line += ", screen ";
        line += std::to_string(number);
        line += " of ";
        line += std::to_string(screens);
        line += " -> ";
        line += run.output;
        line += ": ";
        line += origin;
        line += '\n';
        say(stdout, line);
        return;
    }
    case platform::Written::exists:
    case platform::Written::not_created:
        fault(run, file, run.output + " could not be created: its folder is missing or not writable, or the system refuses the name" +
                             (replacing ? "; the file that was there is as it was" : ""));
        return;
    case platform::Written::not_written:
        fault(run, file, run.output + " could not be written (is the disk full?): " +
                             (replacing ? "the file that was there is as it was" : "nothing is left under that name"));
        return;
    }
}

// A screen dump, by tavo's size rules: its first bytes, as many as a screen
// can use. The input is closed once read, before anything is written.
void screen_dump(Run& run, const char* file, platform::File& input, std::optional<std::uint64_t> size)
{
    std::array<std::uint8_t, screen::file_head_size> head;
    const auto count = size ? platform::read(input, head) : std::nullopt;
    platform::close(input);
    if (!size || !count) {
        fault(run, file, size ? "The file cannot be read." : "The file has no size: a pipe or a device, which is not read.");
        return;
    }
    output_name(run, file, 1, 1, ".bmp");
    const rules::Conversion conversion = rules::convert(run.output, std::span(head).first(*count), run.options.flags);
    if (!conversion.converted) {
        fault(run, file, "The file is no screen dump: it holds fewer than 2 bytes (after a +3DOS header, if it has one).");
        return;
    }
    write_output(run, file, 1, 1, "A screen dump of " + std::to_string(*size) + " bytes.", conversion.picture);
}

// A tape or snapshot: read whole and closed, then every screen in it
// written.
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

    std::vector<container::Found> found = container::read(kind, bytes);
    std::size_t screens = 0;
    for (container::Found& thing : found) {
        if (thing.what == container::What::packed)
            container::unpack(thing, inflate_page(bytes.subspan(thing.packed_offset, thing.packed_size), run.page));
        screens += thing.what == container::What::screen ? 1 : 0;
    }
    std::size_t number = 0;
    for (const container::Found& thing : found) {
        if (thing.what != container::What::screen) {
            fault(run, file, thing.fault);
            continue;
        }
        ++number;
        output_name(run, file, number, screens, run.options.scr ? ".scr" : ".bmp");
        if (run.options.scr) {
            write_output(run, file, number, screens, thing.origin, thing.memory);
        } else {
            const rules::Conversion conversion = rules::convert_memory(run.output, thing.memory, run.options.flags);
            write_output(run, file, number, screens, thing.origin, conversion.picture);
        }
    }
    if (screens == 0)
        run.failed = true;   // the reader has said why, in a fault of its own
}

}  // namespace

int run(int argc, const char* const* argv)
{
    static Run run;   // the buffers, once for the whole run
    switch (parse(argc, argv, run.options)) {
    case Parsed::usage: return 2;
    case Parsed::help: say(stdout, usage_text); say(stdout, "\n"); say(stdout, help_text); return std::fflush(stdout) == 0 ? 0 : 1;
    case Parsed::version: say(stdout, version_text); return std::fflush(stdout) == 0 ? 0 : 1;
    case Parsed::run: break;
    }
    if (run.options.folder != nullptr && !platform::is_folder(run.options.folder)) {
        fault(run, run.options.folder, "There is no such folder (-d): nothing was read.");
        return 1;
    }
    for (const char* file : run.options.files) {
        platform::File input;
        std::optional<std::uint64_t> size;
        if (!platform::open_sized(file, input, size)) {
            fault(run, file, "The file cannot be opened: it is missing, not readable, or a folder.");
            continue;
        }
        if (const auto kind = container::kind_of(file))
            tape_or_snapshot(run, file, *kind, input, size);
        else
            screen_dump(run, file, input, size);
        platform::close(input);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        run.failed = true;
        say(stderr, "tavo-screens: standard output cannot be written: the list of the files written is lost\n");
    }
    return run.failed ? 1 : 0;
}

}  // namespace cli::screens
