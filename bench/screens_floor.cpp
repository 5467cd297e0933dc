// The least a run of tavo-screens over one-screen tapes can cost: for each
// file named, open it, take its size, read it whole and close it; convert
// the screen where such a tape holds it (bytes 24 to 6935: a 2-byte length
// and the 19-byte header block, a 2-byte length and the flag) with the same
// build_bmp; create NAME.bmp (or cut it), write the 24,694 bytes and close
// it; and print the line tavo-screens prints, through one buffer. The same
// files read and the same bytes written, with nothing checked: no kind, no
// checksum, no other file's identity, no second name for an existing
// output. With --flush-existing, an output that existed is flushed to the
// disk (fsync) before it is closed, as tavo-screens flushes a file it
// replaces: what that flush costs, alone.
//
//      tavo_screens_floor [--flush-existing] FILE...
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bmp/bmp.h"
#include "screen/screen.h"

int main(int argc, char** argv)
{
    std::vector<unsigned char> file;
    std::string name, line;
    const bool flush_existing = argc > 1 && std::strcmp(argv[1], "--flush-existing") == 0;
    for (int index = flush_existing ? 2 : 1; index < argc; ++index) {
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
        int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        const bool existed = out == -1;
        if (existed)
            out = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
        if (out == -1 || ::write(out, picture.data(), picture.size()) != static_cast<ssize_t>(picture.size()) ||
            (flush_existing && existed && ::fsync(out) == -1) || ::close(out) == -1)
            return 1;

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
    return std::fflush(stdout) == 0 ? 0 : 1;
}
