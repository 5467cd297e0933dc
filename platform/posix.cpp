#include "platform/platform.h"
#include "platform/beside.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include <dirent.h>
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

// Opens `name`, relative to the folder open as `folder` (or the current
// one, AT_FDCWD), again when a signal broke the call off; never as the
// controlling terminal, never left open across an exec. -1, errno set, when
// it fails.
int open_at(int folder, const char* name, int flags, mode_t mode = 0)
{
    int descriptor;
    do
        descriptor = ::openat(folder, name, flags | O_CLOEXEC | O_NOCTTY, mode);
    while (descriptor == -1 && errno == EINTR);
    return descriptor;
}

// Opens without waiting (a FIFO with no peer would block), then turns
// blocking back on for reading and writing.
int open_nonblocking(const char* name, int flags, mode_t mode = 0)
{
    const int descriptor = open_at(AT_FDCWD, name, flags | O_NONBLOCK, mode);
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

// Reads into `buffer` until it is full or the file ends: from the
// descriptor's position, or from `offset` on, leaving the position alone.
// The count, or nothing after a read error.
std::optional<std::size_t> read_all(int descriptor, std::span<std::uint8_t> buffer, std::optional<off_t> offset = {})
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t count =
            offset ? ::pread(descriptor, buffer.data() + done, buffer.size() - done, *offset + static_cast<off_t>(done))
                   : ::read(descriptor, buffer.data() + done, buffer.size() - done);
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

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

rules::keep::Identity identity_of(const struct stat& status)
{
    using rules::keep::Kind;
    const Kind kind = S_ISREG(status.st_mode) ? Kind::plain : S_ISCHR(status.st_mode) ? Kind::device : Kind::other;
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), kind};
}

// ---- The keep rule's primitives ---------------------------------------------

Kept& kept_of(void* context) { return *static_cast<Kept*>(context); }

std::optional<rules::keep::Identity> identity(void*, rules::keep::Handle file)
{
    struct stat status {};
    if (!status_now(static_cast<int>(file), status))
        return std::nullopt;
    return identity_of(status);
}

std::optional<std::size_t> read_at(void*, rules::keep::Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer)
{
    return read_all(static_cast<int>(file), buffer, static_cast<off_t>(offset));
}

rules::keep::Opened open_kept_input(void* context, std::size_t index)
{
    const Kept& kept = kept_of(context);
    if (index == 0 && is_open(kept.held))
        return {rules::keep::Open::open, kept.held.handle};
    // Without waiting: a FIFO named as an input is no file to compare.
    const int descriptor = open_at(AT_FDCWD, kept.names[index], O_RDONLY | O_NONBLOCK);
    if (descriptor != -1)
        return {rules::keep::Open::open, descriptor};
    return {errno == ENOENT || errno == ENOTDIR ? rules::keep::Open::missing : rules::keep::Open::failed, rules::keep::none};
}

std::optional<rules::keep::Identity> standard_identity(void*, int stream)
{
    struct stat status {};
    if (!status_now(stream, status))
        return std::nullopt;
    return identity_of(status);
}

// The stream's file opened for reading, once for the run: on Linux through
// /proc (a new open file of the same file, which a writer-only stream
// allows), checked to be it; elsewhere the stream itself, where it was
// opened for reading too.
std::array<int, 3> standard_reading = {-1, -1, -1};
std::array<bool, 3> standard_tried = {};

rules::keep::Handle open_standard(void*, int stream)
{
    const auto index = static_cast<std::size_t>(stream);
    if (standard_tried[index])
        return standard_reading[index];
    standard_tried[index] = true;
    struct stat status {}, opened {};
    if (!status_now(stream, status))
        return rules::keep::none;
    int descriptor = -1;
#if defined(__linux__)
    const std::string own = "/proc/self/fd/" + std::to_string(stream);
    descriptor = open_at(AT_FDCWD, own.c_str(), O_RDONLY | O_NONBLOCK);
#endif
    if (descriptor == -1 && (::fcntl(stream, F_GETFL) & O_ACCMODE) == O_RDWR)
        descriptor = ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
    if (descriptor != -1 && (!status_now(descriptor, opened) || !same_file(opened, status))) {
        ::close(descriptor);
        descriptor = -1;
    }
    standard_reading[index] = descriptor;
    return descriptor;
}

