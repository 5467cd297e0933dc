// The reader of tapes and snapshots (container/container.h), on any bytes.
//
// The fuzz input is the file's content followed by one control byte: its
// value modulo the number of kinds is the kind the file is read as (its
// place in container::endings). A packed page is then unpacked as if it
// inflated to the first page_size bytes of the file (or to nothing when the
// control byte's top bit is set), so that unpack() meets any bytes too.
//
// Whatever the bytes, the reader says something (a file with no screen
// gives a fault saying why), a fault has words and a screen an origin, a
// snapshot gives one thing, a tape's things come in block order, a tape
// screen's block is one the listing shows carrying a .tap block, its 6912
// bytes stand in the file as they are (unless CODE in parts made it), a
// packed page lies inside the file, and unpack leaves a screen or a fault,
// never a packed page. A tape's listing numbers its blocks 1, 2, 3 ... and
// gives the same things as a read without it.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/container.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t control = size > 0 ? data[size - 1] : 0;
    const std::span<const std::uint8_t> file(data, size > 0 ? size - 1 : 0);
    const auto kind = static_cast<container::Kind>(control % container::endings.size());
    const bool tape = container::is_tape(kind);

    std::vector<container::Block> blocks;
    auto found = container::read(kind, file, &blocks);
    FUZZ_CHECK(!found.empty());
    FUZZ_CHECK(found.size() == container::read(kind, file).size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        FUZZ_CHECK(blocks[i].number == i + 1);
        FUZZ_CHECK(!blocks[i].header || (blocks[i].carries && blocks[i].length == 19 && blocks[i].flag == 0));
    }
    if (!tape)
        FUZZ_CHECK(blocks.empty());
    if (!tape)
        FUZZ_CHECK(found.size() == 1);
    std::size_t last_block = 0;
    for (container::Found& thing : found) {
        FUZZ_CHECK((thing.what == container::What::fault) == !thing.fault.empty());
        FUZZ_CHECK((thing.what == container::What::fault) == thing.origin.empty());
        if (tape) {
            FUZZ_CHECK(thing.block >= last_block);
            last_block = thing.block;
        }
        if (thing.what == container::What::fault)
            continue;
        if (tape) {
            FUZZ_CHECK(thing.block > 0 && thing.what == container::What::screen);
            FUZZ_CHECK(thing.block <= blocks.size() && blocks[thing.block - 1].carries);
            // Its bytes as they stand in the file, unless CODE in parts made it.
            FUZZ_CHECK(thing.origin.starts_with("From blocks ") ||
                       std::search(file.begin(), file.end(), thing.memory.begin(), thing.memory.end()) != file.end());
            FUZZ_CHECK(thing.name.size() <= 10);
        } else {
            FUZZ_CHECK(thing.bank == 5 || thing.bank == 7);
        }
        if (thing.what == container::What::packed) {
            FUZZ_CHECK(kind == container::Kind::szx);
            FUZZ_CHECK(thing.packed_offset <= file.size() && thing.packed_size <= file.size() - thing.packed_offset);
            const std::size_t inflated = std::min(file.size(), container::page_size + 1);
            container::unpack(thing, control & 0x80 ? std::nullopt
                                                    : std::optional<std::span<const std::uint8_t>>(file.first(inflated)));
            FUZZ_CHECK(thing.what != container::What::packed);
            FUZZ_CHECK((thing.what == container::What::fault) == !thing.fault.empty());
            if (thing.what == container::What::screen)
                FUZZ_CHECK(inflated == container::page_size && std::equal(thing.memory.begin(), thing.memory.end(), file.begin()));
        }
    }
    return 0;
}
