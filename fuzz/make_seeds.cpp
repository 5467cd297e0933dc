// Writes the seed corpora of the fuzz targets from things the project
// draws itself: make_seeds <folder> fills <folder>/screen and
// <folder>/arguments.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/builders.h"
#include "tools/testcard.h"

namespace {

using build::Bytes;
using build::save;

// The first `size` bytes of the test card (zeros past its end), then `control`.
Bytes card(std::size_t size, std::uint8_t control)
{
    const screen::ScreenImage drawn = testcard::draw();
    Bytes bytes(size);
    for (std::size_t i = 0; i < size && i < drawn.memory.size(); ++i)
        bytes[i] = drawn.memory[i];
    bytes.push_back(control);
    return bytes;
}

// `rest` behind a +3DOS header, its checksum right or wrong.
Bytes plus3dos(const Bytes& rest, bool good_checksum)
{
    Bytes bytes = build::with_plus3dos_header(rest);
    if (!good_checksum)
        ++bytes[127];
    return bytes;
}

Bytes text(const std::string& arguments) { return Bytes(arguments.begin(), arguments.end()); }

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: make_seeds folder\n", stdout);
        return 1;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "screen");
    std::filesystem::create_directories(folder / "arguments");
    using namespace std::string_literals;
    const std::vector<std::pair<std::string, Bytes>> seeds{
        {"screen/card", card(6912, 0x00)},
        {"screen/card-inverse", card(6912, 0x01)},
        {"screen/card-white-bright", card(6912, 0x06)},
        {"screen/card-bright-conflict", card(6912, 0x0C)},
        {"screen/card-all-switches-off", card(6912, 0x0B)},
        {"screen/card-cut-short", card(6912, 0x10)},
        {"screen/card-past-4-gib", card(6912, 0x80)},
        {"screen/card-and-more", card(7300, 0x00)},
        {"screen/bitmap", card(6144, 0x00)},
        {"screen/bitmap-and-one", card(6145, 0x04)},
        {"screen/two-bytes", card(2, 0x00)},
        {"screen/one-byte", card(1, 0x00)},
        {"screen/empty", card(0, 0x00)},
        {"screen/plus3dos-card", plus3dos(card(6912, 0x00), true)},
        {"screen/plus3dos-bitmap", plus3dos(card(6144, 0x08), true)},
        {"screen/plus3dos-one-byte", plus3dos(card(1, 0x00), true)},
        {"screen/plus3dos-bad-checksum", plus3dos(card(6912, 0x00), false)},
        {"arguments/none", text("")},
        {"arguments/one-name", text("screen.scr")},
        {"arguments/one-switch-alone", text("-b")},
        {"arguments/switches-one-name", text("-b\0-i\0screen.scr"s)},
        {"arguments/switches-two-names", text("-W\0-x\0screen.scr\0screen.bmp"s)},
        {"arguments/switch-after-name", text("screen.scr\0-b"s)},
        {"arguments/long-switch", text("-bb\0screen.scr"s)},
        {"arguments/three-names", text("a\0b\0c"s)},
        {"arguments/switches-only", text("-b\0-n"s)},
        {"arguments/empty-names", text("\0"s)},
        {"arguments/dash-alone", text("-\0-\0-"s)},
    };
    for (const auto& [name, bytes] : seeds) {
        if (!save(folder / name, bytes)) {
            std::fprintf(stdout, "cannot write %s\n", (folder / name).string().c_str());
            return 1;
        }
    }
    return 0;
}
