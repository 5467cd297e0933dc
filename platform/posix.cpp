#include "platform/platform.h"
#include "platform/beside.h"
#include "platform/posix_output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/sysmacros.h>
#endif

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

// Cuts a regular file back to length 0; anything else has no length.
bool truncate_output(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) == -1)
        return false;
    return !S_ISREG(status.st_mode) || ::ftruncate(descriptor, 0) == 0;
}

// Reads from the descriptor's position until `buffer` is full or the file
// ends; the count, or nothing after a read error.
std::optional<std::size_t> read_all(int descriptor, std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t count = ::read(descriptor, buffer.data() + done, buffer.size() - done);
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

// Reads into `buffer` from `offset` on until it is full or the file ends,
// leaving the descriptor's own position alone; the count, or nothing after
// a read error.
std::optional<std::size_t> read_all_at(int descriptor, std::span<std::uint8_t> buffer, off_t offset)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t count =
            ::pread(descriptor, buffer.data() + done, buffer.size() - done, offset + static_cast<off_t>(done));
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

// The status of the file open as `descriptor`, its size as its file system
// has it now, not as this system may have kept it for a while (a FUSE view
// keeps sizes a second or longer, a network file system a few seconds).
// Linux asks with statx and AT_STATX_FORCE_SYNC, in the one call that fstat
// would take; the device, inode, type, links, owner, size, blocks and times
// are filled in, the rest left 0. Where statx is missing (an older kernel,
// an emulator or a filter that refuses it) and on other systems, fstat,
// which gives the size as this system has it.
bool status_now(int descriptor, struct stat& status)
{
#if defined(__linux__) && defined(STATX_SIZE)
    struct statx fresh {};
    if (::statx(descriptor, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &fresh) == 0) {
        constexpr unsigned needed = STATX_TYPE | STATX_INO | STATX_SIZE;
        if ((fresh.stx_mask & needed) == needed) {
            status = {};
            status.st_dev = makedev(fresh.stx_dev_major, fresh.stx_dev_minor);
            status.st_ino = static_cast<ino_t>(fresh.stx_ino);
            status.st_mode = static_cast<mode_t>(fresh.stx_mode);
            status.st_nlink = static_cast<nlink_t>(fresh.stx_nlink);
            status.st_uid = fresh.stx_uid;
            status.st_gid = fresh.stx_gid;
            status.st_rdev = makedev(fresh.stx_rdev_major, fresh.stx_rdev_minor);
            status.st_size = static_cast<off_t>(fresh.stx_size);
            status.st_blksize = static_cast<blksize_t>(fresh.stx_blksize);
            status.st_blocks = static_cast<blkcnt_t>(fresh.stx_blocks);
            status.st_atim = {static_cast<time_t>(fresh.stx_atime.tv_sec), static_cast<long>(fresh.stx_atime.tv_nsec)};
            status.st_mtim = {static_cast<time_t>(fresh.stx_mtime.tv_sec), static_cast<long>(fresh.stx_mtime.tv_nsec)};
            status.st_ctim = {static_cast<time_t>(fresh.stx_ctime.tv_sec), static_cast<long>(fresh.stx_ctime.tv_nsec)};
            return true;
        }
    } else if (errno != ENOSYS && errno != EPERM && errno != EINVAL) {
        return false;
    }
#endif
    return ::fstat(descriptor, &status) == 0;
}

// Opens `name` again, for reading, once it is sure to be the file whose
// status is `output` (the name could have changed meanwhile); -1 otherwise.
// Only a regular file is opened again, which never blocks.
int reopen_for_reading(const char* name, const struct stat& output)
{
    int descriptor;
    do
        descriptor = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (descriptor == -1 && errno == EINTR);
    struct stat status {};
    if (descriptor != -1 && (::fstat(descriptor, &status) == -1 || !posix::same_file(status, output))) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Whether the files open for reading as `one` and `other` begin with the
// same `length` bytes, read from both now (or end at the same place before
// that, with the same bytes); nothing when either cannot be read.
std::optional<bool> same_beginning(int one, int other, std::size_t length)
{
    std::array<std::uint8_t, 4096> piece;
    std::array<std::uint8_t, 4096> other_piece;
    for (std::size_t done = 0; done < length;) {
        const std::size_t wanted = std::min(length - done, piece.size());
        const auto at = static_cast<off_t>(done);
        const auto count = read_all_at(one, std::span(piece).first(wanted), at);
        const auto other_count = count ? read_all_at(other, std::span(other_piece).first(wanted), at) : std::nullopt;
        if (!count || !other_count)
            return std::nullopt;
        if (*count != *other_count || !std::equal(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*count), other_piece.begin()))
            return false;
        if (*count < wanted)
            break;
        done += wanted;
    }
    return true;
}

// Whether the file open as `descriptor`, `size` bytes long, grows as what
// the program has printed so far goes out to standard output; nothing when
// that cannot be seen.
std::optional<bool> grows_with_standard_output(int descriptor, off_t size)
{
    if (std::fflush(stdout) != 0)
        return std::nullopt;
    struct stat now {};
    if (!status_now(descriptor, now))
        return std::nullopt;
    return now.st_size != size;
}

// Whether an existing file open as `descriptor`, which is neither the input
// nor standard output by its numbers, may still be one of them seen through
// another view of its folder: it has the input's size and begins with what
// the input holds now, as many bytes as were read of it (`compared`), or it
// has the size of the file standard output writes to and grows with it. The
// statuses are those of status_now. Only a file of one of those sizes is
// looked at again; one that cannot be looked at is taken to be one of them.
// An empty file is never taken for the input: cutting it loses nothing.
bool another_view(const char* name, int descriptor, const struct stat& output, int input,
                  const struct stat& input_status, std::size_t compared, const struct stat& standard_output)
{
    if (!S_ISREG(output.st_mode))
        return false;
    if (S_ISREG(input_status.st_mode) && output.st_size > 0 && output.st_size == input_status.st_size) {
        const int reading = reopen_for_reading(name, output);
        if (reading == -1)
            return true;
        const std::optional<bool> same = same_beginning(reading, input, compared);
        ::close(reading);
        if (same != false)
            return true;
    }
    if (S_ISREG(standard_output.st_mode) && output.st_size == standard_output.st_size)
        return grows_with_standard_output(descriptor, output.st_size) != false;
    return false;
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

bool create_output(const char* name, const File& input, std::span<const std::uint8_t> input_read, File& file)
{
    // A file this run creates itself is new: it is no other file, and
    // empty already.
    int descriptor = open_nonblocking(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (descriptor != -1) {
        file.handle = descriptor;
        return true;
    }
    if (errno != EEXIST)
        return false;

    // An existing one is opened without being cut, since it may turn out to
    // be the input, or the file the messages go to; both must then be left
    // as they are. A check that cannot be made refuses the output.
    descriptor = open_nonblocking(name, O_WRONLY | O_CREAT, 0666);
    if (descriptor == -1)
        return false;
    // Their sizes as they are now: a view that kept an old one would make
    // the input, or the file the messages go to, look like another file.
    struct stat output_status {};
    struct stat input_status {};
    struct stat stdout_status {};
    const bool known = status_now(descriptor, output_status) && status_now(fd(input), input_status) &&
                       status_now(STDOUT_FILENO, stdout_status);
    const bool refused = !known || posix::refuse_output(output_status, input_status, stdout_status) ||
                         another_view(name, descriptor, output_status, fd(input), input_status, input_read.size(),
                                      stdout_status);
    if (refused || (S_ISREG(output_status.st_mode) && ::ftruncate(descriptor, 0) == -1)) {
        ::close(descriptor);
        return false;
    }
    file.handle = descriptor;
    return true;
}

std::optional<std::uint64_t> size(const File& file)
{
    // Asked afresh: a view that kept an old size would also end the reading
    // there.
    struct stat status {};
    if (!status_now(fd(file), status) || !S_ISREG(status.st_mode) || status.st_size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::size_t> read(const File& file, std::span<std::uint8_t> buffer)
{
    return read_all(fd(file), buffer);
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
    return true;
}

bool truncate_output(const File& file) { return truncate_output(fd(file)); }

bool close_output(File& file)
{
    if (!is_open(file))
        return true;
    // A second descriptor stays open until the close has been checked, so
    // that the file can still be emptied when the close fails. Without one,
    // the run fails here, while the file can be emptied.
    const int spare = ::fcntl(fd(file), F_DUPFD_CLOEXEC, 0);
    if (spare == -1) {
        static_cast<void>(truncate_output(fd(file)));   // the run fails whatever this gives
        close(file);
        return false;
    }
    const int closed = ::close(fd(file));
    file.handle = -1;
    if (closed == 0) {
        // The data went with the first close; the spare holds none of its own.
        ::close(spare);
        return true;
    }
    // Whatever the error (EINTR too: the data may be lost all the same).
    static_cast<void>(truncate_output(spare));   // the run fails whatever this gives
    ::close(spare);
    return false;
}

void close(File& file)
{
    if (!is_open(file))
        return;
    ::close(fd(file));
    file.handle = -1;
}

// ---- Many files in one run (tavo-screens) -------------------------------

namespace {

Identity identity_of(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0, S_ISREG(status.st_mode)};
}

// Creates `name` anew and writes `bytes` to it; on any failure after it was
// created, removes it again.
Written create_and_write(const char* name, std::span<const std::uint8_t> bytes)
{
    int descriptor;
    do
        descriptor = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    while (descriptor == -1 && errno == EINTR);
    if (descriptor == -1)
        return errno == EEXIST ? Written::exists : Written::not_created;
    File file{descriptor};
    const bool written = write(file, bytes);
    // The close can be where the system first says the data could not be
    // stored; EINTR too may have lost it.
    const bool closed = ::close(descriptor) == 0;
    if (written && closed)
        return Written::done;
    ::unlink(name);
    return Written::not_written;
}

}  // namespace

std::optional<Identity> identify(const char* name)
{
    struct stat status {};
    if (::stat(name, &status) == -1)
        return std::nullopt;
    return identity_of(status);
}

std::optional<Identity> identify_standard(int stream)
{
    struct stat status {};
    if (::fstat(stream, &status) == -1)
        return std::nullopt;
    return identity_of(status);
}

bool open_sized(const char* name, File& file, std::optional<std::uint64_t>& size)
{
    // Opened without waiting, and left so: a regular file, the one kind
    // that is read, never waits anyway.
    int descriptor;
    do
        descriptor = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (descriptor == -1 && errno == EINTR);
    if (descriptor == -1)
        return false;
    struct stat status {};
    if (::fstat(descriptor, &status) == -1 || S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        return false;
    }
    size.reset();
    if (S_ISREG(status.st_mode) && status.st_size >= 0)
        size = static_cast<std::uint64_t>(status.st_size);
    file.handle = descriptor;
    return true;
}

bool is_folder(const char* name)
{
    struct stat status {};
    return ::stat(name, &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<bool> grows_with_standard_output(const File& existing, std::uint64_t size)
{
    return grows_with_standard_output(fd(existing), static_cast<off_t>(size));
}

Written write_new(const char* name, std::span<const std::uint8_t> bytes) { return create_and_write(name, bytes); }

Written replace(const char* name, std::span<const std::uint8_t> bytes)
{
    const std::string_view whole(name);
    const std::size_t folder_end = whole.rfind('/');
    static const auto process = static_cast<unsigned long>(::getpid());
    std::string temporary;
    const Written written = write_beside(whole, folder_end == std::string_view::npos ? 0 : folder_end + 1, process,
                                         create_and_write, bytes, temporary);
    if (written != Written::done)
        return written;
    if (::rename(temporary.c_str(), name) == 0)
        return Written::done;
    ::unlink(temporary.c_str());
    return Written::not_written;
}

unsigned processors()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace platform
