// A second view of a folder, for the tests: a FUSE file system that shows
// the files of SOURCE at MOUNTPOINT, each under inode numbers of its own,
// as a FUSE view or a network share does. The system cannot tell by the
// numbers that a file and its view are one file.
//
//      tavo_view_fs SOURCE MOUNTPOINT [--read-most=N] [--write-most=N]
//                   [--keep-sizes] [--own-sizes] [--rewrite-at-open=N:FILE]
//                   [--rename-then-fail] [--run-at-open=N:COMMAND]
//
// Every read and write goes through to SOURCE at once (no cache of the
// content), so each view sees the other's changes; sizes are kept a second.
// --read-most and --write-most make every read return, and every write
// take, at most N bytes: a file that takes many reads, a disk that takes a
// write in pieces, as a network file system may.
//
// --keep-sizes: names and sizes are kept by the system for a day, as a
// view that keeps them (bindfs keeps them a second, longer with its
// attr_timeout) does for as long as it keeps them: a file changed in SOURCE
// keeps the size the view last gave of it, and a read through the view
// stops there, unless the asker insists on the size as it is now. The
// content is read through the system's cache then (emptied at each open),
// which ends a read at the size it has; not with --read-most.
//
// --own-sizes: the view keeps each file's size itself, as it first gave it,
// and gives that whoever asks, however often: a view that keeps sizes in
// its own process. Reads go through to SOURCE, whole (no cache), so they
// give every byte the file holds, past the size the view says.
//
// --rename-then-fail: a rename is made, and then said to have failed (EIO),
// as a network file system whose reply was lost says it.
//
// --rewrite-at-open=N:FILE: the N-th open of an existing file through the
// view (1 for the first; a file the view creates is not counted) first
// writes FILE's content over that file in SOURCE, cut and then written as
// cp does: another program writing the file just then.
//
// --run-at-open=N:COMMAND: the N-th open of an existing file through the
// view (counted as above) first runs COMMAND with /bin/sh, in the folder the
// view was started in: another program changing things just then.
//
// It runs in the foreground until it is unmounted (the tests mount it in a
// mount namespace of their own, which ends with them).
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int source = -1;                 // the folder shown, open
std::size_t read_most = 0;       // 0: no limit
std::size_t write_most = 0;
bool keep_sizes = false;
bool own_sizes = false;
std::map<std::string, off_t> sizes_given;   // --own-sizes: each file's size as first given
bool rename_then_fail = false;
unsigned rewrite_at = 0;         // 0: never
const char* rewrite_from = nullptr;
unsigned opens = 0;
unsigned run_at = 0;             // 0: never
const char* run_command = nullptr;

// A path of the view as one relative to the source folder.
std::string inside(const char* path)
{
    return path[1] == '\0' ? std::string(".") : std::string(path + 1);
}

int failed() { return -errno; }

int get_attributes(const char* path, struct stat* status, fuse_file_info* info)
{
    const bool got = info != nullptr ? ::fstat(static_cast<int>(info->fh), status) == 0
                                     : ::fstatat(source, inside(path).c_str(), status, AT_SYMLINK_NOFOLLOW) == 0;
    if (!got)
        return failed();
    if (own_sizes && S_ISREG(status->st_mode))
        status->st_size = sizes_given.try_emplace(path, status->st_size).first->second;
    return 0;
}

int read_folder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    const int descriptor = ::openat(source, inside(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor == -1)
        return failed();
    DIR* folder = ::fdopendir(descriptor);
    if (folder == nullptr) {
        ::close(descriptor);
        return failed();
    }
    while (const dirent* entry = ::readdir(folder))
        fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    ::closedir(folder);
    return 0;
}

