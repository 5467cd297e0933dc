// Writes the test card screen dump: make_testcard examples/testcard.scr
#include <cstdio>

#include "tools/testcard.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: make_testcard output.scr\n", stdout);
        return 1;
    }
    const screen::ScreenImage card = testcard::draw();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr)
        return 1;
    const bool written = std::fwrite(card.memory.data(), 1, card.memory.size(), out) == card.memory.size();
    return (std::fclose(out) == 0 && written) ? 0 : 1;
}
