#include "tests/support/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef TAVO_EMULATOR
#define TAVO_EMULATOR ""
#endif

namespace process {

namespace {

// The emulator's command, split at blanks and semicolons (a CMake list).
std::vector<std::string> emulator_command()
{
    std::string text = TAVO_EMULATOR;
    std::replace(text.begin(), text.end(), ';', ' ');
    std::istringstream words(text);
    std::vector<std::string> command;
    for (std::string word; words >> word;)
        command.push_back(word);
    return command;
}

// In the child: puts standard input and output in the state asked for.
bool prepare_streams(Stdout where, const int pipe_ends[2], const std::filesystem::path& capture)
{
    if (where == Stdout::also_stdin) {
        if (::close(0) != 0)
            return false;
    } else {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null == -1 || ::dup2(null, 0) == -1 || (null != 0 && ::close(null) != 0))
            return false;
    }
    switch (where) {
    case Stdout::captured:
    case Stdout::broken_pipe:
        return ::dup2(pipe_ends[1], 1) != -1 && ::close(pipe_ends[0]) == 0 && ::close(pipe_ends[1]) == 0;
    case Stdout::file:
    case Stdout::null: {
        const int out = where == Stdout::file ? ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                              : ::open("/dev/null", O_WRONLY);
        return out != -1 && ::dup2(out, 1) != -1 && ::close(out) == 0;
    }
    case Stdout::closed:
    case Stdout::also_stdin:
        return ::close(1) == 0;
    case Stdout::full: {
        const int full = ::open("/dev/full", O_WRONLY);
        return full != -1 && ::dup2(full, 1) != -1 && ::close(full) == 0;
    }
    }
    return false;
}

}  // namespace

bool emulated() { return !emulator_command().empty(); }

Outcome run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& directory, const Setting& setting)
{
    const Stdout where = setting.where;
    // The argument vector; under an emulator, the emulator's command first
    // and the program's path always (it cannot be started without one).
    std::vector<std::string> words = emulator_command();
    const bool emulator = !words.empty();
    if (setting.program_name || emulator)
        words.push_back(program.string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string path = emulator ? words.front() : program.string();

    const bool piped = where == Stdout::captured || where == Stdout::broken_pipe;
    const bool own_capture = setting.stdout_file.empty();
    const std::filesystem::path capture =
        own_capture ? directory.parent_path() / (directory.filename().string() + ".stdout") : setting.stdout_file;
    int pipe_ends[2] = {-1, -1};
    if (piped && ::pipe2(pipe_ends, O_CLOEXEC) == -1)
        return {};
    const std::filesystem::path errors = directory.parent_path() / (directory.filename().string() + ".stderr");
    const pid_t child = ::fork();
    if (child == 0) {
        if (!prepare_streams(where, pipe_ends, capture) || ::chdir(directory.c_str()) == -1)
            ::_exit(127);
        if (setting.capture_errors) {
            const int error = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (error == -1 || ::dup2(error, 2) == -1)
                ::_exit(127);
        }
        ::signal(SIGXFSZ, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        if (setting.file_size_limit != -1) {
            const auto bytes = static_cast<rlim_t>(setting.file_size_limit);
            const rlimit most{bytes, bytes};
            if (::setrlimit(RLIMIT_FSIZE, &most) == -1)
                ::_exit(127);
        }
        if (emulator)
            ::execvp(path.c_str(), argv.data());
        else
            ::execve(path.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    if (piped) {
        ::close(pipe_ends[1]);
        if (where == Stdout::broken_pipe)
            ::close(pipe_ends[0]);
    }

    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + setting.limit;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    // Everything it writes, until it closes its end or runs out of time.
    if (where == Stdout::captured) {
        char buffer[4096];
        for (;;) {
            pollfd ready{pipe_ends[0], POLLIN, 0};
            const auto wait = std::max<long long>(0, left().count());
            const int polled = ::poll(&ready, 1, static_cast<int>(wait));
            if (polled == -1 && errno == EINTR)
                continue;
            if (polled <= 0)
                break;
            const ssize_t count = ::read(pipe_ends[0], buffer, sizeof buffer);
            if (count == -1 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            outcome.output.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(pipe_ends[0]);
    }
    if (child == -1)
        return outcome;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            outcome.finished = true;
            break;
        }
        if (done == -1 && errno != EINTR)
            return outcome;
        if (left().count() <= 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            if (setting.capture_errors)
                std::filesystem::remove(errors);
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status))
        outcome.exit_status = WEXITSTATUS(status);
    if (setting.capture_errors) {
        std::ifstream in(errors, std::ios::binary);
        outcome.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        in.close();
        std::filesystem::remove(errors);
    }
    if (where == Stdout::file) {
        std::ifstream in(capture, std::ios::binary);
        outcome.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (own_capture)
            std::filesystem::remove(capture);
    }
    return outcome;
}

std::filesystem::path make_temporary_directory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tavo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

}  // namespace process
