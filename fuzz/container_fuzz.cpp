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
// screen is 6912 bytes that stand in the file as they are, a packed page
// lies inside it, and unpack leaves a screen or a fault, never a packed page.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "container/container.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t control = size > 0 ? data[size - 1] : 0;
    const std::span<const std::uint8_t> file(data, size > 0 ? size - 1 : 0);
    const auto kind = static_cast<container::Kind>(control % container::endings.size());
    const bool tape = kind == container::Kind::tap || kind == container::Kind::tzx;

    auto found = container::read(kind, file);
    FUZZ_CHECK(!found.empty());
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
            FUZZ_CHECK(std::search(file.begin(), file.end(), thing.memory.begin(), thing.memory.end()) != file.end());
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
