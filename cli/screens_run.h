// What the parts of one tavo-screens run share: the options, the buffers
// kept for the whole run, what a FILE gave, and how a fault is said.
//
//      screens.cpp           the run: each FILE's screens read, each written
//      screens_options.cpp   the command line
//      screens_inputs.cpp    a FILE read by what it is, into its screens
//      screens_outputs.cpp   an output's name and bytes
//      screens_write.cpp     an output written under its name
//      screens_thumbnail.cpp one thumbnail, as a file manager asks for it
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli/screens_options.h"
#include "container/container.h"
#include "platform/platform.h"
#include "rules/keep.h"
#include "screen/screen.h"

namespace load {
struct Booted;
}

namespace cli::screens {

inline void say(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

// One thing a FILE gave, in file order: a screen, or a fault said in its
// place. The words and bytes point into the run's buffers, valid until the
// next FILE is read.
struct Screen {
    std::string_view fault;                 // not empty: no screen here, and why
    std::string_view origin;                // the origin line's words
    bool dump = false;                      // a screen dump, by tavo's size rules; else a screen's memory
    std::span<const std::uint8_t> bytes;    // a dump: its first bytes as read; else the 6912 bytes of memory
    bool no_screen = false;                 // a fault that says the FILE holds no screen, nothing worse
};

struct Run {
    Options options;
    bool failed = false;
    std::vector<std::uint8_t> file;                                  // the input being read, whole
    std::array<std::uint8_t, screen::file_head_size> head{};         // a screen dump's first bytes
    std::array<std::uint8_t, container::page_size + 1> page{};       // a packed page, inflated
    std::vector<container::Found> found;                             // what a tape or snapshot holds
    std::string origin;                                              // a screen dump's origin words
    std::vector<Screen> screens;                                     // what the FILE being read gave
    std::string output;                                              // the output's name
    std::string line;
    struct {
        bool tried = false;                       // the ROM looked for (and started, if found)
        std::shared_ptr<const load::Booted> booted;   // the started ROM, copied for each tape loaded
    } load;                                                          // the emulated load (screens_load.cpp)
    bool no_screen = false;                                          // some FILE held no screen (nothing worse)
    std::vector<std::uint8_t> member;                                // a .zip member, unpacked
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> dumps;   // screen dumps in a .zip, by their place in found
    std::vector<std::string_view> sorted_files;                      // the FILEs, sorted: found once, when first asked
    std::unordered_map<std::string, std::string_view> taken;        // each output's name so far, and its FILE (twins)
    std::string listing;                                             // --list: what the FILE being read holds
    std::vector<std::uint8_t> png;                                   // the PNG of the screen being written
    std::vector<const char*> inputs;          // the FILEs an output must keep: those the run reads
    platform::Folder folder;                  // the folder outputs are being written into, open
    platform::Kept kept_names;                // the keep rule's inputs, by name (inputs)
    std::optional<rules::keep::Inputs> kept;  // found when an output first meets an existing file
    // A reader (screens.cpp): a Run of its own in which a FILE is read
    // ahead of the run, its lines of standard error kept for the run to say
    // in FILE order.
    struct {
        Run* run = nullptr;                                 // the run it reads for; none: this is the run
        std::vector<std::pair<std::string, bool>> lines;   // each line kept, and whether it is said once a run
        bool defer = false;                                 // a tape that needs a load is not loaded, but marked
        bool wanted = false;                                // it was: the FILE is to be read again with its load
    } reader;
    bool said_once = false;                                          // the line said once a run (the ROM's) said
    bool rom_read = false;                                           // the emulated load: a ROM of 16,384 bytes read
};

// Says a fault on standard error, "tavo-screens: FILE: words", and marks
// the run failed.
void fault(Run& run, const char* file, std::string_view words);
// The same, of a FILE that holds no screen and nothing worse: the run's
// exit status says it apart.
void no_screen(Run& run, const char* file, std::string_view words);
// The same line, of a FILE of none of the kinds read: no fault, and the
// exit status stays as it is.
void not_read(Run& run, const char* file, std::string_view words);
// The same line as not_read, said once a run: at the first FILE, in FILE
// order, that says it.
void once_a_run(Run& run, const char* file, std::string_view words);

}  // namespace cli::screens
