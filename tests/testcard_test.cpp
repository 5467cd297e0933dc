// The test card the project ships.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <vector>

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
    for (int y = 0; y < screen::height; ++y) {
        for (int x = 0; x < screen::width; ++x) {
            const bool set = (card.memory[screen::bitmap_offset(x, y)] >> (7 - x % 8)) & 1;
            (set ? ink : paper).insert(screen::colour_code(card, x, y));
        }
    }
    for (int code = 0; code < 16; ++code) {
        EXPECT_TRUE(ink.count(code)) << "ink " << code;
        EXPECT_TRUE(paper.count(code)) << "paper " << code;
    }
}

}  // namespace
