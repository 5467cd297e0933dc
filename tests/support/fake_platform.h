// A scripted stand-in for the platform layer (platform/platform.h), linked
// into the driver's test in place of the real one. Its files are byte
// strings in memory; each call does what the interface promises, or fails
// or comes up short as the script says, so that failures no real file
// system gives on demand (a failed close, a read error, a short read, a
// failed write or cut, a size that cannot be had) happen on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fake_platform {

using Bytes = std::vector<std::uint8_t>;

// How the calls of the next run go. Everything succeeds unless set here.
struct Script {
    bool open_input_fails = false;
    bool create_output_fails = false;
    // size() has none, as for a pipe or a device; or it says `size_claimed`,
    // whatever the file holds.
    bool size_fails = false;
    std::optional<std::uint64_t> size_claimed = std::nullopt;
    // read() reports an error; or it finds no more than `read_at_most`
    // bytes, as when the file turned out shorter than its size.
    bool read_fails = false;
    std::optional<std::size_t> read_at_most = std::nullopt;
    // write() stores this many bytes, then fails.
    std::optional<std::size_t> write_stores = std::nullopt;
    // truncate_output() is refused: when an existing output is cut as it is
    // opened; or every time after that, when the run empties it again.
    bool cut_fails = false;
    bool empty_fails = false;
    // close_output() fails, having emptied the file as the interface promises.
    bool close_output_fails = false;
};

struct World {
    Script script;
    std::map<std::string, Bytes> files;   // the file system: name and content
    std::vector<std::string> calls;       // each call made, with the file's name, in order
    int open_files = 0;                   // files open now
};

// The one world the fake works on; a test sets it up before each run.
World& world();

// The calls made, one a line, for a failure message.
std::string calls_made();

}  // namespace fake_platform
