// The program's entry on Windows.
#include "cli/run.h"
#include "platform/platform.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_names.h"

// The wide entry: the runtime splits the UTF-16 command line by the usual
// rules, and each argument goes on as UTF-8, so that a name in any language
// survives (the ANSI argument vector loses what its code page cannot hold).
// An argument that is no valid UTF-16 goes on as no valid UTF-8, which the
// platform layer refuses as a name (platform/windows_names.h).
int wmain(int argc, wchar_t* argv[])
{
    platform::start();
    std::vector<std::string> arguments;
    for (int index = 0; index < argc; ++index)
        arguments.push_back(platform::windows::utf8_of(std::wstring_view(argv[index])));
    std::vector<const char*> vector;
    for (const std::string& argument : arguments)
        vector.push_back(argument.c_str());
    vector.push_back(nullptr);
    return cli::run(argc, vector.data());
}
