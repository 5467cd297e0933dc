// Runs the built program as a user would, in a folder of its own, and
// captures what it prints byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace process {

struct Outcome {
    int exit_status = -1;   // -1 when it did not exit normally
    std::string output;     // standard output, exactly as written
};

// Runs `program` with `arguments` in `directory`.
Outcome run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& directory);

// A new empty folder under the system's temporary folder.
std::filesystem::path make_temporary_directory();

}  // namespace process
