// The keep rule: whether an existing file may be written over by an output,
// for tavo and tavo-screens alike, on every system. It is decided here, once,
// from a few things the platform layer can tell of open files (what file it
// is, its bytes at an offset) and never from a name: a name can be changed
// meanwhile, and a second view of a folder (a FUSE view, the layers of an
// overlay, a network share) shows one file under other numbers and, for a
// while, an old size.
//
// So an existing file is kept when it is
//   - a file the rule cannot look at;
//   - an input of the run, or the file standard output or standard error
//     goes to, by what the system tells of them (their numbers);
//   - not a plain file (a folder, a device, a FIFO), where the output would
//     replace it (tavo-screens); a program that writes into its output in
//     place (tavo) may write into a device;
//   - holding what a standard stream's file holds, or growing as standard
//     output is flushed: that file seen another way (an empty file only by
//     growing: every stream's file is empty before anything goes out to it,
//     so an empty file is taken for standard output's own only once
//     something printed waits to go out);
//   - holding what an input holds now (read again, at that moment, to its
//     end whatever size either is said to have): that input seen another
//     way, whose bytes would be lost;
//   - a file the rule could not read, or compared with an input it could not
//     open or read.
// An empty file, read as such, loses nothing and may be written over. Nothing
// here touches the system: the primitives do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace rules::keep {

// What kind of file, as far as the rule cares.
enum class Kind : std::uint8_t {
    plain,    // a plain file: the one kind that holds bytes an output could lose
    device,   // a character device (a terminal, /dev/null, NUL): holds nothing
    other,    // a folder, a FIFO, a socket, a block device
};

// A file as the system tells it from every other.
struct Identity {
    std::uint64_t device = 0;   // the device's number (Windows: the volume's serial number)
    std::uint64_t number = 0;   // the file's number on it (an inode; Windows: the file index)
    Kind kind = Kind::other;
};

inline bool same_file(const Identity& a, const Identity& b) { return a.device == b.device && a.number == b.number; }

// An open file, as the primitives know it (a descriptor, a HANDLE, a fake's
// index); `none` is no file.
using Handle = std::intptr_t;
constexpr Handle none = -1;

// How an input went when it was to be opened.
enum class Open : std::uint8_t {
    open,      // opened: `handle` is it
    missing,   // there is no such file: nothing of it to keep
    failed,    // it could not be opened (no right, the open-files limit): it cannot be compared
};

struct Opened {
    Open how = Open::failed;
    Handle handle = none;
};

// What the rule asks of the system, for each call its context.
struct Primitives {
    void* context = nullptr;
    // The identity of an open file, as it is now; nothing when it cannot be
    // had. Its size is asked afresh too, where the system can be made to, so
    // that reads after it are not ended by a size a view kept: the rule asks
    // it of each file before it reads it.
    std::optional<Identity> (*identity)(void* context, Handle file) = nullptr;
    // Reads into `buffer` from `offset` on until it is full or the file
    // ends, whatever size the file is said to have; the count, or nothing
    // after an error.
    std::optional<std::size_t> (*read_at)(void* context, Handle file, std::uint64_t offset,
                                          std::span<std::uint8_t> buffer) = nullptr;
    // Opens input `index` of the run for reading.
    Opened (*open_input)(void* context, std::size_t index) = nullptr;
    // The identity of the file standard output (1) or standard error (2)
    // goes to; nothing when it has none.
    std::optional<Identity> (*standard_identity)(void* context, int stream) = nullptr;
    // Opens that file for reading; `none` when it cannot be (the system
    // gives no way to). What waits to be printed is in neither that file nor
    // its other view, which hold the same bytes.
    Handle (*open_standard)(void* context, int stream) = nullptr;
    // Whether the open file grows as what was printed so far goes out to
    // standard output; nothing when that cannot be seen.
    std::optional<bool> (*grows_with_standard_output)(void* context, Handle file) = nullptr;
    void (*close)(void* context, Handle file) = nullptr;
};

// How many of a file's first bytes find the inputs it may hold the bytes of.
constexpr std::size_t head_size = 4096;

// The inputs of a run, found once: each one's identity, and the inputs it
// may be seen as by another view, by a hash of their first bytes.
struct Inputs {
    std::vector<std::pair<Identity, std::size_t>> by_number;    // sorted by device, number; the input's index
    std::vector<std::pair<std::uint64_t, std::size_t>> by_head; // plain inputs by their head's hash, sorted
    std::vector<std::size_t> always;                            // compared with every file: empty, unreadable or
                                                                // of no identity when found
    std::array<std::optional<Identity>, 2> streams;             // standard output's and error's files
};

// Opens each of the `count` inputs once (by primitives.open_input), takes
// its identity and, with `by_head`, reads its head. The caller says which
// files are inputs: those the run reads, not every name it was given.
// Without `by_head` every input is compared with every existing file, as
// it is then: for a run of one input (tavo), which another program may
// write meanwhile. With it, an input is compared only with files that begin
// as it began when it was found: an input that another program changes
// during the run may then be missed through another view.
Inputs gather(const Primitives& primitives, std::size_t count, bool by_head);

// How each program writes its output.
struct Rules {
    // How many bytes from the start an existing file and an input are
    // compared over: tavo reads no more of its input than its head, which
    // is all the picture is made of; tavo-screens every byte.
    std::uint64_t compared = UINT64_MAX;
    // The output is written into, in place (tavo), not replaced: a device
    // may be written into. Else only a plain file is replaced.
    bool in_place = false;
};

enum class Verdict : std::uint8_t {
    may_replace,       // nothing the run must keep is lost by writing over it
    cannot_look,       // its identity cannot be had
    not_plain,         // a folder, a device, a FIFO, which is never replaced
    is_input,          // the input `input`, by its identity
    is_standard,       // the file standard stream `stream` goes to, by its identity
    cannot_read,       // it cannot be read, to be compared
    may_be_standard,   // it holds what standard stream `stream`'s file holds, or grows with it
    same_bytes,        // it holds what input `input` holds now
    cannot_compare,    // input `input`, which it may hold the bytes of, cannot be opened or read
};

struct Judgement {
    Verdict verdict = Verdict::cannot_look;
    std::size_t input = 0;   // is_input, same_bytes, cannot_compare: which
    int stream = 0;          // is_standard, may_be_standard: 1 or 2
};

// Whether the existing file open for reading as `existing` may be written
// over, under `rules`, keeping `inputs`.
Judgement judge(const Primitives& primitives, const Inputs& inputs, Handle existing, const Rules& rules);

}  // namespace rules::keep
