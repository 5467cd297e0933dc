// The few things the program asks of the operating system: two files and
// the standard streams. One implementation per system (posix.cpp,
// windows.cpp); nothing else in the program calls the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rules/keep.h"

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

// How opening the output went.
enum class Output : std::uint8_t {
    created,    // a new file, created for this run alone
    existing,   // an existing file, opened for writing and not cut: whether
                // it may be written into is the keep rule's (rules/keep.h)
    failed,     // it could not be created or opened; nothing was touched
};

// Creates `name` anew for writing, or opens the existing file of that name
// for writing without cutting it; others may read it meanwhile. On Windows a
// file another program (or this one, as the input) holds open for writing or
// reading without sharing it, and a device's name but NUL, fail.
Output open_output(const char* name, File& file);

// Opens the existing output `output`, opened as `name`, again for reading,
// once it is sure to be that file, so that the keep rule can read it; false
// when it cannot be, or need not (a Windows output is open for reading).
bool open_to_compare(const char* name, const File& output, File& reading);

// The keep rule's primitives (rules/keep.h) over this system's files. Input
// `index` is opened by its name in `names`, but for input 0 when `held` is
// open: the caller holds it open already, and it is not closed.
struct Kept {
    std::span<const char* const> names;
    File held;
};
rules::keep::Primitives keep_primitives(Kept& kept);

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
// Each output is written whole under its name, never in place: it is
// written beside, under a name of its own (beside.h), and then takes its
// name in one step. A new output never takes the name of a file that has
// appeared meanwhile; an existing one is replaced, once the keep rule has
// said it may be, and only after its bytes are on the disk, so that a
// crash leaves the old file or the new one, whole. Every step is taken in
// one folder opened once: a folder swapped for another (or a link) meanwhile
// is not followed.

// Opens an existing file for reading, as open_input does, and gives its
// size at once (asked afresh, as size() asks): nothing for a file that has
// none (a pipe, a FIFO, a device), which is then not to be read (it may be
// left not waiting for a writer, which only such a file heeds). False,
// opening nothing, for a missing or unreadable file and for a folder.
bool open_sized(const char* name, File& file, std::optional<std::uint64_t>& size);

// Whether `name` is a folder that exists.
bool is_folder(const char* name);

// How long the folder part of `name` is, its last separator included (0
// for a name in the current folder; on Windows a drive's "C:" too).
std::size_t folder_length(std::string_view name);

// A folder that outputs are written into, opened once.
struct Folder {
    std::intptr_t handle = -1;   // a descriptor of the folder (POSIX)
    std::string name;            // its name as given ("" for the current folder)
    std::string_view stem;       // what the names of files written beside begin with (beside.h): the
                                 // program's own, a dot first
    bool replaced = false;       // a file was replaced in it since it was opened
};

inline bool is_open(const Folder& folder) { return folder.handle != -1; }

// Opens the folder `name` ("" the current one) once, for files written
// beside under `stem`; false when it is no folder or cannot be opened. Files
// of that stem that a process which no longer runs left there (killed) are
// removed (beside.h says which).
bool open_folder(const char* name, std::string_view stem, Folder& folder);

// Closes it, once what was replaced in it is on the disk (the folder
// flushed); false when that flush failed.
bool close_folder(Folder& folder);

// How writing an output went.
enum class Outcome : std::uint8_t {
    done,          // the file holds exactly the bytes, under its name
    exists,        // take_name: a file of that name is there; nothing was touched
    not_created,   // the file could not be created in the folder (no right, a name the system refuses,
                   // a device's name on Windows); nothing was left
    not_written,   // a write, the flush or the close failed, or the new file could not take the name
    renamed_unsure,// the new file is under the name, but the system said that storing or naming it
                   // failed: it may not all be on the disk
    not_named,     // replace: the rename failed, and the name shows the old file still; the new one is
                   // left beside it (`temporary`), in case the name holds it after all
};

struct Written {
    Outcome outcome = Outcome::not_created;
    std::string temporary;   // not empty: the new file could not be removed, and is left under this name
};

// A new file written beside in a folder (beside.h), open, not yet under its
// name.
struct Beside {
    File file;
    std::string name;            // its name in the folder
    std::uint64_t device = 0;    // its numbers, to tell it under another name (replace() takes them)
    std::uint64_t number = 0;
};

// Writes `bytes` to a new file beside, in `folder`: done, and it is open; or
// not_created, or not_written (a full disk), and it is removed again.
Written write_beside(Folder& folder, std::span<const std::uint8_t> bytes, Beside& beside);

// Gives the file written beside the name `leaf`, when no file has it: done,
// and closed; exists, and it stays (open, on POSIX) for replace() or
// discard(). Never
// touches an existing file. Where the file system can neither rename
// without replacing nor link, the file is written under its name from
// `bytes` (a killed run can then leave part of it there).
Written take_name(Folder& folder, const char* leaf, std::span<const std::uint8_t> bytes, Beside& beside);

// Opens the existing file `leaf` of `folder` for reading (links followed),
// for the keep rule to look at: false when it cannot be (gone, no right).
bool open_existing(const Folder& folder, const char* leaf, File& file);

// Whether a file of the name `leaf` is in `folder` (links not followed).
bool exists(const Folder& folder, const char* leaf);

// Replaces the existing file `leaf` of `folder`, open as `existing`, whole
// with the file written beside: given the old file's permissions where the
// system lets it (and its owner, where it is another's and the system lets
// the run give it), flushed to the disk, then renamed over it, `existing`
// closed first (a FUSE view hides a file still open that is renamed over).
// Unless done, renamed_unsure or not_named, the file that was there stays
// as it was, and the one written beside is removed.
Written replace(Folder& folder, const char* leaf, File& existing, Beside& beside);

// Closes and removes the file written beside; its name when it could not be
// removed, else nothing.
std::string discard(Folder& folder, Beside& beside);

// ---- Processors ---------------------------------------------------------

// How many processors the program may run on at once: those the system
// lets it use (its affinity: taskset, a container's set of processors),
// at least 1.
unsigned processors();

}  // namespace platform
