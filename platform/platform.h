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

}  // namespace platform
