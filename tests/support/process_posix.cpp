#include "tests/support/process.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace process {

Outcome run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& directory)
{
    const std::filesystem::path capture = directory.parent_path() / (directory.filename().string() + ".stdout");
    std::vector<char*> argv;
    std::string emulator = TAVO_EMULATOR;   // empty unless the program is foreign
    if (!emulator.empty())
        argv.push_back(emulator.data());
    std::string name = program.string();
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out == -1 || ::dup2(out, 1) == -1 || ::chdir(directory.c_str()) == -1)
            ::_exit(127);
        ::close(out);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome outcome;
    int status = 0;
    if (child == -1 || ::waitpid(child, &status, 0) != child)
        return outcome;
    if (WIFEXITED(status))
        outcome.exit_status = WEXITSTATUS(status);
    std::ifstream in(capture, std::ios::binary);
    outcome.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(capture);
    return outcome;
}

std::filesystem::path make_temporary_directory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tavo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

}  // namespace process
