// POSIX: which existing files the output may not be, decided from status
// records, among them records no file system gives on demand (one inode
// number on two devices).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/posix_output.h"

namespace {

struct Record {
    dev_t device;
    ino_t inode;
    mode_t mode = S_IFREG | 0644;
};

struct stat status_of(const Record& record)
{
    struct stat status {};
    status.st_dev = record.device;
    status.st_ino = record.inode;
    status.st_mode = record.mode;
    return status;
}

TEST(PosixOutput, TheInputAndTheFileStandardOutputWritesToAreRefused)
{
    constexpr mode_t device = S_IFCHR | 0666;
    struct Case {
        const char* what;
        Record output, input, standard_output;
        bool refused;
    };
    const Case cases[] = {
        {"another file", {1, 10}, {1, 11}, {1, 12}, false},
        {"the input", {1, 10}, {1, 10}, {1, 12}, true},
        {"the input's inode number on another device", {2, 10}, {1, 10}, {1, 12}, false},
        {"the file standard output writes to", {1, 10}, {1, 11}, {1, 10}, true},
        {"standard output's inode number on another device", {2, 10}, {1, 11}, {1, 10}, false},
        {"the device standard output writes to", {5, 3, device}, {1, 11}, {5, 3, device}, false},
        {"a device that is the input", {5, 3, device}, {5, 3, device}, {1, 12}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::posix::refuse_output(status_of(c.output), status_of(c.input), status_of(c.standard_output)),
                  c.refused)
            << c.what;
    }
}

}  // namespace
