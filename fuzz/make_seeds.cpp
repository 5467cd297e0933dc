// Writes the seed corpora of the fuzz targets from things the project
// draws itself: make_seeds <folder> fills <folder>/screen,
// <folder>/arguments, <folder>/container, <folder>/zip and <folder>/pulses.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "container/container.h"
#include "tests/support/builders.h"
#include "tests/support/containers.h"
#include "tests/support/load_tapes.h"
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

// A tape or snapshot, then the control byte of its kind (container_fuzz.cpp).
using container::Kind;
Bytes as(Kind kind, Bytes file)
{
    file.push_back(static_cast<std::uint8_t>(kind));
    return file;
}

// The seeds of the tape and snapshot reader: each layout, packed and not.
std::vector<std::pair<std::string, Bytes>> container_seeds()
{
    using namespace containers;
    const Bytes screen = build::bytes_of(testcard::draw());
    const Bytes page = join({screen, pattern(page_size - screen.size(), 1)});
    const Bytes ram = join({page, pattern(2 * page_size, 2)});
    std::vector<Bytes> banks(8, pattern(page_size, 3));
    banks[5] = page;
    banks[7] = page;
    std::map<std::uint8_t, Bytes> pages128;
    for (std::uint8_t bank = 0; bank < 8; ++bank)
        pages128[static_cast<std::uint8_t>(bank + 3)] = banks[bank];
    return {
        {"container/tap", as(Kind::tap, containers::tap({header_block("loading"), screen_block(screen), tape_block(255, {1, 2, 3})}))},
        {"container/tap-bad-checksum", as(Kind::tap, containers::tap({screen_block(screen, false)}))},
        {"container/tzx", as(Kind::tzx, containers::tzx({tzx_standard(header_block("one")), tzx_standard(screen_block(screen)),
                                                   {0x12, 1, 2, 3, 4}, {0x30, 2, 'h', 'i'}, tzx_turbo(screen_block(screen)),
                                                   {0x21, 1, 'g'}, tzx_pure_data(screen_block(screen)), {0x22}}))},
        {"container/sna-48k", as(Kind::sna, sna48(ram))},
        {"container/sna-128k-shadow", as(Kind::sna, sna128(banks, 0x08 | 3))},
        {"container/sna-128k-doubled", as(Kind::sna, sna128(banks, 0x02))},
        {"container/z80-v1-packed", as(Kind::z80, z80v1(ram, true))},
        {"container/z80-v1", as(Kind::z80, z80v1(ram, false))},
        {"container/z80-v3-48k", as(Kind::z80, z80v3({{4, banks[0]}, {5, banks[1]}, {8, page}}, 0, 0, true))},
        {"container/z80-v3-128k", as(Kind::z80, z80v3(pages128, 4, 0x08, true))},
        {"container/szx-128k", as(Kind::szx, containers::szx(2, 0x08, {{5, page}, {7, page}}))},
        {"container/szx-packed", as(Kind::szx, containers::szx(1, 0, {{5, zlib_stored(page)}}, true))},
        {"container/szx-pentagon", as(Kind::szx, containers::szx(7, 0x08, {{5, page}, {7, page}}))},
        {"container/tap-code-loader", as(Kind::tap, containers::tap({header_block("loader", 6931), tape_block(255, join({screen, pattern(19, 5)}))}))},
        {"container/tzx-deprecated", as(Kind::tzx, containers::tzx({tzx_c64(0x16, {1, 2}), tzx_emulation_info(), tzx_snapshot(1, {3}),
                                                              tzx_standard(screen_block(screen))}))},
        {"container/z80-v2-128k", as(Kind::z80, z80v2(pages128, 3, 0x08, true))},
        {"container/z80-v3-pentagon", as(Kind::z80, z80v3(pages128, 9, 0x08, true))},
        {"container/tap-code-covering", as(Kind::tap, containers::tap({header_block("loader", 7296, 16000),
                                                                     tape_block(255, join({pattern(384, 5), screen}))}))},
        {"container/tap-code-parts", as(Kind::tap, containers::tap({header_block("bitmap", 6144), tape_block(255, Bytes(screen.begin(), screen.begin() + 6144)),
                                                                  header_block("attrs", 768, 22528), tape_block(255, Bytes(screen.begin() + 6144, screen.end()))}))},
        {"container/tzx-sound-between", as(Kind::tzx, containers::tzx({tzx_standard(header_block("named")), {0x12, 0x78, 0x08, 0x7F, 0x1F},
                                                                     {0x13, 2, 0x9B, 0x02, 0xDF, 0x02}, {0x20, 0, 0}, tzx_pure_data(screen_block(screen))}))},
        {"container/pzx", as(Kind::pzx, containers::pzx({pzx_pilot(), pzx_data(header_block("pzx")), pzx_pilot(), pzx_pause(),
                                                       pzx_block("BRWS", text("x")), pzx_data(screen_block(screen)),
                                                       pzx_data(Bytes{1, 2, 3}, 21), pzx_block("STOP", {0, 0})}))},
    };
}

