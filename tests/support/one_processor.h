// A program run on one processor: this process's processors cut to one
// while it starts it (a child keeps its parent's), then given back. What
// tavo-screens counts as the processors it may use, it then runs as it
// does on a machine of one: every FILE read and written on one thread.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include "platform/windows_api.h"
#endif

#include "tests/support/process.h"

namespace one_processor {

inline process::Outcome run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            const std::filesystem::path& directory, const process::Setting& setting)
{
#if defined(__linux__)
    cpu_set_t all;
    CPU_ZERO(&all);
    EXPECT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::size_t first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const process::Outcome outcome = process::run(program, arguments, directory, setting);
    EXPECT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    return outcome;
#elif defined(_WIN32)
    DWORD_PTR mask = 0, system = 0;
    EXPECT_NE(GetProcessAffinityMask(GetCurrentProcess(), &mask, &system), 0);
    EXPECT_NE(SetProcessAffinityMask(GetCurrentProcess(), mask & (~mask + 1)), 0);
    const process::Outcome outcome = process::run(program, arguments, directory, setting);
    EXPECT_NE(SetProcessAffinityMask(GetCurrentProcess(), mask), 0);
    return outcome;
#else
#error "no way to run a program on one processor here"
#endif
}

}  // namespace one_processor
