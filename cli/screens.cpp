#include "cli/screens.h"

#include <cstddef>
#include <cstdio>

#include "cli/screens_inputs.h"
#include "cli/screens_options.h"
#include "cli/screens_outputs.h"
#include "cli/screens_run.h"
#include "cli/screens_thumbnail.h"
#include "cli/screens_write.h"
#include "platform/platform.h"

namespace cli::screens {

namespace {

void say_fault(const char* file, std::string_view words)
{
    std::fflush(stdout);   // the lines in the order they happened, where both streams go to one place
    say(stderr, "tavo-screens: ");
    say(stderr, file);
    say(stderr, ": ");
    say(stderr, words);
    say(stderr, "\n");
}

// --list: a screen the run would write, under the name it would have.
void list_screen(Run& run, std::size_t number, std::size_t screens, std::string_view origin)
{
    std::string& line = run.line;
    line = "  screen " + std::to_string(number) + " of " + std::to_string(screens) + " -> " + run.output + ": ";
    line += origin;
    line += '\n';
    say(stdout, line);
}

}  // namespace

void fault(Run& run, const char* file, std::string_view words)
{
    run.failed = true;
    say_fault(file, words);
}

void no_screen(Run& run, const char* file, std::string_view words)
{
    run.no_screen = true;
    say_fault(file, words);
}

void not_read(Run&, const char* file, std::string_view words) { say_fault(file, words); }

int run(int argc, const char* const* argv)
{
    static Run run;   // the buffers, once for the whole run
    switch (parse(argc, argv, run.options)) {
    case Parsed::usage: return 2;
    case Parsed::help: return print_help() ? 0 : 1;
    case Parsed::version: return print_version() ? 0 : 1;
    case Parsed::run: break;
    }
    if (run.options.thumbnail != nullptr)
        return thumbnail(run);
    if (run.options.folder != nullptr && !platform::is_folder(run.options.folder)) {
        fault(run, run.options.folder, "There is no such folder (-d): nothing was read.");
        return 1;
    }
    for (const char* file : run.options.files) {
        // What the file holds, read and closed; with --list, shown.
        read_screens(run, file);
        say(stdout, run.listing);
        std::size_t screens = 0;
        for (const Screen& screen : run.screens)
            screens += screen.fault.empty() ? 1U : 0U;
        // Each screen written (or, with --list, its name shown), each fault
        // said, in file order.
        std::size_t number = 0;
        for (const Screen& screen : run.screens) {
            if (!screen.fault.empty()) {
                (screen.no_screen ? no_screen : fault)(run, file, screen.fault);
                continue;
            }
            ++number;
            output_name(run, file, number, screens, output_ending(run, screen));
            if (const std::string_view twin = untwinned(run, file); !twin.empty()) {
                fault(run, file, run.output + " is the name of an output of " + std::string(twin) +
                                     " in this run already: this screen is not written over it");
                continue;
            }
            if (run.options.list && !screen.dump) {
                list_screen(run, number, screens, screen.origin);
                continue;
            }
            const auto bytes = encode(run, screen);   // a screen dump's, with --list too: tavo's rules may refuse it
            if (!bytes) {
                fault(run, file, "The file is no screen dump: it holds fewer than 2 bytes (after a +3DOS header, if it has one).");
                continue;
            }
            if (run.options.list)
                list_screen(run, number, screens, screen.origin);
            else
                write_output(run, file, number, screens, screen.origin, *bytes);
        }
    }
    finish_writing(run);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        run.failed = true;
        say(stderr, "tavo-screens: standard output cannot be written: the list of the files written is lost\n");
    }
    // 1: something failed; 3: some FILE held no screen, nothing worse; 0.
    return run.failed ? 1 : run.no_screen ? 3 : 0;
}

}  // namespace cli::screens
