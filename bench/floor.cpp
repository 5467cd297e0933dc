// The least a run can cost: what tavo asks of the system for one screen,
// and nothing else. It prints the same text, checks the standard streams and
// sets the two signals aside as tavo does, opens the input and takes its
// size, creates the output (or opens and empties it), reads 6912 bytes,
// writes 24,694 and closes both, with the same calls and flags as tavo's
// platform layer, without converting anything and without tavo's checks of
// what the calls return.
//
//      tavo_floor input.file [output.file]
//
// Only system calls and the C library's string functions: no stdio, no C++
// library, so its start-up is the bare minimum of a static program.
#include <cstring>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if !defined(TAVO_CONTACT) || !defined(TAVO_VERSION)
#error "TAVO_CONTACT and TAVO_VERSION come from the build (bench/CMakeLists.txt)"
#endif

namespace {

// The contact address and the version come from the build, as tavo's do.
constexpr char banner[] = "\n\n" TAVO_CONTACT "\ntavo v" TAVO_VERSION "\n\nCreate file: ";

unsigned char screen[6912];
unsigned char image[24694];
char text[8192];
char derived[4096];

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    const char* input = argv[1];
    const char* output = argv[2];
    const std::size_t input_length = std::strlen(input);
    if (argc < 3) {
        if (input_length + 5 > sizeof derived)
            return 1;
        std::memcpy(derived, input, input_length);
        std::memcpy(derived + input_length, ".bmp", 5);
        output = derived;
    }

    for (int standard = 0; standard <= 2; ++standard)
        ::fcntl(standard, F_GETFD);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    constexpr int flags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int in = ::open(input, O_RDONLY | flags);
    if (in == -1)
        return 1;
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    struct stat status {};
    if (::fstat(in, &status) == -1)
        return 1;
    // Created new, or else opened and emptied once it is known to be
    // neither the input nor standard output.
    int out = ::open(output, O_WRONLY | O_CREAT | O_EXCL | flags, 0666);
    const bool existed = out == -1;
    if (existed)
        out = ::open(output, O_WRONLY | O_CREAT | flags, 0666);
    if (out == -1)
        return 1;
    ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) & ~O_NONBLOCK);
    if (existed) {
        ::fstat(out, &status);
        ::fstat(in, &status);
        ::fstat(STDOUT_FILENO, &status);
        ::ftruncate(out, 0);
    }
    ::fstat(in, &status);   // its size
    if (::read(in, screen, sizeof screen) < 0)
        return 1;
    ::close(in);
    if (::write(out, image, sizeof image) != static_cast<ssize_t>(sizeof image))
        return 1;
    // Closed with a second handle kept until the close has been checked.
    const int second = ::fcntl(out, F_DUPFD_CLOEXEC, 0);
    if (::close(out) == -1)
        return 1;
    ::close(second);

    const std::size_t output_length = std::strlen(output);
    if (sizeof banner + output_length + 1 > sizeof text)
        return 1;
    std::size_t length = sizeof banner - 1;
    std::memcpy(text, banner, length);
    std::memcpy(text + length, output, output_length);
    length += output_length;
    text[length++] = '\n';
    return ::write(1, text, length) == static_cast<ssize_t>(length) ? 0 : 1;
}
