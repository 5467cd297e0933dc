// The least a run of tavo-screens over one-screen tapes can cost: for each
// file named, open it, take its size, read it whole and close it; convert
// the screen where such a tape holds it (bytes 24 to 6935: a 2-byte length
// and the 19-byte header block, a 2-byte length and the flag) with the same
// build_bmp; create NAME.bmp (or cut it), write the 24,694 bytes and close
// it; and print the line tavo-screens prints, through one buffer. The same
// files read and the same bytes written, with nothing checked: no kind, no
// checksum, no other file's identity, no second name for an existing
// output.
//
//      tavo_screens_floor FILE...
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
    for (int index = 1; index < argc; ++index) {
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
        const int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
        if (out == -1 || ::write(out, picture.data(), picture.size()) != static_cast<ssize_t>(picture.size()) || ::close(out) == -1)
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