// Writes the content of the file `from` over the file `path` of the source.
void rewrite(const char* path, const char* from)
{
    std::vector<char> content;
    if (const int reading = ::open(from, O_RDONLY); reading != -1) {
        char piece[4096];
        for (ssize_t count; (count = ::read(reading, piece, sizeof piece)) > 0;)
            content.insert(content.end(), piece, piece + count);
        ::close(reading);
    }
    const int writing = ::openat(source, inside(path).c_str(), O_WRONLY | O_TRUNC);
    if (writing == -1)
        return;
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t count = ::write(writing, content.data() + done, content.size() - done);
        if (count <= 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    ::close(writing);
}

int open_file(const char* path, fuse_file_info* info)
{
    ++opens;
    if (opens == rewrite_at)
        rewrite(path, rewrite_from);
    if (opens == run_at && std::system(run_command) != 0)
        return -EIO;
    const int descriptor = ::openat(source, inside(path).c_str(), info->flags & ~O_NOFOLLOW);
    if (descriptor == -1)
        return failed();
    info->fh = static_cast<std::uint64_t>(descriptor);
    info->direct_io = keep_sizes ? 0 : 1;
    return 0;
}

int rename_file(const char* from, const char* to, unsigned int flags)
{
    if (::renameat2(source, inside(from).c_str(), source, inside(to).c_str(), flags) != 0)
        return failed();
    sizes_given.erase(to);
    if (rename_then_fail)
        return -EIO;
    return 0;
}

int create_file(const char* path, mode_t mode, fuse_file_info* info)
{
    const int descriptor = ::openat(source, inside(path).c_str(), info->flags | O_CREAT, mode);
    if (descriptor == -1)
        return failed();
    info->fh = static_cast<std::uint64_t>(descriptor);
    info->direct_io = keep_sizes ? 0 : 1;
    return 0;
}

int read_file(const char*, char* buffer, std::size_t size, off_t offset, fuse_file_info* info)
{
    if (read_most != 0)
        size = std::min(size, read_most);
    const ssize_t count = ::pread(static_cast<int>(info->fh), buffer, size, offset);
    return count == -1 ? failed() : static_cast<int>(count);
}

int write_file(const char*, const char* buffer, std::size_t size, off_t offset, fuse_file_info* info)
{
    if (write_most != 0)
        size = std::min(size, write_most);
    const ssize_t count = ::pwrite(static_cast<int>(info->fh), buffer, size, offset);
    return count == -1 ? failed() : static_cast<int>(count);
}

int cut_file(const char* path, off_t size, fuse_file_info* info)
{
    if (info != nullptr)
        return ::ftruncate(static_cast<int>(info->fh), size) == 0 ? 0 : failed();
    const int descriptor = ::openat(source, inside(path).c_str(), O_WRONLY);
    if (descriptor == -1)
        return failed();
    const int result = ::ftruncate(descriptor, size) == 0 ? 0 : failed();
    ::close(descriptor);
    return result;
}

int release_file(const char*, fuse_file_info* info)
{
    ::close(static_cast<int>(info->fh));
    return 0;
}

int remove_file(const char* path)
{
    sizes_given.erase(path);
    return ::unlinkat(source, inside(path).c_str(), 0) == 0 ? 0 : failed();
}

int change_mode(const char* path, mode_t mode, fuse_file_info*)
{
    return ::fchmodat(source, inside(path).c_str(), mode, 0) == 0 ? 0 : failed();
}

int change_times(const char* path, const timespec times[2], fuse_file_info*)
{
    return ::utimensat(source, inside(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : failed();
}

void* start_up(fuse_conn_info*, fuse_config* config)
{
    // Numbers of the view's own. A file's size and times are kept by the
    // system for a second, as most FUSE file systems let it: a size asked
    // of the view can be that old unless the asker insists.
    config->use_ino = 0;
    config->attr_timeout = keep_sizes ? 86400.0 : 1.0;
    config->entry_timeout = keep_sizes ? 86400.0 : 1.0;
    return nullptr;
}

bool take_limit(const char* argument, const char* name, std::size_t& limit)
{
    const std::size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0)
        return false;
    limit = std::strtoul(argument + length, nullptr, 10);
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fputs("usage: tavo_view_fs SOURCE MOUNTPOINT [--read-most=N] [--write-most=N] [--keep-sizes] [--own-sizes] [--rewrite-at-open=N:FILE] [--rename-then-fail] [--run-at-open=N:COMMAND]\n", stderr);
        return 2;
    }
    source = ::open(argv[1], O_RDONLY | O_DIRECTORY);
    if (source == -1) {
        std::perror(argv[1]);
        return 2;
    }
    for (int index = 3; index < argc; ++index) {
        const std::string option = argv[index];
        if (option == "--keep-sizes") {
            keep_sizes = true;
        } else if (option == "--own-sizes") {
            own_sizes = true;
        } else if (option.starts_with("--run-at-open=") && option.find(':') != std::string::npos) {
            run_at = static_cast<unsigned>(std::strtoul(argv[index] + std::strlen("--run-at-open="), nullptr, 10));
            run_command = std::strchr(argv[index], ':') + 1;
        } else if (option == "--rename-then-fail") {
            rename_then_fail = true;
        } else if (option.starts_with("--rewrite-at-open=") && option.find(':') != std::string::npos) {
            rewrite_at = static_cast<unsigned>(std::strtoul(argv[index] + std::strlen("--rewrite-at-open="), nullptr, 10));
            rewrite_from = std::strchr(argv[index], ':') + 1;
        } else if (!take_limit(argv[index], "--read-most=", read_most) &&
                   !take_limit(argv[index], "--write-most=", write_most)) {
            std::fprintf(stderr, "tavo_view_fs: unknown option %s\n", argv[index]);
            return 2;
        }
    }
    if (keep_sizes && read_most != 0) {
        std::fputs("tavo_view_fs: --keep-sizes reads through the system's cache, which --read-most would cut\n", stderr);
        return 2;
    }

    fuse_operations operations{};
    operations.getattr = get_attributes;
    operations.readdir = read_folder;
    operations.open = open_file;
    operations.create = create_file;
    operations.read = read_file;
    operations.write = write_file;
    operations.truncate = cut_file;
    operations.release = release_file;
    operations.unlink = remove_file;
    operations.rename = rename_file;
    operations.chmod = change_mode;
    operations.utimens = change_times;
    operations.init = start_up;

    // In the foreground, one thread; the system checks permissions as for
    // the source's own files.
    std::vector<char*> arguments{argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), const_cast<char*>("-o"),
                                 const_cast<char*>("default_permissions"), argv[2]};
    return fuse_main(static_cast<int>(arguments.size()), arguments.data(), &operations, nullptr);
}
