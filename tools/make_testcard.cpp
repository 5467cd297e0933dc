// Writes the test card screen dump: make_testcard examples/testcard.scr
#include <cstdio>

#include "tests/support/builders.h"
#include "tools/testcard.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: make_testcard output.scr\n", stdout);
        return 1;
    }
    return build::save(argv[1], testcard::draw().memory) ? 0 : 1;
}
