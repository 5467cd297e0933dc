// Runs of a program under strace, for the tests that make each system call
// fail in turn: whether strace can be used here, and the calls a traced run
// made, from strace's log.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/process.h"

namespace tracing {

// strace, found on PATH, when it can trace here: the reason it cannot,
// otherwise, for the tests to skip. Whether the system lets it trace is
// probed on a program of the probe's own, the shell made to exit with 42:
// only a probe that strace itself says it could not start, for want of
// ptrace, is a reason. Any other outcome is left to the tests, which run
// their own program under strace and fail on a wrong exit status: a fault
// of the program is never taken for a system that cannot trace.
inline std::optional<std::string> strace_unusable(std::filesystem::path& strace)
{
#if defined(__SANITIZE_ADDRESS__)
    return "the sanitizers' start-up makes hundreds of calls of its own; the plain builds run these tests";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return "the sanitizers' start-up makes hundreds of calls of its own; the plain builds run these tests";
#endif
#endif
    if (process::emulated())
        return "the program runs under an emulator, whose calls are not the program's";
    if (const char* preload = std::getenv("LD_PRELOAD"); preload != nullptr && std::string(preload).find("vgpreload") != std::string::npos)
        return "running under valgrind, which cannot host a tracer";
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((std::filesystem::path(folder) / "strace").c_str(), X_OK) == 0) {
            strace = std::filesystem::path(folder) / "strace";
            break;
        }
    if (strace.empty())
        return "strace is not installed";
    const auto folder = process::make_temporary_directory();
    const auto probe = process::run(strace, {"-qq", "-o", "/dev/null", "--", "/bin/sh", "-c", "exit 42"}, folder,
                                    {.limit = std::chrono::seconds(20), .capture_errors = true});
    std::filesystem::remove_all(folder);
    std::string said = probe.errors;
    std::transform(said.begin(), said.end(), said.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (probe.exit_status != 42 && said.find("ptrace") != std::string::npos)
        return "strace cannot trace here: " + probe.errors.substr(0, probe.errors.find('\n'));
    return std::nullopt;
}

// The exit status of `program` run under strace with no arguments (-1 when
// it did not exit normally), which the tests check before they inject.
inline int traced_status(const std::filesystem::path& strace, const char* program)
{
    const auto folder = process::make_temporary_directory();
    const auto run = process::run(strace, {"-qq", "-o", "/dev/null", "--", program}, folder,
                                  {.limit = std::chrono::seconds(20), .capture_errors = true});
    std::filesystem::remove_all(folder);
    return run.finished ? run.exit_status : -1;
}

// One system call of a run: its name, and which call of that name it is.
struct Call {
    std::string name;
    int number;   // 1 for the first call of that name, 2 for the second ...
};

// The calls a traced run made, in order, from strace's log: lines such as
// `openat(AT_FDCWD, "in.scr", O_RDONLY) = 3`. The program's own start
// (execve, made by strace itself) is left out.
inline std::vector<Call> calls_in(const std::string& log)
{
    std::vector<Call> calls;
    std::map<std::string, int> seen;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto open = line.find('(');
        if (open == std::string::npos || line.starts_with("+++") || line.starts_with("---"))
            continue;
        const std::string name = line.substr(0, open);
        if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos ||
            name == "execve")
            continue;
        calls.push_back({name, ++seen[name]});
    }
    return calls;
}

}  // namespace tracing
