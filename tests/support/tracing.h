// Runs of a program under strace, for the tests that make each system call
// fail in turn: whether strace can be used here, and the calls a traced run
// made, from strace's log.
#pragma once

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

// strace, found on PATH, when it may trace `program`, which exits with
// `usage_status` when run without arguments: the reason it may not,
// otherwise.
inline std::optional<std::string> strace_unusable(std::filesystem::path& strace, const char* program, int usage_status)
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
    const auto probe = process::run(strace, {"-qq", "-o", "/dev/null", "--", program}, folder,
                                    {.limit = std::chrono::seconds(20), .capture_errors = true});
    std::filesystem::remove_all(folder);
    if (!probe.finished || probe.exit_status != usage_status)
        return "strace cannot trace here (ptrace not permitted?)";
    return std::nullopt;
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
