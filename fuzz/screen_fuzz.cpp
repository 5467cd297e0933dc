// The screen path, from the bytes of the input file to the bytes of the
// output: read_screen, adjust_screen, build_bmp.
//
// The fuzz input is the file's content followed by one control byte:
//
//      bit  0 inverse   1 black-white   2 bright on   3 bright off
//      bits 4-7: not used
//
// Every case is worked out a second time here, the plain way, and the
// program's screen and image must match it and the reference conversion;
// the image must also start with the header and use only palette entries a
// colour code maps to.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "bmp/bmp.h"
#include "fuzz/check.h"
#include "screen/screen.h"
#include "tests/support/compare.h"
#include "tests/support/plain_screen.h"
#include "tests/support/reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t control = size > 0 ? data[size - 1] : 0;
    const std::span<const std::uint8_t> content(data, size > 0 ? size - 1 : 0);
    screen::SwitchFlags flags{(control & 1) != 0, (control & 2) != 0, (control & 4) != 0, (control & 8) != 0};

    // Reading: the driver hands over what it read, at most file_head_size bytes.
    const auto head = content.first(std::min(content.size(), screen::file_head_size));
    screen::ScreenImage screen;
    screen::ScreenImage want;
    bool forced = false;
    const bool valid = screen::read_screen(head, screen, flags);
    FUZZ_CHECK(valid == plain_screen::read(head, want, forced));
    if (!valid)
        return 0;
    FUZZ_CHECK(flags.black_white == (forced || (control & 2) != 0));
    FUZZ_CHECK(screen.memory == want.memory);

    // The switches, in their fixed order; bright on with bright off is refused.
    const bool refused = !screen::adjust_screen(screen, flags);
    FUZZ_CHECK(refused == (flags.bright_on && flags.bright_off));
    FUZZ_CHECK(plain_screen::adjust(want, flags) == !refused);
    FUZZ_CHECK(screen.memory == want.memory);
    if (refused)
        return 0;

    // The image: the reference's, byte for byte (the reference is written
    // from the format, its header and palette spelled out), made of the
    // header and palette entries that a colour code maps to.
    const bmp::OutputImage image = bmp::build_bmp(screen);
    static_assert(sizeof(image) == 24694);
    const reference::Picture expected = reference::build_bmp(want);
    if (const std::string difference = compare::difference(image, expected, compare::Layout::bmp); !difference.empty())
        std::fprintf(stderr, "build_bmp: %s\n", difference.c_str());
    FUZZ_CHECK(std::equal(image.begin(), image.end(), expected.begin(), expected.end()));
    FUZZ_CHECK(std::equal(reference::header.begin(), reference::header.end(), image.begin()));
    std::array<bool, 16> shown{};
    for (const std::uint8_t index : reference::palette_index)
        shown[index] = true;
    FUZZ_CHECK(!shown[8]);
    for (std::size_t i = reference::header_size; i < image.size(); ++i)
        FUZZ_CHECK(shown[image[i] >> 4] && shown[image[i] & 15]);
    return 0;
}