std::optional<bool> grows_with_standard_output(void*, rules::keep::Handle file)
{
    struct stat before {}, after {};
    if (!status_now(static_cast<int>(file), before) || std::fflush(stdout) != 0 ||
        !status_now(static_cast<int>(file), after))
        return std::nullopt;
    return after.st_size != before.st_size;
}

void close_kept(void* context, rules::keep::Handle file)
{
    // Neither the input the caller holds nor a stream's file, kept open
    // for the run.
    if (file != kept_of(context).held.handle && file != standard_reading[1] && file != standard_reading[2])
        ::close(static_cast<int>(file));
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

Output open_output(const char* name, File& file)
{
    // A file this run creates itself is new: it is no other file, and empty
    // already. An existing one is opened without being cut, since it may
    // turn out to be the input, or the file the messages go to.
    int descriptor = open_nonblocking(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (descriptor != -1) {
        file.handle = descriptor;
        return Output::created;
    }
    if (errno != EEXIST)
        return Output::failed;
    descriptor = open_nonblocking(name, O_WRONLY | O_CREAT, 0666);
    if (descriptor == -1)
        return Output::failed;
    file.handle = descriptor;
    return Output::existing;
}

bool open_to_compare(const char* name, const File& output, File& reading)
{
    // Only a regular file is read, which never blocks.
    struct stat written {}, status {};
    if (!status_now(fd(output), written) || !S_ISREG(written.st_mode))
        return false;
    const int descriptor = open_at(AT_FDCWD, name, O_RDONLY | O_NONBLOCK);
    if (descriptor == -1)
        return false;
    if (!status_now(descriptor, status) || !same_file(status, written)) {
        ::close(descriptor);
        return false;
    }
    reading.handle = descriptor;
    return true;
}

rules::keep::Primitives keep_primitives(Kept& kept)
{
    rules::keep::Primitives primitives;
    primitives.context = &kept;
    primitives.identity = identity;
    primitives.read_at = read_at;
    primitives.open_input = open_kept_input;
    primitives.standard_identity = standard_identity;
    primitives.open_standard = open_standard;
    primitives.grows_with_standard_output = grows_with_standard_output;
    primitives.close = close_kept;
    return primitives;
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

int folder_fd(const Folder& folder) { return static_cast<int>(folder.handle); }

// Removes what processes that no longer run left written beside in the
// folder: regular files of its stem alone.
void remove_leftovers(const Folder& folder)
{
    const int listing = ::fcntl(folder_fd(folder), F_DUPFD_CLOEXEC, 0);
    DIR* entries = listing == -1 ? nullptr : ::fdopendir(listing);
    if (entries == nullptr) {
        if (listing != -1)
            ::close(listing);
        return;   // nothing is removed; the manual says how
    }
    const auto own = static_cast<unsigned long>(::getpid());
    while (const dirent* entry = ::readdir(entries)) {
        const auto process = beside_process(folder.stem, entry->d_name);
        if (!process || *process == own || *process == 0 || *process > 0x7FFFFFFFul)
            continue;
        struct stat status {};
        if (::kill(static_cast<pid_t>(*process), 0) == -1 && errno == ESRCH &&
            ::fstatat(folder_fd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            ::unlinkat(folder_fd(folder), entry->d_name, 0);   // one left is removed by the next run
    }
    ::closedir(entries);
}

// Takes `leaf` for the file written beside as `temporary`, when no file
// has it: the system's own rename that does not replace (Linux), else a
// second link and the first removed; where the file system has neither,
// nothing (unsupported).
enum class Took : std::uint8_t { taken, exists, unsupported, failed };

Took take_new_name(int at, const std::string& temporary, const char* leaf, std::string& left)
{
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(at, temporary.c_str(), at, leaf, RENAME_NOREPLACE) == 0)
        return Took::taken;
    if (errno == EEXIST)
        return Took::exists;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return Took::failed;
#endif
    if (::linkat(at, temporary.c_str(), at, leaf, 0) == 0) {
        if (::unlinkat(at, temporary.c_str(), 0) != 0)
            left = temporary;
        return Took::taken;
    }
    if (errno == EEXIST)
        return Took::exists;
    return errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS
               ? Took::unsupported
               : Took::failed;
}

// Closes the file written beside, open still, and tells whether the close
// kept what was written (it can be where the system first says it did
// not; EINTR too may have lost it).
bool close_beside(Beside& beside)
{
    const bool closed = ::close(fd(beside.file)) == 0;
    beside.file.handle = -1;
    return closed;
}

}  // namespace

bool open_sized(const char* name, File& file, std::optional<std::uint64_t>& size)
{
    // Opened without waiting, and left so: a regular file, the one kind
    // that is read, never waits anyway.
    const int descriptor = open_at(AT_FDCWD, name, O_RDONLY | O_NONBLOCK);
    if (descriptor == -1)
        return false;
    struct stat status {};
    if (!status_now(descriptor, status) || S_ISDIR(status.st_mode)) {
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

std::size_t folder_length(std::string_view name)
{
    const std::size_t last = name.rfind('/');
    return last == std::string_view::npos ? 0 : last + 1;
}

bool open_folder(const char* name, std::string_view stem, Folder& folder)
{
    const int descriptor = open_at(AT_FDCWD, *name == '\0' ? "." : name, O_RDONLY | O_DIRECTORY);
    if (descriptor == -1)
        return false;
    folder.handle = descriptor;
    folder.name = name;
    folder.stem = stem;
    folder.replaced = false;
    remove_leftovers(folder);
    return true;
}

bool close_folder(Folder& folder)
{
    if (folder.handle == -1)
        return true;
    // The renames made in it, on the disk.
    const bool flushed = !folder.replaced || ::fsync(folder_fd(folder)) == 0;
    ::close(folder_fd(folder));
    folder.handle = -1;
    return flushed;
}

Written write_beside(Folder& folder, std::span<const std::uint8_t> bytes, Beside& beside)
{
    static const auto process = static_cast<unsigned long>(::getpid());
    Written result;
    int descriptor = -1;
    for (int attempt = 0; attempt < beside_attempts && descriptor == -1; ++attempt) {
        beside.name = beside_name(folder.stem, process);
        descriptor = open_at(folder_fd(folder), beside.name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (descriptor == -1 && errno != EEXIST)
            return result;   // not_created
    }
    if (descriptor == -1)
        return result;
    beside.file.handle = descriptor;
    if (write(beside.file, bytes)) {
        result.outcome = Outcome::done;
        return result;
    }
    result.outcome = Outcome::not_written;
    result.temporary = discard(folder, beside);
    return result;
}

Written take_name(Folder& folder, const char* leaf, std::span<const std::uint8_t> bytes, Beside& beside)
{
    // Not flushed: a new file replaces nothing, and what a killed run wrote
    // is the system's to store.
    Written result;
    const int at = folder_fd(folder);
    const Took took = take_new_name(at, beside.name, leaf, result.temporary);
    if (took == Took::exists) {
        result.outcome = Outcome::exists;   // still open, for replace() or discard()
        return result;
    }
    if (took == Took::taken) {
        // Named before it was closed; a close that fails takes it away again.
        result.outcome = close_beside(beside) ? Outcome::done : Outcome::not_written;
        if (result.outcome != Outcome::done && ::unlinkat(at, leaf, 0) != 0)
            result.outcome = Outcome::renamed_unsure;   // under its name, as the system stored it
        return result;
    }
    result.temporary = discard(folder, beside);
    if (took == Took::failed) {
        result.outcome = Outcome::not_written;
        return result;
    }
    // A file system with no such rename and no links (FAT, some views): the
    // file is written under its name, and removed again if that fails.
    const int descriptor = open_at(at, leaf, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (descriptor == -1) {
        result.outcome = errno == EEXIST ? Outcome::exists : Outcome::not_created;
        return result;
    }
    const bool stored = write(File{descriptor}, bytes);
    const bool closed = ::close(descriptor) == 0;
    result.outcome = stored && closed ? Outcome::done : Outcome::not_written;
    if (result.outcome != Outcome::done && ::unlinkat(at, leaf, 0) != 0)
        result.outcome = Outcome::renamed_unsure;   // under its name, as the system stored it
    return result;
}

std::string discard(Folder& folder, Beside& beside)
{
    if (is_open(beside.file))
        static_cast<void>(close_beside(beside));   // removed whatever the close says
    return ::unlinkat(folder_fd(folder), beside.name.c_str(), 0) == 0 ? std::string() : beside.name;
}

bool open_existing(const Folder& folder, const char* leaf, File& file)
{
    const int descriptor = open_at(folder_fd(folder), leaf, O_RDONLY | O_NONBLOCK);
    if (descriptor == -1)
        return false;
    file.handle = descriptor;
    return true;
}

bool exists(const Folder& folder, const char* leaf)
{
    struct stat status {};
    return ::fstatat(folder_fd(folder), leaf, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

Written replace(Folder& folder, const char* leaf, File& existing, Beside& beside)
{
    // The old file's owner where the run may give it (which clears the
    // set-id bits, so the permissions come after), its permissions; then
    // flushed before it takes the name: else a crash can leave the name with
    // neither the old bytes nor the new.
    Written result;
    const int at = folder_fd(folder);
    const int descriptor = fd(beside.file);
    static const uid_t user = ::geteuid();
    static const gid_t group = ::getegid();
    static const mode_t created = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    struct stat old {};
    if (::fstat(fd(existing), &old) == 0) {
        if (old.st_uid != user || old.st_gid != group)
            static_cast<void>(::fchown(descriptor, old.st_uid, old.st_gid));   // where the system lets
        if (old.st_uid != user || old.st_gid != group || (old.st_mode & 0777) != created)
            static_cast<void>(::fchmod(descriptor, old.st_mode & 0777));        // where the system lets
    }
    close(existing);
    if (::fsync(descriptor) != 0) {
        result.outcome = Outcome::not_written;
        result.temporary = discard(folder, beside);
        return result;
    }
    // Renamed while still open, and closed after: what was written is on
    // the disk already, so a close that fails then loses none of it, and
    // the file's numbers are taken only when the rename is said to fail.
    if (::renameat(at, beside.name.c_str(), at, leaf) == 0) {
        folder.replaced = true;
        result.outcome = close_beside(beside) ? Outcome::done : Outcome::renamed_unsure;
        return result;
    }
    // Said to have failed: the name may hold the new file all the same (a
    // network file system's reply lost), or the old one; its numbers tell.
    struct stat status {};
    if (::fstat(descriptor, &status) == 0) {
        beside.device = static_cast<std::uint64_t>(status.st_dev);
        beside.number = static_cast<std::uint64_t>(status.st_ino);
    }
    static_cast<void>(close_beside(beside));   // flushed already: the close loses nothing
    struct stat now {};
    const bool holds_it = ::fstatat(at, leaf, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                          static_cast<std::uint64_t>(now.st_dev) == beside.device &&
                          static_cast<std::uint64_t>(now.st_ino) == beside.number;
    if (holds_it || (::fstatat(at, beside.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == -1 && errno == ENOENT)) {
        folder.replaced = true;
        result.outcome = Outcome::renamed_unsure;
        return result;
    }
    // Neither can be told for sure: the new file is left where it may be,
    // not removed (it may be the one under the name).
    result.outcome = Outcome::not_named;
    result.temporary = beside.name;
    return result;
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
