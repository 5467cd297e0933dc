// The few things the program asks of the operating system: two files and
// the standard streams. One implementation per system (posix.cpp,
// windows.cpp); nothing else in the program calls the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// An open file. The handle is the system's own (a descriptor, or a HANDLE).
struct File {
    std::intptr_t handle = -1;
};

inline bool is_open(const File& file) { return file.handle != -1; }

// Called first thing: makes the standard streams safe to use, so that a
// file the program opens can never stand in for a missing one.
void start();

// Opens an existing file for reading; others may read it meanwhile. Fails
// for a missing or unreadable file and for a directory. Never waits for a
// writer (a FIFO opens at once).
bool open_input(const char* name, File& file);

// Creates `name`, or opens it when it exists, for writing; others may read
// it meanwhile. Refuses, touching nothing, when it cannot be created, when
// it is the file `input` or the program's own standard output by whatever
// name, or when that cannot be made sure of. An existing file is then cut
// to length 0 before anything else happens to it.
//
// A second view of a folder (a FUSE mount over it, the layers of an
// overlay) shows one file under other numbers, so that the system cannot
// tell it is the same. An existing file is therefore also refused when it
// is of the input's size and begins with what the input holds at that
// moment, read again from its start, as many bytes as `input_read` (the
// bytes read from the input's start) holds: a copy of the input loses
// nothing by being kept, and a writer may have changed the input since it
// was read. And, where the system has no rule of its own against it, when
// it grows as the messages printed so far are written to standard output.
// Every size is asked afresh, where the system can be made to (size()).
bool create_output(const char* name, const File& input, std::span<const std::uint8_t> input_read, File& file);

// The file's size in bytes, or nothing when it has none (a pipe, a
// device) or cannot be had. Asked as its file system has it now, where the
// system can be made to (Linux), rather than as a FUSE view or a network
// file system kept it from before.
std::optional<std::uint64_t> size(const File& file);

// Reads from the file's current position until `buffer` is full or the
// file ends. Returns the count read, or nothing after a read error.
std::optional<std::size_t> read(const File& file, std::span<std::uint8_t> buffer);

// Writes all of `bytes` at the file's current position; false unless every
// byte was written.
bool write(const File& file, std::span<const std::uint8_t> bytes);

// Cuts the file back to length 0; a device, which has no length, is left
// as it is. False when the system refuses.
[[nodiscard]] bool truncate_output(const File& file);

// Closes the output. A close can be where the system first says that the
// data could not be stored (a network file system does); the file is then
// cut to length 0 through a second handle kept open for the purpose, and
// the result is false.
bool close_output(File& file);

// Closes the file if it is open (the input: nothing can be lost by it).
void close(File& file);

// ---- Many files in one run (tavo-screens) -------------------------------
//
// tavo-screens reads many inputs and writes many outputs, one at a time.
// Each output is written whole under its name, never in place: a new name
// is created for it alone, and an existing file is replaced by a file
// written beside it first. Which existing file may be replaced is the
// program's to decide, from what these tell it.

// A file as the system tells it from every other (its device and file
// numbers; on Windows the volume's serial number and the file's index),
// and its size.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    std::uint64_t size = 0;
    bool regular = false;   // a plain file: not a folder, a device, a FIFO
};

inline bool same_file(const Identity& a, const Identity& b) { return a.device == b.device && a.number == b.number; }

// The identity of the file `name` stands for, links followed; nothing when
// there is no such file or it cannot be had.
std::optional<Identity> identify(const char* name);

// The identity of the file standard output (1) or standard error (2) goes
// to; nothing when it has none.
std::optional<Identity> identify_standard(int stream);

// Opens an existing file for reading, as open_input does, and gives its
// size at once: nothing for a file that has none (a pipe, a FIFO, a
// device), which is then not to be read (it may be left not waiting for a
// writer, which only such a file heeds). False, opening nothing, for a
// missing or unreadable file and for a folder.
bool open_sized(const char* name, File& file, std::optional<std::uint64_t>& size);

// Whether `name` is a folder that exists.
bool is_folder(const char* name);

// Whether what was printed so far to standard output, once flushed, makes
// the file `existing` (open, of `size` bytes) grow: it is then standard
// output's file seen another way. Nothing when that cannot be seen.
std::optional<bool> grows_with_standard_output(const File& existing, std::uint64_t size);

// How writing an output went.
enum class Written : std::uint8_t {
    done,         // the file holds exactly the bytes, under its name
    exists,       // write_new: the name was taken; nothing was touched
    not_created,  // the file could not be created (no folder, no right, a
                  // name the system refuses, a device's name on Windows)
    not_written,  // it was created, but a write or the close failed: it
                  // is gone again, and nothing is left under its name
};

// Creates `name` anew, holding `bytes`. Never touches an existing file.
Written write_new(const char* name, std::span<const std::uint8_t> bytes);

// Replaces the existing file `name` whole with one holding `bytes`: the new
// file is written in the same folder under a name of its own, then takes
// `name` in one step. Unless that step is taken, the file that was there
// stays as it was, and the new one is removed.
Written replace(const char* name, std::span<const std::uint8_t> bytes);

// ---- Processors ---------------------------------------------------------

// How many processors the program may run on at once: those the system
// lets it use (its affinity: taskset, a container's set of processors),
// at least 1.
unsigned processors();

}  // namespace platform
