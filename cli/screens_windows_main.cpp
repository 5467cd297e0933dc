// tavo-screens' entry on Windows: the wide command line, each argument
// passed on as UTF-8, as tavo's entry (cli/windows_main.cpp) does, so that a
// name in any language survives.
#include "cli/screens.h"
#include "platform/platform.h"

#include <string>
#include <vector>

#include "platform/windows_api.h"

int wmain(int argc, wchar_t* argv[])
{
    platform::start();
    std::vector<std::string> arguments;
    for (int index = 0; index < argc; ++index) {
        const int length = ::WideCharToMultiByte(CP_UTF8, 0, argv[index], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(length > 0 ? static_cast<std::size_t>(length) : 1, '\0');
        if (length > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, argv[index], -1, argument.data(), length, nullptr, nullptr);
        argument.pop_back();   // the terminating NUL
        arguments.push_back(std::move(argument));
    }
    std::vector<const char*> vector;
    for (const std::string& argument : arguments)
        vector.push_back(argument.c_str());
    vector.push_back(nullptr);
    return cli::screens::run(argc, vector.data());
}
