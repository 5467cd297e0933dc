#include "cli/run.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "bmp/bmp.h"
#include "cli/arguments.h"
#include "cli/messages.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace cli {

namespace {

void say(const char* message) { std::fputs(message, stdout); }

// What one run holds: its two files.
struct Held {
    platform::File input;
    platform::File output;
};

void release(Held& held)
{
    platform::close(held.output);   // open only on the way out of a failed run
    platform::close(held.input);
}

// The one way out of a failed run: close what is open, tell how the program
// is used, exit 1. An output already created stays behind, empty.
int fail(Held& held)
{
    if (platform::is_open(held.output) && !platform::empty(held.output)) {
        // The system refused even that. The run fails all the same, and the
        // message before the usage text has said the output is not to be used.
    }
    release(held);
    say(text::usage_tail);
    return 1;
}

// Takes the input's size and its first bytes, and reads the screen from
// them. False when the input is no screen, or could not be read.
bool load_screen(const platform::File& input, screen::ScreenImage& screen, screen::SwitchFlags& flags)
{
    const auto file_size = platform::size(input);
    if (!file_size)
        return false;
    std::array<std::uint8_t, screen::file_head_size> head;   // only what is read is looked at
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(*file_size, head.size()));
    const auto count = platform::read(input, std::span(head).first(wanted));
    if (!count)
        return false;
    return screen::read_screen(*file_size, std::span(head).first(*count), screen, flags);
}

}  // namespace

int run(int argc, const char* const* argv)
{
    screen::SwitchFlags flags;
    screen::ScreenImage screen;
    Held held;

    say(text::banner);

    // Switches into the flags; then the names, if the command line makes sense.
    const Arguments arguments = parse_arguments(argc - 1, argv + 1, flags);
    if (arguments.form == Form::usage)
        return fail(held);
    if (arguments.form == Form::switches_only) {
        say(text::invalid_input);
        return fail(held);
    }

    // The input.
    if (!platform::open_input(arguments.input, held.input)) {
        say(text::invalid_source);
        return fail(held);
    }

    // The output, under the derived or the given name; never the input, nor
    // the file the messages go to.
    const bool derived = arguments.form == Form::one_name;
    const char* const output_name = derived ? derive_output_name(arguments.input) : arguments.output;
    if (output_name == nullptr || !platform::create_output(output_name, held.input, held.output)) {
        say(derived ? text::cannot_create_derived : text::cannot_create_named);
        return fail(held);
    }
    std::printf(text::create_file, output_name);

    // The screen, under the size rules.
    if (!load_screen(held.input, screen, flags)) {
        say(text::invalid_input);
        return fail(held);
    }
    platform::close(held.input);

    // The switches, applied to the screen; a line for each.
    if (!screen::adjust_screen(screen, flags)) {
        say(text::bright_conflict);
        return fail(held);
    }
    for (const text::SwitchLine& line : text::switch_lines)
        if (flags.*line.flag)
            say(line.text);

    // The bitmap, written in one piece. A failed write leaves an empty file,
    // and so does a failed close (which has emptied it itself).
    const bmp::OutputImage image = bmp::build_bmp(screen);
    if (!platform::write(held.output, image) || !platform::close_output(held.output)) {
        say(text::cannot_write);
        return fail(held);
    }
    release(held);
    return 0;
}

}  // namespace cli
