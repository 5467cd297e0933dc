#include "tests/support/capture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "tests/support/process.h"

namespace capture {

namespace {

#ifdef _WIN32
int copy_of(int descriptor) { return ::_dup(descriptor); }
int put_in_place(int from, int to) { return ::_dup2(from, to); }
void close_descriptor(int descriptor) { ::_close(descriptor); }
// A descriptor opened without O_BINARY is in text mode, as the console's
// is: line feeds go out as carriage return and line feed.
int open_for_writing(const std::filesystem::path& file)
{
    return ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, _S_IREAD | _S_IWRITE);
}
#else
int copy_of(int descriptor) { return ::dup(descriptor); }
int put_in_place(int from, int to) { return ::dup2(from, to); }
void close_descriptor(int descriptor) { ::close(descriptor); }
int open_for_writing(const std::filesystem::path& file) { return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); }
#endif

}  // namespace

std::string standard_output(const std::function<void()>& body)
{
    const std::filesystem::path folder = process::make_temporary_directory();
    const std::filesystem::path file = folder / "stdout";
    std::fflush(stdout);
    const int saved = copy_of(1);
    const int into = open_for_writing(file);
    if (saved == -1 || into == -1 || put_in_place(into, 1) == -1)
        std::abort();
    close_descriptor(into);
    body();
    std::fflush(stdout);
    put_in_place(saved, 1);
    close_descriptor(saved);
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    std::filesystem::remove_all(folder);
    return text;
}

}  // namespace capture
