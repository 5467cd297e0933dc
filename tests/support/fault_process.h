// Runs the built program with its standard output in a chosen state
// (captured, closed, on a full device, or a pipe nobody reads), and never
// waits on it for ever: a run that outlasts its limit is killed and said
// to have hung.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fault_process {

enum class Stdout {
    captured,      // a pipe read to its end: `output` holds all of it
    closed,        // descriptor 1 not open at all
    also_stdin,    // descriptors 0 and 1 both closed: the first two files opened get them
    full,          // /dev/full: every write fails
    broken_pipe,   // a pipe whose reading end is already closed
};

struct Outcome {
    bool finished = false;   // false when it was killed at the limit
    int exit_status = -1;    // -1 when it did not exit normally
    std::string output;      // standard output, when captured
};

struct Setting {
    Stdout where = Stdout::captured;
    std::chrono::milliseconds limit = std::chrono::seconds(60);
    long file_size_limit = -1;   // when not -1, the most bytes any file may grow to (RLIMIT_FSIZE)
    bool program_name = true;    // false: not even the program's name in the argument vector
};

// Runs `program` with `arguments` in `directory`, with the signal for an
// oversized file at its default (which ends the process) as a shell leaves it.
Outcome run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& directory, const Setting& setting = {});

}  // namespace fault_process
