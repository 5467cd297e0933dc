#include "tests/support/mounts.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef TAVO_VIEW_FS
#define TAVO_VIEW_FS ""
#endif

namespace mounts {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether something is mounted at `point`: its device is not its parent's.
bool is_mount_point(const fs::path& point)
{
    struct stat here {};
    struct stat parent {};
    return ::stat(point.c_str(), &here) == 0 && ::stat((point / "..").c_str(), &parent) == 0 &&
           here.st_dev != parent.st_dev;
}

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// Why no mount can be made here at all, or nothing. The test's mounts are
// made in a mount namespace of its own, which it and the programs it starts
// share with nothing else: whatever ends the test (a crash, a kill at the
// time limit), its mounts end with it, and no one else ever sees them.
std::string cannot_mount()
{
    static const std::string reason = [] {
        if (::geteuid() != 0)
            return std::string("mounting needs root");
        if (::unshare(CLONE_NEWNS) == -1)
            return system_error("no mount namespace of the test's own");
        if (::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) == -1)
            return system_error("the test's mounts cannot be kept to itself");
        return std::string();
    }();
    return reason;
}

}  // namespace

void Mount::undo()
{
    if (!point.empty() && is_mount_point(point)) {
        // A run that has just ended may still hold the mount for a moment.
        for (int attempt = 0; attempt < 50 && ::umount2(point.c_str(), 0) == -1 && errno == EBUSY; ++attempt)
            std::this_thread::sleep_for(20ms);
        if (is_mount_point(point))
            ::umount2(point.c_str(), MNT_DETACH);
    }
    if (server > 0) {
        int status = 0;
        const auto give_up = std::chrono::steady_clock::now() + 5s;
        while (::waitpid(server, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > give_up) {
                ::kill(server, SIGKILL);
                ::waitpid(server, &status, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        server = -1;
    }
    failure = "not mounted";
}

void mount_view(Mount& mount, const fs::path& source, const fs::path& point, const std::vector<std::string>& options)
{
    mount.undo();
    if (std::string(TAVO_VIEW_FS).empty()) {
        mount.failure = "the view program was not built (libfuse3 is not here)";
        return;
    }
    if (const std::string reason = cannot_mount(); !reason.empty()) {
        mount.failure = reason;
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        mount.failure = system_error("/dev/fuse");
        return;
    }
    fs::create_directories(point);
    mount.point = point;
    std::vector<std::string> words{TAVO_VIEW_FS, source.string(), point.string()};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // The view ends with the test, whatever ends the test.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (child == -1) {
        mount.failure = system_error("fork");
        return;
    }
    mount.server = child;
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!is_mount_point(point)) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            mount.server = -1;
            mount.failure = "the view could not be mounted (its program exited with status " +
                            std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
            return;
        }
        if (std::chrono::steady_clock::now() > give_up) {
            mount.undo();
            mount.failure = "the view was not mounted within 10 s";
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    mount.failure.clear();
}

void mount_overlay(Mount& mount, const fs::path& lower, const fs::path& upper, const fs::path& work,
                   const fs::path& point)
{
    mount.undo();
    if (const std::string reason = cannot_mount(); !reason.empty()) {
        mount.failure = reason;
        return;
    }
    for (const fs::path& folder : {lower, upper, work, point})
        fs::create_directories(folder);
    const std::string data = "lowerdir=" + lower.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string();
    if (::mount("overlay", point.c_str(), "overlay", 0, data.c_str()) == -1) {
        mount.failure = system_error("an overlay cannot be mounted here");
        return;
    }
    mount.point = point;
    mount.failure.clear();
}

}  // namespace mounts
