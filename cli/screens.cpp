#include "cli/screens.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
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

// ---- Loads on every processor --------------------------------------------
//
// With more than one processor and more than one FILE, the run reads each
// FILE itself, as before, but leaves the tapes that need an emulated load
// (the costly part) to workers, as many as there are processors, each
// reading its FILE again into a reader of its own, with the load. The
// tape's pulses are made here, to tell a tape of BASIC alone, which needs
// none: handing those over cost more than it saved (2,000 such tapes, 44
// ms on one processor, 77 on 15, where making a turbo tape's pulses here
// costs 0.4 ms of this thread's time). While
// a FILE waits for its load, the FILEs after it are read ahead, into
// readers too; each is said and written in FILE order, on this thread
// alone, as though read then. A FILE whose name ends as an output's may be
// an output of a FILE before it: it is read once those are written.

// What is read ahead and not yet written, at most, but for the FILE the
// run waits for: so many FILEs for each worker, and so many bytes (two of
// the largest FILEs read, 64 MiB).
constexpr std::size_t ahead_files = 8;
constexpr std::uint64_t ahead_bytes = 128ULL * 1024 * 1024;
// A reader's buffers larger than this are given back once written.
constexpr std::size_t kept_capacity = 1024 * 1024;

struct Waiting {
    const char* file = nullptr;
    std::unique_ptr<Run> reader;
    bool done = false;   // read (its load with it): guarded by the mutex
    std::uint64_t bytes = 0;
};

struct Loads {
    std::mutex mutex;
    std::condition_variable asked;    // workers wait here for a FILE to load, or the end
    std::condition_variable loaded;   // the run waits here for a load
    std::deque<Waiting*> to_load;
    bool ended = false;
    std::vector<std::thread> workers;
    unsigned processors = 1;
    std::deque<Waiting> waiting;                   // the FILEs read ahead, in FILE order: the run's alone
    std::uint64_t bytes = 0;                       // what they hold
    std::vector<std::unique_ptr<Run>> readers;     // readers free for the next FILE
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

void work(Loads& loads)
{
    std::unique_lock<std::mutex> lock(loads.mutex);
    for (;;) {
        loads.asked.wait(lock, [&] { return !loads.to_load.empty() || loads.ended; });
        if (loads.to_load.empty())
            return;
        Waiting& waiting = *loads.to_load.front();
        loads.to_load.pop_front();
        lock.unlock();
        read_screens(*waiting.reader, waiting.file);
        lock.lock();
        waiting.done = true;
        loads.loaded.notify_one();
    }
}

std::unique_ptr<Run> free_reader(Run& run, Loads& loads)
{
    if (loads.readers.empty()) {
        auto reader = std::make_unique<Run>();
        reader->options = run.options;
        reader->reader.run = &run;
        return reader;
    }
    auto reader = std::move(loads.readers.back());
    loads.readers.pop_back();
    return reader;
}

// The first FILE read ahead, waited for, said and written.
void write_first(Run& run, Loads& loads)
{
    Waiting& first = loads.waiting.front();
    {
        std::unique_lock<std::mutex> lock(loads.mutex);
        loads.loaded.wait(lock, [&] { return first.done; });
    }
    Run& reader = *first.reader;
    write_screens(run, first.file, reader);
    if (reader.file.capacity() > kept_capacity)
        std::vector<std::uint8_t>().swap(reader.file);
    if (reader.member.capacity() > kept_capacity)
        std::vector<std::uint8_t>().swap(reader.member);
    loads.bytes -= first.bytes;
    loads.readers.push_back(std::move(first.reader));
    loads.waiting.pop_front();
}

// `file`, read by `reader` without its load, given to a worker to read
// again with it.
void load(Loads& loads, Waiting& waiting)
{
    waiting.reader->reader.defer = false;
    const std::lock_guard<std::mutex> lock(loads.mutex);
    if (loads.workers.empty())
        for (unsigned i = 0; i < loads.processors; ++i)
            loads.workers.emplace_back(work, std::ref(loads));
    loads.to_load.push_back(&waiting);
    loads.asked.notify_one();
}

void load_on_every_processor(Run& run, unsigned processors)
{
    Loads loads;
    loads.processors = processors;
    for (const char* file : run.options.files) {
        if (read_by_the_run(file))
            while (!loads.waiting.empty())
                write_first(run, loads);
        if (loads.waiting.empty()) {
            // Nothing waits: the FILE read and written at once, unless its
            // tape needs a load.
            run.reader.defer = !read_by_the_run(file);
            run.reader.wanted = false;
            read_screens(run, file);
            run.reader.defer = false;
            if (!run.reader.wanted) {
                write_screens(run, file, run);
                continue;
            }
            loads.waiting.push_back({file, free_reader(run, loads), false, 0});   // nothing was said of it
            load(loads, loads.waiting.back());
            continue;
        }
        // A FILE before waits for its load: this one read ahead.
        Waiting& waiting = loads.waiting.emplace_back(Waiting{file, free_reader(run, loads), false, 0});
        Run& reader = *waiting.reader;
        reader.reader.defer = true;
        reader.reader.wanted = false;
        read_screens(reader, file);
        waiting.bytes = reader.file.capacity() + reader.member.capacity();
        loads.bytes += waiting.bytes;
        if (reader.reader.wanted) {
            reader.reader.lines.clear();   // none: a FILE that needs a load was read without a fault
            reader.failed = reader.no_screen = false;
            load(loads, waiting);
        } else {
            const std::lock_guard<std::mutex> lock(loads.mutex);
            waiting.done = true;
        }
        // What is done in FILE order written; the rest bounded.
        for (;;) {
            bool first_done = false;
            {
                const std::lock_guard<std::mutex> lock(loads.mutex);
                first_done = loads.waiting.front().done;
            }
            if (!first_done && loads.waiting.size() <= ahead_files * processors && loads.bytes <= ahead_bytes)
                break;
            write_first(run, loads);
            if (loads.waiting.empty())
                break;
        }
    }
    while (!loads.waiting.empty())
        write_first(run, loads);
    {
        const std::lock_guard<std::mutex> lock(loads.mutex);
        loads.ended = true;
    }
    loads.asked.notify_all();
    for (std::thread& worker : loads.workers)
        worker.join();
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
    // One processor, or one FILE: each FILE read (and loaded), then
    // written, in turn.
    const unsigned processors = platform::processors();
    if (processors > 1 && run.options.files.size() > 1)
        load_on_every_processor(run, processors);
    else
        for (const char* file : run.options.files) {
            read_screens(run, file);
            write_screens(run, file, run);
        }
    finish_writing(run);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        run.failed = true;
        say(stderr, "tavo-screens: standard output cannot be written: the list of the files written is lost\n");
    }
    // 1: something failed; 3: some FILE held no screen, nothing worse; 0.
    return run.failed ? 1 : run.no_screen ? 3 : 0;
}

}  // namespace cli::screens
