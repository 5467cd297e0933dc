#include "platform/platform.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int fd(const File& file) { return static_cast<int>(file.handle); }

// Opens without waiting (a FIFO with no peer would block), then turns
// blocking back on for reading and writing.
int open_nonblocking(const char* name, int flags, mode_t mode = 0)
{
    int descriptor;
    do
        descriptor = ::open(name, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    while (descriptor == -1 && errno == EINTR);
    if (descriptor == -1)
        return -1;
    const int status = ::fcntl(descriptor, F_GETFL);
    if (status == -1 || ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) == -1) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Cuts a regular file to `length` bytes; anything else has no length to cut.
bool cut(int descriptor, off_t length)
{
    struct stat status {};
    if (::fstat(descriptor, &status) == -1)
        return false;
    return !S_ISREG(status.st_mode) || ::ftruncate(descriptor, length) == 0;
}

}  // namespace

void start()
{
    // Descriptors 0, 1 and 2 must be taken: otherwise the input or output
    // would get one of them, and messages would be written into it.
    for (int standard = 0; standard <= 2; ++standard) {
        if (::fcntl(standard, F_GETFD) == -1 && errno == EBADF) {
            const int null = ::open("/dev/null", O_RDWR);
            if (null != -1 && null != standard)
                ::close(null);
        }
    }
    // A reader that has gone away must not end the run: messages are
    // best-effort, the conversion is not.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor may a limit on the size of files: the write that passes it must
    // fail and be reported, so that the part already written is taken back.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool open_input(const char* name, File& file)
{
    const int descriptor = open_nonblocking(name, O_RDONLY);
    if (descriptor == -1)
        return false;
    struct stat status {};
    if (::fstat(descriptor, &status) == -1 || S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        return false;
    }
    file.handle = descriptor;
    return true;
}

bool create_output(const char* name, const File& input, File& file)
{
    // Opened without truncation: the output may turn out to be the input,
    // which must then be left as it is.
    const int descriptor = open_nonblocking(name, O_WRONLY | O_CREAT, 0666);
    if (descriptor == -1)
        return false;
    struct stat output_status {};
    struct stat input_status {};
    const bool same = ::fstat(descriptor, &output_status) == 0 && ::fstat(fd(input), &input_status) == 0 &&
                      output_status.st_dev == input_status.st_dev && output_status.st_ino == input_status.st_ino;
    if (same) {
        ::close(descriptor);
        return false;
    }
    // Nor is an existing file cut here: freeing its blocks only to allocate
    // new ones costs more than the rest of a run on some file systems. The
    // picture is written over it, and the file cut after the picture; a run
    // that fails empties it instead.
    file.handle = descriptor;
    return true;
}

std::optional<std::uint64_t> size(const File& file)
{
    struct stat status {};
    if (::fstat(fd(file), &status) == -1 || !S_ISREG(status.st_mode) || status.st_size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::size_t> read(const File& file, std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t count = ::read(fd(file), buffer.data() + done, buffer.size() - done);
        if (count == 0)
            break;
        if (count == -1) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        done += static_cast<std::size_t>(count);
    }
    return done;
}

bool write(const File& file, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd(file), bytes.data() + done, bytes.size() - done);
        if (count == -1) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (count == 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return cut(fd(file), static_cast<off_t>(bytes.size()));
}

bool empty(const File& file) { return cut(fd(file), 0); }

bool close(File& file)
{
    if (!is_open(file))
        return true;
    const int result = ::close(fd(file));
    file.handle = -1;
    // After EINTR the descriptor is gone all the same on this system.
    return result == 0 || errno == EINTR;
}

}  // namespace platform
