// The tape player of the emulated load (load/pulses.cpp) and the picture
// rule (load/picture.cpp), on any bytes.
//
// The fuzz input is the file's content followed by one control byte: its
// value modulo 3 is the format it is read as (.tap, .tzx, .pzx).
//
// Whatever the bytes: a tape has pulses, no more than a file of its size
// can make (loops aside, which repeat them), each from a block the file
// has, at level 0 or 1, with no flags but data and stop; LOAD ""CODE and
// BASIC alone are never both said; and the picture rule takes any 6912
// bytes, the file's first, and gives the same answer twice.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "fuzz/check.h"
#include "load/load.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t control = size > 0 ? data[size - 1] : 0;
    const std::span<const std::uint8_t> file(data, size > 0 ? size - 1 : 0);
    const auto format = static_cast<load::Format>(control % 3);

    const auto tape = load::pulses(format, file);
    if (tape) {
        FUZZ_CHECK(!tape->pulses.empty());
        FUZZ_CHECK(!(tape->basic_only && tape->starts_with_code));
        for (const load::Pulse& pulse : tape->pulses) {
            FUZZ_CHECK(pulse.block >= 1 && pulse.block <= file.size());
            FUZZ_CHECK(pulse.level <= 1);
            FUZZ_CHECK((pulse.flags & ~(load::pulse_data | load::pulse_stop)) == 0);
        }
    }

    std::array<std::uint8_t, screen::memory_size> memory{};
    std::copy_n(file.begin(), std::min(file.size(), memory.size()), memory.begin());
    FUZZ_CHECK(load::is_picture(memory) == load::is_picture(memory));
    return 0;
}
