// Runs a program as a user would, in a folder of its own, with its standard
// output in a chosen state, and never waits on it for ever: a run that
// outlasts its limit is killed and counts as not finished. The one way the
// tests start a program.
//
// For a cross build that runs under an emulator (TAVO_EMULATOR, the
// emulator's command, empty otherwise), the emulator goes in front of the
// program.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace process {

// Standard output of the run. All but `captured` are for POSIX systems.
enum class Stdout {
    captured,      // a pipe read to its end: the outcome's `output` holds all of it
    file,          // a file (made anew), read back at the end: `output` holds all of it
    null,          // the null device
    closed,        // descriptor 1 not open at all
    also_stdin,    // descriptors 0 and 1 both closed: the first two files opened get them
    full,          // /dev/full: every write fails
    broken_pipe,   // a pipe whose reading end is already closed
};

struct Setting {
    Stdout where = Stdout::captured;
    std::chrono::milliseconds limit = std::chrono::seconds(60);
    long long file_size_limit = -1;   // POSIX: when not -1, the most bytes any file may grow to
    bool program_name = true;         // false: not even the program's name in the argument vector
    // POSIX, Stdout::file: the file, kept afterwards; when empty, one beside
    // the folder, removed once read.
    std::filesystem::path stdout_file = {};
    // Standard error to a file beside the folder, read back into the
    // outcome's `errors`, rather than this process's own.
    bool capture_errors = false;
};

struct Outcome {
    bool finished = false;   // false when it was killed at the limit, or could not be started
    int exit_status = -1;    // -1 when it did not exit normally
    std::string output;      // standard output, byte for byte, when captured
    std::string errors;      // standard error, byte for byte, with capture_errors
};

// Runs `program` with `arguments` in `directory`. Standard input is the
// null device (or closed), standard error this process's own unless
// captured. On POSIX the
// signal for an oversized file is at its default, as a shell leaves it.
Outcome run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& directory, const Setting& setting = {});

// Whether programs run under an emulator.
bool emulated();

// A new empty folder under the system's temporary folder.
std::filesystem::path make_temporary_directory();

}  // namespace process
