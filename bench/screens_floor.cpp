// The least a run of tavo-screens over one-screen tapes can cost: for each
// file named, open it, take its size, read it whole and close it; convert
// the screen where such a tape holds it (bytes 24 to 6935: a 2-byte length
// and the 19-byte header block, a 2-byte length and the flag) with the same
// build_bmp; write the 24,694 bytes of NAME.bmp; and print the line
// tavo-screens prints, through one buffer. The same files read and the same
// bytes written, with nothing checked: no kind, no checksum, no other
// file's identity, no second name for an existing output.
//
// How each output is written, by the first argument:
//
// - none: in place, NAME.bmp created (O_EXCL), or cut when it exists;
// - --flush-existing: the same, an existing output flushed (fsync) before
//   it is closed: what that flush costs, alone;
// - --beside: the system work that tavo-screens' promises on what a run
//   leaves behind need, and nothing else: the folder's leftovers of runs
//   that no longer run removed once (one listing); each output written to
//   a new file beside its name (O_EXCL) and given the name by a rename
//   that never replaces (a second link and the first removed where the
//   file system refuses it), so that a killed run leaves no part of one;
//   when the name is taken, the old file's permissions looked at (the new
//   one gets them), the new file flushed and renamed over it, so that a
//   crash leaves the old or the new whole; the folder flushed once at the
//   end when a file was replaced in it.
//
//      tavo_screens_floor [--flush-existing | --beside] FILE...
//
// The FILEs are in the current folder (bench/screens.sh runs it so).
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bmp/bmp.h"
#include "screen/screen.h"

namespace {

// What the names of the files written beside begin with.
constexpr char stem[] = ".floor.";

// Removes the files written beside by floors that no longer run.
void remove_leftovers(int folder)
{
    DIR* const entries = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (entries == nullptr)
        return;
    while (const dirent* entry = ::readdir(entries)) {
        if (std::strncmp(entry->d_name, stem, sizeof stem - 1) != 0)
            continue;
        const long process = std::strtol(entry->d_name + sizeof stem - 1, nullptr, 10);
        if (process > 0 && process != ::getpid() && ::kill(static_cast<pid_t>(process), 0) == -1 && errno == ESRCH)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
}

// NAME.bmp written beside and renamed into place, as the header says.
bool write_beside(int folder, const std::string& name, const bmp::OutputImage& picture, bool& replaced)
{
    static const std::string prefix = stem + std::to_string(::getpid()) + ".";
    static unsigned counter = 0;
    const std::string temporary = prefix + std::to_string(counter++);
    const int out = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (out == -1 || ::write(out, picture.data(), picture.size()) != static_cast<ssize_t>(picture.size()))
        return false;
    static const uid_t user = ::geteuid();
    static const gid_t group = ::getegid();
    static const mode_t created = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    bool taken = false;
#if defined(RENAME_NOREPLACE)
    taken = ::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0;
    if (!taken && errno != EEXIST)
#endif
        taken = ::linkat(folder, temporary.c_str(), folder, name.c_str(), 0) == 0 &&
                ::unlinkat(folder, temporary.c_str(), 0) == 0;
    if (!taken) {
        struct stat old {};
        if (errno != EEXIST || ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == -1)
            return false;
        const bool owner = old.st_uid != user || old.st_gid != group;
        if ((owner && ::fchown(out, old.st_uid, old.st_gid) == -1) ||
            ((owner || (old.st_mode & 0777) != created) && ::fchmod(out, old.st_mode & 0777) == -1) ||
            ::fsync(out) == -1 || ::renameat(folder, temporary.c_str(), folder, name.c_str()) == -1)
            return false;
        replaced = true;
    }
    return ::close(out) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<unsigned char> file;
    std::string name, line;
    const bool flush_existing = argc > 1 && std::strcmp(argv[1], "--flush-existing") == 0;
    const bool beside = argc > 1 && std::strcmp(argv[1], "--beside") == 0;
    const int folder = beside ? ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (beside && folder == -1)
        return 1;
    if (beside)
        remove_leftovers(folder);
    bool replaced = false;
    for (int index = flush_existing || beside ? 2 : 1; index < argc; ++index) {
        const char* const input = argv[index];
        const int in = ::open(input, O_RDONLY | O_CLOEXEC | O_NOCTTY);
        struct stat status {};
        if (in == -1 || ::fstat(in, &status) == -1)
            return 1;
        file.resize(static_cast<std::size_t>(status.st_size) + 1);
        const ssize_t count = ::read(in, file.data(), file.size());
        ::close(in);
        if (count < 24 + 6912)
            return 1;
        screen::ScreenImage image;
        std::copy_n(file.begin() + 24, screen::memory_size, image.memory.begin());
        const bmp::OutputImage picture = bmp::build_bmp(image);

        name = input;
        name += ".bmp";
        if (beside) {
            if (!write_beside(folder, name, picture, replaced))
                return 1;
        } else {
            int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            const bool existed = out == -1;
            if (existed)
                out = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
            if (out == -1 || ::write(out, picture.data(), picture.size()) != static_cast<ssize_t>(picture.size()) ||
                (flush_existing && existed && ::fsync(out) == -1) || ::close(out) == -1)
                return 1;
        }

        // The header's name, its blanks at the end left out.
        std::size_t length = 10;
        while (length > 0 && file[4 + length - 1] == ' ')
            --length;
        line = input;
        line += ", screen 1 of 1 -> ";
        line += name;
        line += ": From block 2, \"";
        line.append(reinterpret_cast<const char*>(file.data() + 4), length);
        line += "\".\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    if (replaced && ::fsync(folder) == -1)
        return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}
