// Writes the cases of the stress run (tests/stress.sh):
//
//      stress_cases <folder> <count> <seed>
//
// <folder>/in/<n>.scr        a generated input: mostly screens, some bitmaps
//                            alone, odd sizes, +3DOS files, files too short
// <folder>/expected/<n>.bmp  what converting it must leave: the reference
//                            conversion, or an empty file after a failure
// <folder>/cases             one line per case: the exit status it must end
//                            with, then the program's arguments
//
// Switches are drawn at random (either case, any order, repeats, a letter
// that is no switch, sometimes bright on with bright off).
//
//      stress_cases compare <expected> <got>
//
// says where and how an output differs from what was expected.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "tests/support/plain_screen.h"
#include "tests/support/reference.h"
#include "tests/support/builders.h"
#include "tests/support/compare.h"

namespace {

using build::Bytes;
using build::save;

Bytes make_input(std::mt19937_64& random)
{
    const auto pick = [&](std::uint64_t below) { return static_cast<std::size_t>(random() % below); };
    const std::size_t kind = pick(100);
    std::size_t size = 6912;
    if (kind < 15)
        size = 6144;
    else if (kind < 30)
        size = 2 + pick(9000);
    else if (kind < 33)
        size = pick(2);
    Bytes bytes(size);
    // Runs of one byte, as real screens have, between stretches of noise.
    for (std::size_t i = 0; i < size;) {
        const std::size_t run = 1 + pick(64);
        const bool repeated = pick(2) == 0;
        const auto value = static_cast<std::uint8_t>(random());
        for (std::size_t j = 0; j < run && i < size; ++j, ++i)
            bytes[i] = repeated ? value : static_cast<std::uint8_t>(random());
    }
    if (kind >= 33 && kind < 40)   // saved by a +3: a header in front
        bytes = build::with_plus3dos_header(bytes);
    return bytes;
}

Bytes read(const char* file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && std::string(argv[1]) == "compare") {
        const std::string difference = compare::difference(read(argv[3]), read(argv[2]), compare::Layout::bmp);
        std::printf("%s: %s\n", argv[3], difference.empty() ? "as expected" : difference.c_str());
        return difference.empty() ? 0 : 1;
    }
    if (argc != 4) {
        std::fputs("usage: stress_cases folder count seed | stress_cases compare expected got\n", stdout);
        return 1;
    }
    const std::filesystem::path folder = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    std::mt19937_64 random(std::strtoull(argv[3], nullptr, 10));
    std::filesystem::create_directories(folder / "in");
    std::filesystem::create_directories(folder / "expected");
    std::FILE* cases = std::fopen((folder / "cases").string().c_str(), "w");
    if (cases == nullptr)
        return 1;

    for (long n = 0; n < count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%05ld", n);
        const Bytes input = make_input(random);

        std::string arguments;
        screen::SwitchFlags flags;
        for (auto switches = random() % 5; switches > 0; --switches) {
            const char letter = "iwbnIWBNx"[random() % 9];
            arguments += std::string("-") + letter + " ";
            flags.inverse |= letter == 'i' || letter == 'I';
            flags.black_white |= letter == 'w' || letter == 'W';
            flags.bright_on |= letter == 'b' || letter == 'B';
            flags.bright_off |= letter == 'n' || letter == 'N';
        }
        arguments += "in/" + std::string(name) + ".scr out/" + name + ".bmp";

        screen::ScreenImage screen;
        bool forced = false;
        const bool converted = plain_screen::read(input, screen, forced) &&
                               plain_screen::adjust(screen, {flags.inverse, flags.black_white || forced,
                                                             flags.bright_on, flags.bright_off});
        Bytes expected;
        if (converted) {
            const reference::Picture image = reference::build_bmp(screen);
            expected.assign(image.begin(), image.end());
        }
        if (!save(folder / "in" / (std::string(name) + ".scr"), input) ||
            !save(folder / "expected" / (std::string(name) + ".bmp"), expected))
            return 1;
        std::fprintf(cases, "%d %s\n", converted ? 0 : 1, arguments.c_str());
    }
    return std::fclose(cases) == 0 ? 0 : 1;
}
