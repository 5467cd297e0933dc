#include "cli/screens_load.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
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

// The ROM looked for and started once a run, by whichever reader needs it
// first; the others wait for it here.
std::mutex rom_mutex;

// The started ROM, or none, when there is none to start (said once a run).
std::shared_ptr<const load::Booted> started(Run& run, const char* file)
{
    Run& owner = run.reader.run != nullptr ? *run.reader.run : run;   // the run, whose ROM is everyone's
    std::shared_ptr<const load::Booted> booted;
    bool found = false;
    {
        const std::lock_guard<std::mutex> lock(rom_mutex);
        if (!owner.load.tried) {
            owner.load.tried = true;
            std::array<std::uint8_t, load::rom_size + 1> rom{};
            if (owner.options.rom != nullptr)
                owner.rom_read = read_rom(owner.options.rom, rom);
            for (std::size_t i = 0; i < rom_places.size() && !owner.rom_read && owner.options.rom == nullptr; ++i)
                owner.rom_read = read_rom(rom_places[i], rom);
            if (owner.rom_read) {
                const std::span<const std::uint8_t, load::rom_size> bytes(rom.data(), load::rom_size);
                auto ready = std::make_shared<load::Booted>(load::boot(bytes));
                if (ready->ready)
                    owner.load.booted = std::move(ready);
            }
        }
        booted = owner.load.booted;
        found = owner.rom_read;
    }
    if (booted == nullptr) {
        if (run.options.rom != nullptr && !found)
            once_a_run(run, file, "its blocks hold no screen, and the ROM named by --rom cannot be read as one of 16,384 "
                                  "bytes, so the tape is not loaded to find its loading screen.");
        else if (found)
            once_a_run(run, file, "its blocks hold no screen, and the ROM found does not take LOAD \"\" as typed, so the "
                                  "tape is not loaded to find its loading screen.");
        else
            once_a_run(run, file, "its blocks hold no screen; to load the tape and find its loading screen, tavo-screens "
                                  "needs a 48K ROM: install Debian's opense-basic (or spectrum-roms), or name one with --rom "
                                  "FILE.");
    }
    return booted;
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
        if (tape && !tape->basic_only && run.reader.defer) {
            run.reader.wanted = true;   // loaded when the FILE is read again, on a worker
            return;
        }
        const auto booted = tape && !tape->basic_only ? started(run, file) : nullptr;
        if (booted != nullptr) {
            const load::Loaded loaded = load::run(*booted, *tape);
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
