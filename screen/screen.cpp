#include "screen/screen.h"

#include <algorithm>
#include <numeric>

namespace screen {

namespace {

// Attribute bits.
constexpr std::uint8_t bright_bit = 0x40;
constexpr std::uint8_t white_on_black = 0x07;   // white ink, black paper, no bright, no flash

// A +3DOS header: "PLUS3DOS", the soft end-of-file byte, and at its last
// byte the sum of the 127 bytes before it, modulo 256.
constexpr std::array<std::uint8_t, 9> plus3dos_signature{'P', 'L', 'U', 'S', '3', 'D', 'O', 'S', 0x1A};

}  // namespace

bool has_plus3dos_header(std::span<const std::uint8_t> head)
{
    if (head.size() < plus3dos_header_size)
        return false;
    if (!std::equal(plus3dos_signature.begin(), plus3dos_signature.end(), head.begin()))
        return false;
    const unsigned sum = std::accumulate(head.begin(), head.begin() + plus3dos_header_size - 1, 0u);
    return static_cast<std::uint8_t>(sum) == head[plus3dos_header_size - 1];
}

std::uint8_t colour_code(const ScreenImage& screen, int x, int y)
{
    const std::uint8_t attribute = screen.memory[attribute_offset(x, y)];
    const bool ink = (screen.memory[bitmap_offset(x, y)] >> (7 - (x & 7))) & 1;
    return ink ? ink_code(attribute) : paper_code(attribute);
}

bool read_screen(std::span<const std::uint8_t> head, ScreenImage& screen, SwitchFlags& flags)
{
    if (has_plus3dos_header(head))
        head = head.subspan(plus3dos_header_size);
    if (head.size() < 2)
        return false;
    if (head.size() <= bitmap_size)
        flags.black_white = true;

    const std::size_t count = std::min(head.size(), memory_size);
    std::copy_n(head.begin(), count, screen.memory.begin());
    return true;
}

bool adjust_screen(ScreenImage& screen, const SwitchFlags& flags)
{
    if (flags.bright_on && flags.bright_off)
        return false;

    const auto bitmap = std::span(screen.memory).first(bitmap_size);
    const auto attributes = std::span(screen.memory).subspan(bitmap_size);

    if (flags.inverse)
        for (auto& byte : bitmap)
            byte = static_cast<std::uint8_t>(~byte);
    if (flags.black_white)
        std::fill(attributes.begin(), attributes.end(), white_on_black);
    if (flags.bright_on)
        for (auto& attribute : attributes)
            attribute |= bright_bit;
    if (flags.bright_off)
        for (auto& attribute : attributes)
            attribute &= static_cast<std::uint8_t>(~bright_bit);
    return true;
}

}  // namespace screen
