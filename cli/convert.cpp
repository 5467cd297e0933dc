#include "cli/convert.h"

#include <utility>

#include "cli/messages.h"

namespace cli {

namespace {

// The "Create file:" text is a format with one %s, for the name.
constexpr std::string_view create_file = text::create_file;
constexpr std::size_t name_at = create_file.find("%s");
static_assert(name_at != std::string_view::npos && create_file.find('%', name_at + 2) == std::string_view::npos,
              "the Create file text takes the name, and nothing else");

}  // namespace

Conversion convert(std::string_view output_name, std::optional<std::span<const std::uint8_t>> head,
                   screen::SwitchFlags flags)
{
    std::string lines;
    lines.append(create_file.substr(0, name_at)).append(output_name).append(create_file.substr(name_at + 2));

    // The screen, under the size rules, from what was read.
    screen::ScreenImage screen;
    if (!head || !screen::read_screen(*head, screen, flags))
        return {false, lines.append(text::invalid_input), {}};

    // The switches, applied to the screen; a line for each.
    if (!screen::adjust_screen(screen, flags))
        return {false, lines.append(text::bright_conflict), {}};
    for (const text::SwitchLine& line : text::switch_lines)
        if (flags.*line.flag)
            lines.append(line.text);

    // The bitmap, made where the result is: it is never copied.
    return {true, std::move(lines), bmp::build_bmp(screen)};
}

}  // namespace cli
