// Reading a screen file and carrying out the switches, written the plainest
// way, straight from the size rules and the switch table, for checking the
// program's own screen path against (the fuzz target, the stress run).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "screen/screen.h"

namespace plain_screen {

// The screen in a file whose first bytes, as read, are `content` (a +3DOS
// header skipped); false when it is no screen. `black_white` tells whether
// the file is too short to hold attributes.
inline bool read(std::span<const std::uint8_t> content, screen::ScreenImage& screen, bool& black_white)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < 127 && i < content.size(); ++i)
        sum += content[i];
    const bool header = content.size() >= 128 && std::memcmp(content.data(), "PLUS3DOS\x1A", 9) == 0 &&
                        (sum & 0xFF) == content[127];
    const std::size_t start = header ? 128 : 0;
    const std::size_t payload = content.size() - start;
    if (payload < 2)
        return false;
    black_white = payload <= 6144;
    const auto count = std::min<std::size_t>(payload, 6912);
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(start), count, screen.memory.begin());
    return true;
}

// The switches, in their fixed order; false, with nothing changed, for
// bright on with bright off.
inline bool adjust(screen::ScreenImage& screen, const screen::SwitchFlags& flags)
{
    if (flags.bright_on && flags.bright_off)
        return false;
    for (std::size_t i = 0; i < 6912; ++i) {
        auto& byte = screen.memory[i];
        if (i < 6144) {
            byte = static_cast<std::uint8_t>(flags.inverse ? 255 - byte : byte);
            continue;
        }
        byte = flags.black_white ? std::uint8_t{7} : byte;
        byte = static_cast<std::uint8_t>(flags.bright_on ? byte | 0x40 : byte);
        byte = static_cast<std::uint8_t>(flags.bright_off ? byte & 0xBF : byte);
    }
    return true;
}

}  // namespace plain_screen
