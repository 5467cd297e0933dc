// The test card the project ships.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "tests/support/builders.h"
#include "tests/support/same_bytes.h"
#include "tools/testcard.h"

namespace {

TEST(TestCard, ShippedFileIsWhatTheGeneratorDraws)
{
    std::ifstream in(TAVO_SOURCE_DIR "/examples/testcard.scr", std::ios::binary);
    const std::vector<std::uint8_t> shipped{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const screen::ScreenImage card = testcard::draw();
    EXPECT_TRUE(same::screen(shipped, card.memory)) << "run: make_testcard examples/testcard.scr";
}

TEST(TestCard, ShowsEveryColourAsInkAndAsPaper)
{
    const screen::ScreenImage card = testcard::draw();
    std::set<int> ink, paper;
    for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 256; ++x) {
            const bool set = card.memory[build::pixel_byte(x, y)] & build::pixel_bit(x);
            const int attribute = card.memory[build::cell_byte(x / 8, y / 8)];
            const int colour = set ? attribute & 7 : attribute >> 3 & 7;
            (set ? ink : paper).insert((attribute >> 6 & 1) * 8 + colour);
        }
    }
    for (int code = 0; code < 16; ++code) {
        EXPECT_TRUE(ink.count(code)) << "ink " << code;
        EXPECT_TRUE(paper.count(code)) << "paper " << code;
    }
}

}  // namespace
