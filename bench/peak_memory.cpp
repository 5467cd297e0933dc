// Runs a program once, its output thrown away, and prints the most memory
// it held resident, in KiB, as the system accounts it to a finished child
// (the figure GNU time reports as %M).
//
//      tavo_peak_memory program [arguments...]
//
// Linked statically, so that what the child held as a copy of this process
// before exec is far less than any program's own.
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: tavo_peak_memory program [arguments...]\n", stdout);
        return 1;
    }
    const pid_t child = ::fork();
    if (child == -1)
        return 1;
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null != -1)
            ::dup2(null, 1);
        ::execv(argv[1], argv + 1);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("%s did not run to success\n", argv[1]);
        return 1;
    }
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}
