#include "cli/screens_load.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "load/load.h"
#include "platform/platform.h"

namespace cli::screens {

namespace {

// Where Debian's packages put a ROM, in the order they are tried after
// --rom: spectrum-roms' 48K ROM, then opense-basic's free one.
constexpr std::array<const char*, 2> rom_places = {"/usr/share/spectrum-roms/48.rom",
                                                   "/usr/share/spectrum-roms/opense.rom"};

// The ROM's 16 KiB from `name`, through the platform's reading, or nothing.
bool read_rom(const char* name, std::array<std::uint8_t, load::rom_size + 1>& rom)
{
    platform::File input;
    std::optional<std::uint64_t> size;
    if (!platform::open_sized(name, input, size))
        return false;
    const auto count = size && *size == load::rom_size ? platform::read(input, rom) : std::nullopt;
    platform::close(input);
    return count && *count == load::rom_size;
}

// The ROM started, once a run: true when there is one.
bool started(Run& run, const char* file)
{
    if (run.load.tried)
        return run.load.booted != nullptr;
    run.load.tried = true;
    std::array<std::uint8_t, load::rom_size + 1> rom{};
    bool found = false;
    if (run.options.rom != nullptr)
        found = read_rom(run.options.rom, rom);
    for (std::size_t i = 0; i < rom_places.size() && !found && run.options.rom == nullptr; ++i)
        found = read_rom(rom_places[i], rom);
    if (found) {
        const std::span<const std::uint8_t, load::rom_size> bytes(rom.data(), load::rom_size);
        auto booted = std::make_shared<load::Booted>(load::boot(bytes));
        if (booted->ready)
            run.load.booted = std::move(booted);
    }
    if (run.load.booted == nullptr) {
        std::fflush(stdout);
        say(stderr, "tavo-screens: ");
        say(stderr, file);
        if (run.options.rom != nullptr && !found)
            say(stderr, ": its blocks hold no screen, and the ROM named by --rom cannot be read as one of 16,384 "
                        "bytes, so the tape is not loaded to find its loading screen.\n");
        else if (found)
            say(stderr, ": its blocks hold no screen, and the ROM found does not take LOAD \"\" as typed, so the "
                        "tape is not loaded to find its loading screen.\n");
        else
            say(stderr, ": its blocks hold no screen; to load the tape and find its loading screen, tavo-screens "
                        "needs a 48K ROM: install Debian's opense-basic (or spectrum-roms), or name one with --rom "
                        "FILE.\n");
    }
    return run.load.booted != nullptr;
}

}  // namespace

void load_screen(Run& run, const char* file, container::Kind kind, std::span<const std::uint8_t> bytes,
                 std::vector<container::Found>& found)
{
    std::optional<load::Format> format;
    if (kind == container::Kind::tap)
        format = load::Format::tap;
    else if (kind == container::Kind::tzx)
        format = load::Format::tzx;
    else if (kind == container::Kind::pzx)
        format = load::Format::pzx;
    if (!format)
        return;

    // A screen-sized block no header names that holds no picture is none.
    std::vector<container::Found> noise;
    for (auto it = found.begin(); it != found.end();)
        if (it->what == container::What::screen && it->block > 0 && it->name.empty() && !load::is_picture(it->memory)) {
            noise.push_back(std::move(*it));
            it = found.erase(it);
        } else
            ++it;
    const auto screens = std::count_if(found.begin(), found.end(),
                                       [](const container::Found& f) { return f.what == container::What::screen; });

    if (screens == 0 && !run.options.no_load) {
        const std::optional<load::Tape> tape = load::pulses(*format, bytes);
        if (tape && !tape->basic_only && started(run, file)) {
            const load::Loaded loaded = load::run(*run.load.booted, *tape);
            if (loaded.found) {
                // The screen replaces the fault that said the tape held none.
                std::erase_if(found, [](const container::Found& f) { return f.what == container::What::fault && f.no_screen; });
                container::Found screen;
                screen.what = container::What::screen;
                screen.block = loaded.block;
                screen.origin = "From an emulated load of the tape: the screen its loader showed at the end of block " +
                                std::to_string(loaded.block) + ".";
                screen.memory = loaded.memory;
                const auto at = std::find_if(found.begin(), found.end(),
                                             [&](const container::Found& f) { return f.block > loaded.block; });
                found.insert(at, std::move(screen));
                return;
            }
        }
    }
    // A file with no screen says why: the noise, where it was the last hope.
    if (screens == 0)
        for (const container::Found& block : noise) {
            container::Found why;
            why.what = container::What::fault;
            why.block = block.block;
            why.no_screen = true;   // a tape of data, not a damaged one
            why.fault = "Block " + std::to_string(block.block) + " has the length and flag of a screen, but its bytes "
                        "are no picture (packed or encrypted data, by the order in them), so it is not converted.";
            found.push_back(std::move(why));
        }
}

}  // namespace cli::screens
