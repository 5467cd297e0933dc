// Linux: file systems mounted for a test, and undone whatever happens: a
// second view of a folder (tests/fuse/view_fs.cpp) and an overlay, in a
// mount namespace of the test's own, so that they end with the test however
// it ends. Each says why it cannot be had, so that the test skips with that
// reason: not root, no /dev/fuse, no view program built, a kernel or a
// container that refuses the mount.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace mounts {

// A mount that lasts as long as this object. `failure` is empty once it is
// mounted; otherwise it says why it is not.
struct Mount {
    std::filesystem::path point;
    pid_t server = -1;   // the view's process, for a FUSE mount
    std::string failure = "not mounted";

    Mount() = default;
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    ~Mount() { undo(); }

    bool mounted() const { return failure.empty(); }
    // Unmounts (detaching it when it stays busy) and ends the view's process.
    void undo();
};

// Shows the files of `source` at `point` (made if missing), each under
// numbers of its own; `options` for the view (--read-most=N, --write-most=N).
void mount_view(Mount& mount, const std::filesystem::path& source, const std::filesystem::path& point,
                const std::vector<std::string>& options = {});

// An overlay of `upper` on `lower` at `point`, with `work` as its work
// folder (all made if missing).
void mount_overlay(Mount& mount, const std::filesystem::path& lower, const std::filesystem::path& upper,
                   const std::filesystem::path& work, const std::filesystem::path& point);

}  // namespace mounts
