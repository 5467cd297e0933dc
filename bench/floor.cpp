// The least a run can cost: what tavo asks of the system for one screen,
// and nothing else. It prints the same text, opens the input and takes its
// size, creates (or empties) the output, reads 6912 bytes, writes 24,694
// and closes both, without converting anything and without tavo's checks.
//
//      tavo_floor input.file [output.file]
//
// Only system calls and the C library's string functions: no stdio, no C++
// library, so its start-up is the bare minimum of a static program.
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char banner[] = "\n\ntavo@example.com\ntavo v0.99\n\nCreate file: ";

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

    const int in = ::open(input, O_RDONLY);
    if (in == -1)
        return 1;
    struct stat status {};
    if (::fstat(in, &status) == -1)
        return 1;
    const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out == -1)
        return 1;
    if (::read(in, screen, sizeof screen) < 0)
        return 1;
    ::close(in);
    if (::write(out, image, sizeof image) != static_cast<ssize_t>(sizeof image))
        return 1;
    if (::close(out) == -1)
        return 1;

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
