#include "rules/convert.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "rules/messages.h"

namespace rules {

namespace {

// The "Create file:" text is a format with one %s, for the name.
constexpr std::string_view create_file = text::create_file;
constexpr std::size_t name_at = create_file.find("%s");
static_assert(name_at != std::string_view::npos && create_file.find('%', name_at + 2) == std::string_view::npos,
              "the Create file text takes the name, and nothing else");

// "Create file:" in three pieces, then a failure's message or a line for
// each switch.
static_assert(3 + std::size(text::switch_lines) <= std::tuple_size_v<decltype(Conversion::printed)>);

void say(Conversion& conversion, std::string_view text) { conversion.printed[conversion.pieces++] = text; }

Conversion created(std::string_view output_name)
{
    Conversion conversion;
    say(conversion, create_file.substr(0, name_at));
    say(conversion, output_name);
    say(conversion, create_file.substr(name_at + 2));
    return conversion;
}

// The rest of a conversion once the screen is had: the switches, the bitmap.
void finish(Conversion& conversion, screen::ScreenImage& screen, const screen::SwitchFlags& flags)
{
    // The switches, applied to the screen; a line for each.
    if (!screen::adjust_screen(screen, flags)) {
        say(conversion, text::bright_conflict);
        return;
    }
    for (const text::SwitchLine& line : text::switch_lines)
        if (flags.*line.flag)
            say(conversion, line.text);

    // The bitmap.
    conversion.picture = bmp::build_bmp(screen);
    conversion.converted = true;
}

// The attributes the picture was drawn with, beside it. After finish, not
// in it: there g++ 12 builds the bitmap in a temporary and copies it, and
// tavo's run took 93,000 instructions rather than 68,000 (docs/SPEED.md).
void keep_attributes(Conversion& conversion, const screen::ScreenImage& screen)
{
    std::copy(screen.memory.begin() + screen::bitmap_size, screen.memory.end(), conversion.attributes.begin());
}

}  // namespace

Conversion convert(std::string_view output_name, std::optional<std::span<const std::uint8_t>> head,
                   screen::SwitchFlags flags)
{
    Conversion conversion = created(output_name);

    // The screen, under the size rules, from what was read.
    screen::ScreenImage screen;
    if (!head || !screen::read_screen(*head, screen, flags)) {
        say(conversion, text::invalid_input);
        return conversion;
    }
    finish(conversion, screen, flags);
    keep_attributes(conversion, screen);
    return conversion;
}

Conversion convert_memory(std::string_view output_name, std::span<const std::uint8_t, screen::memory_size> memory,
                          screen::SwitchFlags flags)
{
    Conversion conversion = created(output_name);
    screen::ScreenImage screen;
    std::copy(memory.begin(), memory.end(), screen.memory.begin());
    finish(conversion, screen, flags);
    keep_attributes(conversion, screen);
    return conversion;
}

}  // namespace rules