// The seeds of the archive reader: stored and deflated members, folders,
// a comment; a member over another's bytes; one said to unpack past what
// deflate makes.
std::vector<std::pair<std::string, Bytes>> zip_seeds()
{
    using namespace containers;
    const Bytes screen = build::bytes_of(testcard::draw());
    const Bytes tape = containers::tap({header_block("loading"), screen_block(screen)});
    ZipMember again = zip_deflated("again.tap", tape);
    again.local_of = 0;
    ZipMember bomb = zip_deflated("bomb.tap", tape);
    bomb.size = 1032 * bomb.packed.size() + 1;
    return {
        {"zip/bundle", containers::zip({zip_stored("games/", {}), zip_stored("games/a.tap", tape), zip_deflated("games/s.scr", screen),
                                       zip_stored("readme.txt", text("hello"))}, "comment")},
        {"zip/overlapping", containers::zip({zip_deflated("first.tap", tape), again})},
        {"zip/bomb", containers::zip({bomb, zip_stored("b.tap", tape)})},
        {"zip/empty", containers::zip({})},
    };
}

// The seeds of the emulated load's tape player: a tape of each format,
// then the control byte of its format (pulses_fuzz.cpp: .tap 0, .tzx 1,
// .pzx 2).
std::vector<std::pair<std::string, Bytes>> pulses_seeds()
{
    auto with = [](Bytes file, std::uint8_t format) {
        file.push_back(format);
        return file;
    };
    Bytes tzx = load_tapes::own_loader_tape({});
    const Bytes more{0x24, 2, 0, 0x12, 100, 0, 2, 0, 0x13, 2, 1, 1, 2, 2, 0x25, 0x20, 0, 0, 0x2A, 0, 0, 0, 0,
                     0x15, 79, 0, 0, 0, 8, 2, 0, 0, 0xF0, 0x0F, 0x2B, 1, 0, 0, 0, 1, 0x20, 10, 0,
                     // generalized data: 5 pilot pulses of 100, then 8 one-pulse bits of 50 or 90
                     0x19, 27, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 8, 0, 0, 0, 1, 2, 0, 100, 0, 0, 5, 0, 0, 50, 0, 0, 90, 0, 0xA5};
    tzx.insert(tzx.end(), more.begin(), more.end());
    Bytes pzx{'P', 'Z', 'X', 'T', 2, 0, 0, 0, 1, 0, 'P', 'U', 'L', 'S', 6, 0, 0, 0, 0x03, 0x80, 0x78, 0x08, 0x9B, 0x02,
              'D', 'A', 'T', 'A', 17, 0, 0, 0, 2, 0, 0, 0x80, 0xB1, 0x03, 2, 2, 0x57, 0x03, 0x57, 0x03, 0xAE, 0x06,
              0xAE, 0x06, 0x80, 'P', 'A', 'U', 'S', 4, 0, 0, 0, 0xB0, 0x36, 0, 0, 'S', 'T', 'O', 'P', 2, 0, 0, 0, 0, 0};
    return {
        {"pulses/tap-screen-in-two-code-blocks", with(load_tapes::two_part_tape(), 0)},
        {"pulses/tzx-turbo-loader-loops-stops", with(tzx, 1)},
        {"pulses/pzx-pulses-data-pause-stop", with(pzx, 2)},
    };
}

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
    std::filesystem::create_directories(folder / "container");
    std::filesystem::create_directories(folder / "pulses");
    using namespace std::string_literals;
    std::vector<std::pair<std::string, Bytes>> seeds{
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
    for (auto& seed : pulses_seeds())
        seeds.push_back(std::move(seed));
    for (auto& seed : container_seeds())
        seeds.push_back(std::move(seed));
    std::filesystem::create_directories(folder / "zip");
    for (auto& seed : zip_seeds())
        seeds.push_back(std::move(seed));
    for (const auto& [name, bytes] : seeds) {
        if (!save(folder / name, bytes)) {
            std::fprintf(stdout, "cannot write %s\n", (folder / name).string().c_str());
            return 1;
        }
    }
    return 0;
}
