#include "cli/screens.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/screens_inputs.h"
#include "cli/screens_options.h"
#include "cli/screens_outputs.h"
#include "cli/screens_run.h"
#include "cli/screens_thumbnail.h"
#include "cli/screens_write.h"
#include "platform/platform.h"

namespace cli::screens {

namespace {

// A line of standard error, "tavo-screens: FILE: words".
std::string fault_line(const char* file, std::string_view words)
{
    std::string line = "tavo-screens: ";
    line += file;
    line += ": ";
    line += words;
    line += '\n';
    return line;
}

void say_line(std::string_view line)
{
    std::fflush(stdout);   // the lines in the order they happened, where both streams go to one place
    say(stderr, line);
}

// A line said, or by a reader kept for the run to say; one said once a run
// only at the first FILE that says it.
void say_fault(Run& run, const char* file, std::string_view words, bool once)
{
    if (run.reader.run != nullptr) {
        run.reader.lines.emplace_back(fault_line(file, words), once);
        return;
    }
    if (once && std::exchange(run.said_once, true))
        return;
    say_line(fault_line(file, words));
}

// --list: a screen the run would write, under the name it would have.
void list_screen(Run& run, std::size_t number, std::size_t screens, std::string_view origin)
{
    std::string& line = run.line;
    line = "  screen " + std::to_string(number) + " of " + std::to_string(screens) + " -> " + run.output + ": ";
    line += origin;
    line += '\n';
    say(stdout, line);
}

// What `read` (the run, or a reader) read of `file`: its lines said, its
// screens written (or, with --list, their names shown), its faults said,
// in file order.
void write_screens(Run& run, const char* file, Run& read)
{
    if (&read != &run) {
        for (const auto& [line, once] : read.reader.lines)
            if (!once || !std::exchange(run.said_once, true))
                say_line(line);
        read.reader.lines.clear();
        run.failed = run.failed || std::exchange(read.failed, false);
        run.no_screen = run.no_screen || std::exchange(read.no_screen, false);
    }
    say(stdout, read.listing);
    std::size_t screens = 0;
    for (const Screen& screen : read.screens)
        screens += screen.fault.empty() ? 1U : 0U;
    std::size_t number = 0;
    for (const Screen& screen : read.screens) {
        if (!screen.fault.empty()) {
            (screen.no_screen ? no_screen : fault)(run, file, screen.fault);
            continue;
        }
        ++number;
        output_name(run, file, number, screens, output_ending(run, screen));
        if (const std::string_view twin = untwinned(run, file); !twin.empty()) {
            fault(run, file, run.output + " is the name of an output of " + std::string(twin) +
                                 " in this run already: this screen is not written over it");
            continue;
        }
        if (run.options.list && !screen.dump) {
            list_screen(run, number, screens, screen.origin);
            continue;
        }
        const auto bytes = encode(run, screen);   // a screen dump's, with --list too: tavo's rules may refuse it
        if (!bytes) {
            fault(run, file, "The file is no screen dump: it holds fewer than 2 bytes (after a +3DOS header, if it has one).");
            continue;
        }
        if (run.options.list)
            list_screen(run, number, screens, screen.origin);
        else
            write_output(run, file, number, screens, screen.origin, *bytes);
    }
}

// ---- FILEs read ahead -----------------------------------------------------
//
// With more than one processor and more than one FILE, workers read the
// FILEs ahead of the run, as many at once as there are processors, each
// into a reader of its own, its emulated load (the costly part) with it.
// The run says and writes what each read in FILE order, on this thread
// alone, as though it had read it itself. A FILE whose name ends as an
// output's may be an output of a FILE before it: the run reads it itself,
// at its turn.

// The bytes of the FILEs read ahead and not yet written, at most, but for
// the FILE the run waits for: two of the largest FILEs read (64 MiB).
constexpr std::uint64_t ahead_bytes = 128ULL * 1024 * 1024;
// A reader's buffers larger than this are given back once written.
constexpr std::size_t kept_capacity = 1024 * 1024;

struct Ahead {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<Run>> readers;   // FILE i is read into readers[i % readers.size()]
    std::vector<std::uint8_t> done;              // 1: the reader holds its FILE, read
    std::vector<std::uint64_t> held;             // the bytes each reader holds
    std::uint64_t holding = 0;                   // their sum
    std::size_t next = 0;                        // the FILE the next worker takes
    std::size_t written = 0;                     // the FILEs the run has written
};

bool read_by_the_run(std::string_view file)
{
    if (file.size() < 4)
        return false;
    std::string ending(file.substr(file.size() - 4));
    for (char& c : ending)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return ending == ".bmp" || ending == ".png" || ending == ".scr";
}

void work(Ahead& ahead, const std::vector<const char*>& files)
{
    const std::size_t readers = ahead.readers.size();
    std::unique_lock<std::mutex> lock(ahead.mutex);
    while (ahead.next < files.size()) {
        const std::size_t index = ahead.next++;
        const char* const file = files[index];
        if (read_by_the_run(file))
            continue;
        lock.unlock();
        const auto identity = platform::identify(file);
        const std::uint64_t size = identity && identity->regular ? identity->size : 0;
        lock.lock();
        // Its reader free (the FILE before in it written), and room for it.
        ahead.changed.wait(lock, [&] {
            return index < ahead.written + readers && (index == ahead.written || ahead.holding + size <= ahead_bytes);
        });
        ahead.holding += size;
        Run& reader = *ahead.readers[index % readers];
        lock.unlock();
        read_screens(reader, file);
        const std::uint64_t bytes = reader.file.capacity() + reader.member.capacity();
        lock.lock();
        ahead.holding = ahead.holding - size + bytes;
        ahead.held[index % readers] = bytes;
        ahead.done[index % readers] = 1;
        ahead.changed.notify_all();
    }
}

void read_ahead(Run& run, unsigned workers)
{
    const std::vector<const char*>& files = run.options.files;
    Ahead ahead;
    for (unsigned i = 0; i < 2 * workers; ++i) {
        ahead.readers.push_back(std::make_unique<Run>());
        ahead.readers.back()->options = run.options;
        ahead.readers.back()->reader.run = &run;
    }
    ahead.done.assign(ahead.readers.size(), 0);
    ahead.held.assign(ahead.readers.size(), 0);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i)
        threads.emplace_back(work, std::ref(ahead), std::cref(files));
    for (std::size_t index = 0; index < files.size(); ++index) {
        const char* const file = files[index];
        const std::size_t at = index % ahead.readers.size();
        if (read_by_the_run(file)) {
            read_screens(run, file);
            write_screens(run, file, run);
        } else {
            {
                std::unique_lock<std::mutex> lock(ahead.mutex);
                ahead.changed.wait(lock, [&] { return ahead.done[at] != 0; });
            }
            Run& reader = *ahead.readers[at];
            write_screens(run, file, reader);
            if (reader.file.capacity() > kept_capacity)
                std::vector<std::uint8_t>().swap(reader.file);
            if (reader.member.capacity() > kept_capacity)
                std::vector<std::uint8_t>().swap(reader.member);
        }
        {
            const std::lock_guard<std::mutex> lock(ahead.mutex);
            ahead.done[at] = 0;
            ahead.holding -= std::exchange(ahead.held[at], 0);
            ahead.written = index + 1;
        }
        ahead.changed.notify_all();
    }
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace

void fault(Run& run, const char* file, std::string_view words)
{
    run.failed = true;
    say_fault(run, file, words, false);
}

void no_screen(Run& run, const char* file, std::string_view words)
{
    run.no_screen = true;
    say_fault(run, file, words, false);
}

void not_read(Run& run, const char* file, std::string_view words) { say_fault(run, file, words, false); }

void once_a_run(Run& run, const char* file, std::string_view words) { say_fault(run, file, words, true); }

int run(int argc, const char* const* argv)
{
    static Run run;   // the buffers, once for the whole run
    switch (parse(argc, argv, run.options)) {
    case Parsed::usage: return 2;
    case Parsed::help: return print_help() ? 0 : 1;
    case Parsed::version: return print_version() ? 0 : 1;
    case Parsed::run: break;
    }
    if (run.options.thumbnail != nullptr)
        return thumbnail(run);
    if (run.options.folder != nullptr && !platform::is_folder(run.options.folder)) {
        fault(run, run.options.folder, "There is no such folder (-d): nothing was read.");
        return 1;
    }
    // One worker: each FILE read, then written, in turn.
    const std::size_t workers = std::min<std::size_t>(platform::processors(), run.options.files.size());
    if (workers > 1)
        read_ahead(run, static_cast<unsigned>(workers));
    else
        for (const char* file : run.options.files) {
            read_screens(run, file);
            write_screens(run, file, run);
        }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        run.failed = true;
        say(stderr, "tavo-screens: standard output cannot be written: the list of the files written is lost\n");
    }
    // 1: something failed; 3: some FILE held no screen, nothing worse; 0.
    return run.failed ? 1 : run.no_screen ? 3 : 0;
}

}  // namespace cli::screens
