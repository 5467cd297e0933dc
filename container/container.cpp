// The kinds of file by name, and the reader of each kind (container.h).
#include "container/container.h"

#include <algorithm>
#include <array>

#include "container/reading.h"

namespace container {

bool ends_with(std::string_view file_name, std::string_view ending)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return file_name.size() >= ending.size() &&
           std::equal(ending.begin(), ending.end(), file_name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [&](char a, char b) { return a == lower(b); });
}

std::optional<Kind> kind_of(std::string_view file_name)
{
    for (std::size_t kind = 0; kind < endings.size(); ++kind)
        if (ends_with(file_name, endings[kind]))
            return static_cast<Kind>(kind);
    return std::nullopt;
}

Input input_of(std::string_view file_name, std::uint64_t size, std::span<const std::uint8_t> head)
{
    // A BMP: "BM", then its file size (4 bytes, little endian). A PNG: its
    // 8-byte signature.
    constexpr std::array<std::uint8_t, 8> png_signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr std::uint64_t plus3dos = screen::plus3dos_header_size;
    if (kind_of(file_name))
        return Input::tape_or_snapshot;
    if (ends_with(file_name, ".zip"))
        return Input::archive;
    if (ends_with(file_name, ".scr") || size == screen::memory_size || size == screen::bitmap_size ||
        ((size == plus3dos + screen::memory_size || size == plus3dos + screen::bitmap_size) && screen::has_plus3dos_header(head)))
        return Input::screen_dump;
    if (head.size() >= 6 && head[0] == 'B' && head[1] == 'M' && reading::le32(head, 2) == size)
        return Input::picture;
    if (head.size() >= png_signature.size() && std::equal(png_signature.begin(), png_signature.end(), head.begin()))
        return Input::picture;
    return Input::none;
}

std::vector<Found> read(Kind kind, std::span<const std::uint8_t> file, std::vector<Block>* blocks)
{
    switch (kind) {
    case Kind::sna: return reading::read_sna(file);
    case Kind::z80: return reading::read_z80(file);
    case Kind::szx: return reading::read_szx(file);
    case Kind::tap: return reading::read_tap(file, blocks);
    case Kind::tzx: return reading::read_tzx(file, blocks);
    case Kind::pzx: return reading::read_pzx(file, blocks);
    }
    return {};
}

}  // namespace container
