// tavo-screens' entry (on Windows, cli/screens_windows_main.cpp).
#include "cli/screens.h"
#include "platform/platform.h"

int main(int argc, char* argv[])
{
    platform::start();
    return cli::screens::run(argc, argv);
}
