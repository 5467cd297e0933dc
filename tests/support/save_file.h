// Writing a generated file whole, for the programs that make test inputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace save_file {

using Bytes = std::vector<std::uint8_t>;

// Writes `bytes` as the whole of `file`; false unless all of it was stored.
inline bool save(const std::filesystem::path& file, const Bytes& bytes)
{
    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace save_file
