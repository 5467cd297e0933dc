// The name of the file an output is first written under, beside it in its
// folder, and how a file left under such a name is known again: what both
// systems' layers share of it. Included by posix.cpp and windows.cpp alone.
//
// The name is STEM PROCESS.N: the caller's stem (a dot first, so that the
// file is hidden), the number of the process that writes it, and a count
// over the run. It is short, at most 21 bytes beside the stem (two numbers
// of at most 10 digits and a dot), so that it fits in any folder a file can
// be named in; it is made relative to the folder, never as a whole path. A process that no longer runs left it
// behind, killed: the next run in the folder removes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The next name to try, of the stem `stem`, for the process `process`.
inline std::string beside_name(std::string_view stem, unsigned long process)
{
    static unsigned counter = 0;
    std::string name(stem);
    name += std::to_string(process);
    name += '.';
    name += std::to_string(counter++);
    return name;
}

// The process that wrote the file `leaf`, when it is named as beside_name
// names with `stem`; nothing otherwise.
inline std::optional<unsigned long> beside_process(std::string_view stem, std::string_view leaf)
{
    if (stem.empty() || !leaf.starts_with(stem))
        return std::nullopt;
    leaf.remove_prefix(stem.size());
    const std::size_t dot = leaf.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > 10 || dot + 1 == leaf.size() || leaf.size() - dot - 1 > 10)
        return std::nullopt;
    unsigned long process = 0;
    for (std::size_t at = 0; at < leaf.size(); ++at) {
        if (at == dot)
            continue;
        if (leaf[at] < '0' || leaf[at] > '9')
            return std::nullopt;
        if (at < dot)
            process = process * 10 + static_cast<unsigned long>(leaf[at] - '0');
    }
    return process;
}

// How many names are tried before the folder is taken to refuse new files.
constexpr int beside_attempts = 100;

}  // namespace platform
