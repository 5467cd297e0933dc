#include "cli/screens.h"

#include <cstddef>
#include <cstdio>

#include "cli/screens_inputs.h"
#include "cli/screens_options.h"
#include "cli/screens_outputs.h"
#include "cli/screens_run.h"
#include "cli/screens_write.h"
#include "platform/platform.h"

namespace cli::screens {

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

int run(int argc, const char* const* argv)
{
    static Run run;   // the buffers, once for the whole run
    switch (parse(argc, argv, run.options)) {
    case Parsed::usage: return 2;
    case Parsed::help: return print_help() ? 0 : 1;
    case Parsed::version: return print_version() ? 0 : 1;
    case Parsed::run: break;
    }
    if (run.options.folder != nullptr && !platform::is_folder(run.options.folder)) {
        fault(run, run.options.folder, "There is no such folder (-d): nothing was read.");
        return 1;
    }
    run.inputs = run.options.files;
    for (const char* file : run.options.files) {
        // What the file holds, read and closed.
        read_screens(run, file);
        std::size_t screens = 0;
        for (const Screen& screen : run.screens)
            screens += screen.fault.empty() ? 1U : 0U;
        // Each screen written, each fault said, in file order.
        std::size_t number = 0;
        for (const Screen& screen : run.screens) {
            if (!screen.fault.empty()) {
                fault(run, file, screen.fault);
                continue;
            }
            ++number;
            output_name(run, file, number, screens, output_ending(run, screen));
            const auto bytes = encode(run, screen);
            if (!bytes) {
                fault(run, file, "The file is no screen dump: it holds fewer than 2 bytes (after a +3DOS header, if it has one).");
                continue;
            }
            write_output(run, file, number, screens, screen.origin, *bytes);
        }
    }
    finish_writing(run);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        run.failed = true;
        say(stderr, "tavo-screens: standard output cannot be written: the list of the files written is lost\n");
    }
    return run.failed ? 1 : 0;
}

}  // namespace cli::screens
