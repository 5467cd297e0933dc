// POSIX: whether an existing file may become the output, decided from the
// status records of it, of the input and of standard output. posix.cpp
// fetches the records; the decision is apart from it so that it can be
// tested on records no file system gives on demand (one inode number on
// two devices).
#pragma once

#include <sys/stat.h>

namespace platform::posix {

// Two status records are of one file: the same inode on the same device.
inline bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An existing file is refused as the output when it is the input, or the
// file standard output writes to, unless that is a device (a terminal,
// /dev/null): a device holds nothing that could be lost.
inline bool refuse_output(const struct stat& output, const struct stat& input, const struct stat& standard_output)
{
    return same_file(output, input) || (same_file(output, standard_output) && !S_ISCHR(output.st_mode));
}

}  // namespace platform::posix
