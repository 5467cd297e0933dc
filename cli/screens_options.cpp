/*
 * Turns the command line into an Options, or into a Parsed value that tells the caller to run,
 * print help, print the version or stop on a usage error. One pass over argv fills the options,
 * and the rules that span several options are checked only after it, so the order of arguments
 * does not matter to them. File, folder and ROM names are kept as pointers into argv, not copies,
 * so argv must outlive the Options. Usage errors are written to standard error here, before parse
 * returns; help and version text wait for the caller to print them.
 */
#include "cli/screens_options.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

#include "cli/screens_run.h"

namespace cli::screens {

namespace {

constexpr std::string_view usage_text =
    "Usage: tavo-screens [-i] [-w] [-b] [-n] [--scr] [--png [--scale N]] [-d DIR] [--list] FILE...\n";

// The ranges given here for --scale and --thumbnail are repeated as numbers in parse, in its calls
// of number_of and in its error words: change them together.
constexpr std::string_view help_text =
    "Writes every screen of each tape (.tap, .tzx, .pzx), snapshot (.sna,\n"
    ".z80, .szx), .zip archive of them and screen dump (.scr, or 6912 or 6144\n"
    "bytes) named, as a BMP of its own: NAME.bmp for a file of one screen,\n"
    "NAME.1.bmp, NAME.2.bmp ... for more, where NAME is the file's name.\n"
    "Pictures (BMP, PNG) are passed over; any other file is refused.\n"
    "\n"
    "  -i          inverse: ink and paper swapped\n"
    "  -w          black-white: white ink on black paper\n"
    "  -b          bright on, for every cell\n"
    "  -n          bright off, for every cell (not with -b)\n"
    "  --scr       each screen of a tape or snapshot as its 6912 bytes,\n"
    "              NAME.scr\n"
    "  -d DIR      the files into the folder DIR, not beside each FILE\n"
    "  --no-load   no emulated load of a tape whose blocks hold no screen\n"
    "  --rom FILE  the 48K ROM to load tapes with (else the one Debian's\n"
    "              spectrum-roms or opense-basic installs)\n"
    "  --png       the pictures as PNG, NAME.png; a screen with flashing\n"
    "              cells as an animated PNG of its two phases\n"
    "  --scale N   each pixel of a PNG an N x N square, N from 1 to 8\n"
    "  --thumbnail SIZE FILE OUTPUT\n"
    "              the first screen of FILE as a PNG at OUTPUT, its width\n"
    "              at most SIZE (8 to 4096) and at least half of it\n"
    "  --list      each FILE's blocks and the screens a run would write; no\n"
    "              file is written\n"
    "  --help, --version\n"
    "\n"
    "A line on standard output for each file written, one on standard error\n"
    "for each fault. Exit status 0: every FILE gave its screens; 1: something\n"
    "failed: a file damaged or unreadable, an output not written (the rest\n"
    "was done); 2: a usage error; 3: some FILE holds no screen, and nothing\n"
    "else went wrong. See tavo-screens(1).\n";

// TAVO_VERSION has to be a macro that expands to a string literal, since it is joined to its
// neighbours at compile time.
constexpr std::string_view version_text = "tavo-screens " TAVO_VERSION "\n";

// A usage error: what is wrong, then how the program is used.
Parsed refuse(std::string_view what, std::string_view argument = {})
{
    say(stderr, "tavo-screens: ");
    say(stderr, what);
    say(stderr, argument);
    say(stderr, "\n");
    say(stderr, usage_text);
    say(stderr, "Try tavo-screens --help for more.\n");
    // Returned so that a caller can report and leave in one statement, return refuse(...).
    return Parsed::usage;
}

// The number of an option that takes one, after it or joined by "=";
// nothing when it is missing or not a whole number from `least` to `most`.
std::optional<int> number_of(int argc, const char* const* argv, int& index, std::string_view option, int least, int most)
{
    // The argument must already have passed is_option. With "--scale=4", the character at 7 is
    // "=", and dropping 8 characters leaves "4"; with "--scale 4", index moves on to the value,
    // and the caller's loop then steps past it.
    std::string_view text = argv[index];
    if (text.size() > option.size() && text[option.size()] == '=')
        text.remove_prefix(option.size() + 1);
    else if (index + 1 < argc)
        text = argv[++index];
    else
        return std::nullopt;
    int value = 0;
    // from_chars takes no leading space or plus sign, and reports an empty text or an overflow as
    // an error. It stops quietly at the first character that is no digit, so the end is compared
    // too: "4x" is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < least || value > most)
        return std::nullopt;
    return value;
}

bool is_option(std::string_view argument, std::string_view option)
{
    // The character after the name must be "=" or absent, so "--scaled" is not taken for --scale
    // and ends as an unknown option.
    return argument.starts_with(option) && (argument.size() == option.size() || argument[option.size()] == '=');
}

}  // namespace

// Options anywhere before "--", single letters joined or apart (-iw), the
// folder after -d or joined to it (-dDIR); "-" alone is a file.
Parsed parse(int argc, const char* const* argv, Options& options)
{
    bool names_only = false;
    bool scaled = false;   // --scale given
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        // An empty argument also counts as a file name, and the size test keeps argument[0] from
        // being read in one.
        if (names_only || argument.size() < 2 || argument[0] != '-') {
            options.files.push_back(argv[index]);
            continue;
        }
        if (argument == "--") {
            names_only = true;
        } else if (argument == "--scr") {
            options.scr = true;
        } else if (argument == "--no-load") {
            options.no_load = true;
        } else if (argument == "--rom" || argument.starts_with("--rom=")) {
            // Longer than the 5 characters of "--rom" means the "=" form here, so the name starts
            // at 6. "--rom=" gives an empty name, refused after the loop.
            if (argument.size() > 5)
                options.rom = argv[index] + 6;   // --rom=FILE
            else if (index + 1 < argc)
                options.rom = argv[++index];
            else
                return refuse("--rom needs a file");
        } else if (argument == "--list") {
            options.list = true;
        } else if (argument == "--png") {
            options.png = true;
        } else if (is_option(argument, "--scale")) {
            const auto scale = number_of(argc, argv, index, "--scale", 1, 8);
            if (!scale)
                return refuse("--scale needs a whole number from 1 to 8");
            options.scale = *scale;
            scaled = true;
        } else if (is_option(argument, "--thumbnail")) {
            const auto size = number_of(argc, argv, index, "--thumbnail", 8, 4096);
            if (!size)
                return refuse("--thumbnail needs a size from 8 to 4096");
            options.thumbnail_size = *size;
        } else if (argument == "--help") {
            // Leaves at once: arguments after --help are not looked at, but an error before it has
            // already been reported.
            return Parsed::help;
        } else if (argument == "--version") {
            return Parsed::version;
        } else if (argument.starts_with("--")) {
            return refuse("no such option: ", argument);
        } else {
            for (std::size_t at = 1; at < argument.size(); ++at) {
                switch (argument[at]) {
                case 'i': case 'I': options.flags.inverse = true; break;   // the switches in either case, as tavo takes them
                case 'w': case 'W': options.flags.black_white = true; break;
                case 'b': case 'B': options.flags.bright_on = true; break;
                case 'n': case 'N': options.flags.bright_off = true; break;
                case 'd':
                    // In "-iwdout" the d is at 3, so the folder is "out", from 4 on; in "-iwd out"
                    // it is the next argument.
                    if (at + 1 < argument.size())
                        options.folder = argv[index] + at + 1;
                    else if (index + 1 < argc)
                        options.folder = argv[++index];
                    else
                        return refuse("-d needs a folder");
                    // Ends the loop over letters, as the break leaves only the switch; otherwise
                    // the folder's own letters would be read as switches.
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
    if (options.rom != nullptr && *options.rom == '\0')
        return refuse("--rom needs a file");
    if (scaled && !options.png)
        return refuse("--scale needs --png: the BMP is always 256 x 192");
    // Zero means not given, which no accepted size can be, the least being 8.
    if (options.thumbnail_size != 0) {
        if (options.png || scaled || options.scr || options.folder != nullptr)
            return refuse("--thumbnail takes none of --png, --scale, --scr, -d");
        if (options.files.size() != 2)
            return refuse("--thumbnail needs a FILE and an OUTPUT, and no more");
        // The last name is the output, wherever the option stood; it is taken off the list so that
        // only the FILE to read remains.
        options.thumbnail = options.files.back();
        options.files.pop_back();
    }
    if (options.files.empty())
        return refuse("no FILE named");
    return Parsed::run;
}

bool print_help()
{
    say(stdout, usage_text);
    say(stdout, "\n");
    say(stdout, help_text);
    // Standard output may be buffered, so a failed write, to a full disk for example, may show
    // only at the flush.
    return std::fflush(stdout) == 0;
}

bool print_version()
{
    say(stdout, version_text);
    return std::fflush(stdout) == 0;
}

}  // namespace cli::screens
