// The argument grammar: parse_arguments and derive_output_name on any
// argument vector. The fuzz input is split on NUL bytes into the arguments
// (n NUL bytes give n + 1 of them; no bytes, none). Each argument and the
// vector itself are allocated to their exact size, with no terminating null
// pointer, so that reading past either is caught by AddressSanitizer.
//
// Every case is parsed a second time here, the plain way: the form, the
// names (the very arguments, not copies) and the switches must match, and
// a derived output name is the input name followed by ".bmp".
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "fuzz/check.h"

namespace {

bool is_switch(const char* argument) { return argument[0] == '-' && argument[1] != '\0' && argument[2] == '\0'; }

void expect_switch(char letter, screen::SwitchFlags& flags)
{
    const int lower = std::tolower(static_cast<unsigned char>(letter));
    flags.inverse |= lower == 'i';
    flags.black_white |= lower == 'w';
    flags.bright_on |= lower == 'b';
    flags.bright_off |= lower == 'n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::unique_ptr<char[]>> storage;
    for (std::size_t start = 0; size > 0 && start <= size;) {
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(data + start, 0, size - start));
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - data) - start : size - start;
        storage.push_back(std::make_unique<char[]>(length + 1));
        std::memcpy(storage.back().get(), data + start, length);
        start += length + 1;
    }
    const std::size_t count = storage.size();
    const auto arguments = std::make_unique<const char*[]>(count);
    for (std::size_t i = 0; i < count; ++i)
        arguments[i] = storage[i].get();

    screen::SwitchFlags flags;
    const cli::Arguments parsed = cli::parse_arguments(static_cast<int>(count), arguments.get(), flags);

    // The same command line, read the plain way.
    cli::Arguments want;
    screen::SwitchFlags want_flags;
    std::size_t first = 0;
    if (count >= 2)
        for (; first < count && is_switch(arguments[first]); ++first)
            expect_switch(arguments[first][1], want_flags);
    const std::size_t names = count - first;
    if (count == 1 || names == 1)
        want = {cli::Form::one_name, arguments[first], nullptr};
    else if (count >= 2 && names == 0)
        want = {cli::Form::switches_only, nullptr, nullptr};
    else if (names == 2)
        want = {cli::Form::two_names, arguments[first], arguments[first + 1]};

    FUZZ_CHECK(parsed.form == want.form);
    FUZZ_CHECK(parsed.input == want.input && parsed.output == want.output);
    FUZZ_CHECK(flags.inverse == want_flags.inverse && flags.black_white == want_flags.black_white &&
               flags.bright_on == want_flags.bright_on && flags.bright_off == want_flags.bright_off);

    // Only the one-name form derives a name: the whole input name, then ".bmp".
    if (parsed.form == cli::Form::one_name) {
        const char* const derived = cli::derive_output_name(parsed.input);
        FUZZ_CHECK(derived != nullptr && std::string(derived) == std::string(parsed.input) + ".bmp");
    }
    return 0;
}
