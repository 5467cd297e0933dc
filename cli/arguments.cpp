#include "cli/arguments.h"

#include <cstring>

namespace cli {

void apply_switch(char letter, screen::SwitchFlags& flags)
{
    switch (letter) {
    case 'i': case 'I': flags.inverse = true; break;
    case 'w': case 'W': flags.black_white = true; break;
    case 'b': case 'B': flags.bright_on = true; break;
    case 'n': case 'N': flags.bright_off = true; break;
    default: break;
    }
}

Arguments parse_arguments(int count, const char* const* arguments, screen::SwitchFlags& flags)
{
    if (count <= 0)
        return {};
    if (count == 1)
        return {Form::one_name, arguments[0], nullptr};

    int first_name = 0;
    while (first_name < count && arguments[first_name][0] == '-' && std::strlen(arguments[first_name]) == 2)
        apply_switch(arguments[first_name++][1], flags);

    switch (count - first_name) {
    case 0: return {Form::switches_only, nullptr, nullptr};
    case 1: return {Form::one_name, arguments[first_name], nullptr};
    case 2: return {Form::two_names, arguments[first_name], arguments[first_name + 1]};
    default: return {};
    }
}

const char* derive_output_name(const char* input_name)
{
    // Static storage: no allocator is started for it, and pages the name
    // does not reach are never touched.
    static char name[derived_name_capacity];
    constexpr char extension[] = ".bmp";
    const std::size_t length = std::strlen(input_name);
    if (length > sizeof name - sizeof extension)
        return nullptr;
    std::memcpy(name, input_name, length);
    std::memcpy(name + length, extension, sizeof extension);
    return name;
}

}  // namespace cli
