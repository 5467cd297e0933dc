// The reader of tapes and snapshots (container/container.h), on any bytes.
//
// The fuzz input is the file's content followed by one control byte: its
// value modulo 5 is the kind the file is read as (0 .sna, 1 .z80, 2 .szx,
// 3 .tap, 4 .tzx).
//
// Whatever the bytes, the reader says something (a file with no screen
// gives a fault saying why), every fault has words, a snapshot gives one
// thing, a tape's things come in block order, a tape screen is 6912 bytes
// that stand in the file as they are, and a packed page lies inside it.
#include <algorithm>
#include <cstdint>
#include <span>

#include "container/container.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t control = size > 0 ? data[size - 1] : 0;
    const std::span<const std::uint8_t> file(data, size > 0 ? size - 1 : 0);
    const auto kind = static_cast<container::Kind>(control % 5);
    const bool tape = kind == container::Kind::tap || kind == container::Kind::tzx;

    const auto found = container::read(kind, file);
    FUZZ_CHECK(!found.empty());
    if (!tape)
        FUZZ_CHECK(found.size() == 1);
    std::size_t last_block = 0;
    for (const container::Found& thing : found) {
        FUZZ_CHECK(thing.screen == thing.fault.empty());
        if (tape) {
            FUZZ_CHECK(thing.block >= last_block);
            last_block = thing.block;
        }
        if (!thing.screen)
            continue;
        if (tape) {
            FUZZ_CHECK(thing.block > 0 && !thing.deflated);
            FUZZ_CHECK(std::search(file.begin(), file.end(), thing.memory.begin(), thing.memory.end()) != file.end());
            FUZZ_CHECK(thing.name.size() <= 10);
        } else {
            FUZZ_CHECK(thing.bank == 5 || thing.bank == 7);
        }
        if (thing.deflated) {
            FUZZ_CHECK(kind == container::Kind::szx);
            FUZZ_CHECK(thing.deflated_offset <= file.size() && thing.deflated_size <= file.size() - thing.deflated_offset);
        }
    }
    return 0;
}
