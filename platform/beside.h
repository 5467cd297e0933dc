// The new file that replace() writes before renaming it over the old one:
// what both systems' layers share of it. Included by posix.cpp and
// windows.cpp alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// Writes `bytes` through `create_and_write` (which creates a new file only)
// to a new file in the folder of `name`, its first `folder_length` bytes:
// in the same folder, so that the new file takes `name` by a rename, which
// is one step, and named .tavo-screens.PROCESS.N, short, so that it fits
// wherever `name` does. N counts up over the run until a name is free (at
// most 100 tries). `temporary` is the name written, when done.
inline Written write_beside(std::string_view name, std::size_t folder_length, unsigned long process,
                            Written (*create_and_write)(const char*, std::span<const std::uint8_t>),
                            std::span<const std::uint8_t> bytes, std::string& temporary)
{
    temporary.assign(name.substr(0, folder_length));
    temporary += ".tavo-screens.";
    temporary += std::to_string(process);
    temporary += '.';
    const std::size_t stem = temporary.size();
    static unsigned counter = 0;
    Written written = Written::exists;
    for (int attempt = 0; attempt < 100 && written == Written::exists; ++attempt) {
        temporary.resize(stem);
        temporary += std::to_string(counter++);
        written = create_and_write(temporary.c_str(), bytes);
    }
    return written == Written::exists ? Written::not_created : written;
}

}  // namespace platform
