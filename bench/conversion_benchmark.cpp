// The conversion side by side with the per-pixel reference and with the
// cheapest thing that touches as many bytes: clearing a buffer of the
// output's size.
//
//      tavo_conversion_benchmark [benchmark options]
//          checks that both conversions agree, then times the three
//      tavo_conversion_benchmark --once=bmp | --once=reference
//          converts one screen and exits, for counting instructions
//
// Before it times anything the binary checks that the two conversions give
// the same bytes on a set of screens; it refuses to report a speed for a
// conversion that is wrong.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bmp/bmp.h"
#include "screen/screen.h"
#include "tests/support/builders.h"
#include "tests/support/compare.h"
#include "tests/support/reference.h"

namespace {

// A screen of pseudo-random bytes (xorshift), the same for every seed.
screen::ScreenImage noise(std::uint32_t seed)
{
    screen::ScreenImage image;
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : image.memory) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

// Screens on which the two conversions must agree: every attribute over
// every bitmap byte, then noise.
std::vector<screen::ScreenImage> agreement_screens()
{
    std::vector<screen::ScreenImage> screens;
    // 768 cells a screen: attribute a over bitmap byte b, for every pair.
    for (unsigned first = 0; first < 256 * 256; first += screen::attributes_size) {
        screen::ScreenImage image;
        for (unsigned cell = 0; cell < screen::attributes_size; ++cell) {
            const unsigned pair = (first + cell) % (256 * 256);
            const int column = static_cast<int>(cell % 32);
            const int row = static_cast<int>(cell / 32);
            build::set_cell(image, column, row, static_cast<std::uint8_t>(pair >> 8));
            std::array<std::uint8_t, 8> lines{};
            for (unsigned line = 0; line < 8; ++line)
                lines[line] = static_cast<std::uint8_t>(pair + line);
            build::fill_cell(image, column, row, lines);
        }
        screens.push_back(image);
    }
    for (std::uint32_t seed = 0; seed < 64; ++seed)
        screens.push_back(noise(seed));
    return screens;
}

// The program's conversion against the reference, written from the format.
bool conversions_agree()
{
    int index = 0;
    for (const auto& image : agreement_screens()) {
        const bmp::OutputImage fast = bmp::build_bmp(image);
        const reference::Picture plain = reference::build_bmp(image);
        const std::string difference = compare::difference(fast, plain, compare::Layout::bmp);
        if (!difference.empty()) {
            std::printf("build_bmp disagrees with the reference on screen %d: %s\n", index, difference.c_str());
            return false;
        }
        ++index;
    }
    return true;
}

const screen::ScreenImage timed_screen = noise(12345);

void build_bmp(benchmark::State& state)
{
    const screen::ScreenImage* image = &timed_screen;
    for (auto _ : state) {
        benchmark::DoNotOptimize(image);
        bmp::OutputImage output = bmp::build_bmp(*image);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

void reference_build_bmp(benchmark::State& state)
{
    const screen::ScreenImage* image = &timed_screen;
    for (auto _ : state) {
        benchmark::DoNotOptimize(image);
        reference::Picture output = reference::build_bmp(*image);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

void memset_output_size(benchmark::State& state)
{
    static bmp::OutputImage output;
    std::uint8_t* bytes = output.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        std::memset(bytes, 0, bmp::file_size);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(build_bmp);
BENCHMARK(reference_build_bmp);
BENCHMARK(memset_output_size);

}  // namespace

int main(int argc, char** argv)
{
    // One conversion and nothing else, so that an instruction counter sees
    // exactly one call.
    if (argc == 2 && (std::string_view(argv[1]) == "--once=bmp" || std::string_view(argv[1]) == "--once=reference")) {
        const bool fast = std::string_view(argv[1]) == "--once=bmp";
        if (fast) {
            bmp::OutputImage output = bmp::build_bmp(timed_screen);
            benchmark::DoNotOptimize(output.data());
        } else {
            reference::Picture output = reference::build_bmp(timed_screen);
            benchmark::DoNotOptimize(output.data());
        }
        return 0;
    }

    if (!conversions_agree())
        return 1;
    std::printf("build_bmp agrees with the reference on every checked screen\n");
    std::fflush(stdout);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
