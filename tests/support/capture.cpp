#include "tests/support/capture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <unistd.h>
#endif

#include "tests/support/process.h"

namespace capture {

std::string standard_output(const std::function<void()>& body)
{
    const std::filesystem::path folder = process::make_temporary_directory();
    const std::filesystem::path file = folder / "stdout";
    std::fflush(stdout);
    const int saved = ::dup(1);
    // On Windows a descriptor opened without O_BINARY is in text mode, as
    // the console's is: line feeds go out as carriage return and line feed.
#ifdef _WIN32
    const int into = ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, 0644);
#else
    const int into = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
#endif
    if (saved == -1 || into == -1 || ::dup2(into, 1) == -1)
        std::abort();
    ::close(into);
    body();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    std::filesystem::remove_all(folder);
    return text;
}

}  // namespace capture
