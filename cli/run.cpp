#include "cli/run.h"

#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

#include "bmp/bmp.h"
#include "cli/arguments.h"
#include "platform/platform.h"
#include "rules/convert.h"
#include "rules/keep.h"
#include "rules/messages.h"
#include "screen/screen.h"

namespace cli {

namespace {

void say(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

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
// is used, exit 1. An output already created is left behind empty.
int fail(Held& held)
{
    // When the system refuses even to empty it, nothing more can be done
    // here: the run fails all the same, and the message printed before the
    // usage text has said that the output is not to be used.
    if (platform::is_open(held.output))
        static_cast<void>(platform::truncate_output(held.output));
    release(held);
    say(rules::text::usage_tail);
    return 1;
}

// The input's first bytes, as many as a screen can use: nothing when the
// input has no size (a pipe, a device) or cannot be read. The size rules
// then go by what was read.
std::optional<std::span<const std::uint8_t>> read_head(const platform::File& input,
                                                       std::span<std::uint8_t> buffer)
{
    if (!platform::size(input))
        return std::nullopt;
    const auto count = platform::read(input, buffer);
    if (!count)
        return std::nullopt;
    return buffer.first(*count);
}

// The output opened for writing: a new file, or an existing one that the
// keep rule lets tavo write into, cut to length 0. tavo reads no more of its
// input than its head, and writes in place.
bool open_output(const char* name, const char* input, Held& held)
{
    switch (platform::open_output(name, held.output)) {
    case platform::Output::created: return true;
    case platform::Output::failed: return false;
    case platform::Output::existing: break;
    }
    platform::Kept kept{std::span(&input, 1), held.input};
    const rules::keep::Primitives primitives = platform::keep_primitives(kept);
    const rules::keep::Inputs inputs = rules::keep::gather(primitives, 1, false);
    platform::File reading;
    const bool apart = platform::open_to_compare(name, held.output, reading);
    const rules::keep::Judgement judged = rules::keep::judge(
        primitives, inputs, apart ? reading.handle : held.output.handle,
        {.compared = screen::file_head_size, .in_place = true});
    platform::close(reading);
    if (judged.verdict == rules::keep::Verdict::may_replace && platform::truncate_output(held.output))
        return true;
    platform::close(held.output);   // left as it was
    return false;
}

}  // namespace

int run(int argc, const char* const* argv)
{
    screen::SwitchFlags flags;
    Held held;

    say(rules::text::banner);

    // Switches into the flags; then the names, if the command line makes sense.
    const Arguments arguments = parse_arguments(argc - 1, argv + 1, flags);
    if (arguments.form == Form::usage)
        return fail(held);
    if (arguments.form == Form::switches_only) {
        say(rules::text::invalid_input);
        return fail(held);
    }

    // The input, and at once the bytes of it that count.
    if (!platform::open_input(arguments.input, held.input)) {
        say(rules::text::invalid_source);
        return fail(held);
    }
    std::array<std::uint8_t, screen::file_head_size> buffer;
    const auto head = read_head(held.input, buffer);

    // The output, under the derived or the given name; never the input, nor
    // the file the messages go to, nor a copy of the input.
    const bool derived = arguments.form == Form::one_name;
    const char* const output_name = derived ? derive_output_name(arguments.input) : arguments.output;
    if (output_name == nullptr || !open_output(output_name, arguments.input, held)) {
        say(derived ? rules::text::cannot_create_derived : rules::text::cannot_create_named);
        return fail(held);
    }
    platform::close(held.input);

    // The conversion: "Create file:", then the switches' lines, or why not.
    const rules::Conversion conversion = rules::convert(output_name, head, flags);
    for (std::size_t piece = 0; piece < conversion.pieces; ++piece)
        say(conversion.printed[piece]);
    if (!conversion.converted)
        return fail(held);

    // The bitmap, written in one piece. A failed write leaves an empty file,
    // and so does a failed close (which has emptied it itself).
    if (!platform::write(held.output, conversion.picture) || !platform::close_output(held.output)) {
        say(rules::text::cannot_write);
        return fail(held);
    }
    release(held);
    return 0;
}

}  // namespace cli
