#include "cli/screens_write.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/screens_inputs.h"
#include "platform/platform.h"

namespace cli::screens {

namespace {

// ---- The files the run must keep ------------------------------------------

// What an output is never written over: the run's inputs, and the files the
// standard streams go to, found once, when the run first meets an existing
// file under an output's name (until then every output is a new file, which
// can be no other). An input is
// looked up by its numbers, and a file of an input's size is compared with
// the inputs of that size alone (a second view of a folder shows the same
// file under other numbers).
struct Kept {
    std::vector<std::pair<platform::Identity, const char*>> by_number;   // sorted by device, number
    std::vector<std::pair<std::uint64_t, const char*>> by_size;          // regular files, sorted by size
    std::optional<platform::Identity> output, error;
};

bool number_order(const std::pair<platform::Identity, const char*>& a, const std::pair<platform::Identity, const char*>& b)
{
    return std::pair(a.first.device, a.first.number) < std::pair(b.first.device, b.first.number);
}

Kept keep(const std::vector<const char*>& files)
{
    Kept kept;
    kept.by_number.reserve(files.size());
    for (const char* file : files) {
        if (const auto identity = platform::identify(file)) {
            kept.by_number.emplace_back(*identity, file);
            if (identity->regular && identity->size > 0)
                kept.by_size.emplace_back(identity->size, file);
        }
    }
    std::sort(kept.by_number.begin(), kept.by_number.end(), number_order);
    std::sort(kept.by_size.begin(), kept.by_size.end());
    kept.output = platform::identify_standard(1);
    kept.error = platform::identify_standard(2);
    return kept;
}

// Whether the two open files hold the same bytes; nothing when either cannot
// be read.
std::optional<bool> same_bytes(const platform::File& a, const platform::File& b)
{
    static std::array<std::uint8_t, 65536> piece_a, piece_b;
    for (;;) {
        const auto count_a = platform::read(a, piece_a);
        const auto count_b = platform::read(b, piece_b);
        if (!count_a || !count_b)
            return std::nullopt;
        if (*count_a != *count_b || !std::equal(piece_a.begin(), piece_a.begin() + static_cast<std::ptrdiff_t>(*count_a), piece_b.begin()))
            return false;
        if (*count_a < piece_a.size())
            return true;
    }
}

// Why the existing file `name` may not be replaced; empty when it may. A
// check that cannot be made keeps the file.
std::string must_keep(const char* name, const Kept& kept)
{
    const std::string shown = name;
    const auto identity = platform::identify(name);
    if (!identity)
        return shown + " exists, but cannot be looked at: it is left as it is";
    if (!identity->regular)
        return shown + " is not a plain file (a folder, a device, a FIFO): it is left as it is";
    const std::pair<platform::Identity, const char*> key{*identity, nullptr};
    const auto known = std::lower_bound(kept.by_number.begin(), kept.by_number.end(), key, number_order);
    if (known != kept.by_number.end() && platform::same_file(known->first, *identity))
        return shown + " is the input " + known->second + " of this run, by another name or a link: it is not written over";
    for (const auto& [stream, words] : {std::pair{kept.output, "standard output"}, std::pair{kept.error, "standard error"}})
        if (stream && stream->regular && platform::same_file(*stream, *identity))
            return shown + " is the file " + words + " goes to: it is not written over";
    if (identity->size == 0)
        return {};   // an empty file loses nothing

    const auto [first, last] = std::equal_range(kept.by_size.begin(), kept.by_size.end(),
                                                std::pair<std::uint64_t, const char*>{identity->size, nullptr},
                                                [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto candidate = first; candidate != last; ++candidate) {
        platform::File existing, input;
        if (!platform::open_input(name, existing))
            return shown + " exists, but cannot be read to be compared with the inputs: it is left as it is";
        const bool opened = platform::open_input(candidate->second, input);   // not: gone since, nothing to keep
        const std::optional<bool> same = opened ? same_bytes(existing, input) : false;
        platform::close(input);
        platform::close(existing);
        if (same != false)
            return shown + " holds the same bytes as the input " + candidate->second +
                   ", and may be that file seen another way (a second view of its folder): it is left as it is";
    }
    // Standard output's file as it is now: it grows as the run goes on.
    const auto output_now = kept.output && kept.output->regular ? platform::identify_standard(1) : std::nullopt;
    if (output_now && output_now->size == identity->size) {
        platform::File existing;
        const std::optional<bool> grows =
            platform::open_input(name, existing) ? platform::grows_with_standard_output(existing, identity->size) : std::nullopt;
        platform::close(existing);
        if (grows != false)
            return shown + " may be the file standard output goes to, seen another way: it is not written over";
    }
    return {};
}

// The files the run must keep, found once, when the run first meets an
// existing file under an output's name.
std::optional<Kept> kept_files;

}  // namespace

// Writes one output and says so; a fault when it cannot.
void write_output(Run& run, const char* file, std::size_t number, std::size_t screens, std::string_view origin,
                  std::span<const std::uint8_t> bytes)
{
    const char* const name = run.output.c_str();
    platform::Written written = platform::write_new(name, bytes);
    bool replacing = false;
    if (written == platform::Written::exists) {
        if (!kept_files)
            kept_files = keep(inputs(run));   // the FILEs read: those passed over are none
        if (const std::string why = must_keep(name, *kept_files); !why.empty()) {
            fault(run, file, why);
            return;
        }
        replacing = true;
        written = platform::replace(name, bytes);
    }
    switch (written) {
    case platform::Written::done: {
        std::string& line = run.line;
        line = file;
        line += ", screen ";
        line += std::to_string(number);
        line += " of ";
        line += std::to_string(screens);
        line += " -> ";
        line += run.output;
        line += ": ";
        line += origin;
        line += '\n';
        say(stdout, line);
        return;
    }
    case platform::Written::exists:
    case platform::Written::not_created:
        fault(run, file, run.output + " could not be created: its folder is missing or not writable, or the system refuses the name" +
                             (replacing ? "; the file that was there is as it was" : ""));
        return;
    case platform::Written::not_written:
        fault(run, file, run.output + " could not be written (a full disk, or a file the system would not replace): " +
                             (replacing ? "the file that was there is as it was" : "nothing is left under that name"));
        return;
    }
}

}  // namespace cli::screens
