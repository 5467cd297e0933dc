// tavo-screens' entry on Windows: the wide command line, each argument
// passed on as UTF-8 by tavo's own conversion (cli/windows_main.cpp), so
// that a name in any language survives. An argument that is no valid UTF-16
// (a lone surrogate) goes on as no valid UTF-8, which the platform layer
// refuses as a name (platform/windows_names.h): never as another name.
#include "cli/screens.h"
#include "platform/platform.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_names.h"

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
    return cli::screens::run(argc, vector.data());
}
