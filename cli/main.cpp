// The program's entry (on Windows, cli/windows_main.cpp).
#include "cli/run.h"
#include "platform/platform.h"

int main(int argc, char* argv[])
{
    platform::start();
    return cli::run(argc, argv);
}
