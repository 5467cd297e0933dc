// The kinds of file by name, and the reader of each kind (container.h).
#include "container/container.h"

#include <algorithm>

#include "container/reading.h"

namespace container {

std::optional<Kind> kind_of(std::string_view file_name)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t kind = 0; kind < endings.size(); ++kind) {
        const std::string_view ending = endings[kind];
        if (file_name.size() >= ending.size() &&
            std::equal(ending.begin(), ending.end(), file_name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                       [&](char a, char b) { return a == lower(b); }))
            return static_cast<Kind>(kind);
    }
    return std::nullopt;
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
