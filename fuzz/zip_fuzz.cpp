// The .zip reader (container/zip.h), on any bytes.
//
// The fuzz input is the archive itself. Whatever the bytes, the reader
// says why it read nothing or gives members, never both; a member it would
// read lies inside the file, overlaps no other one it would read, unpacks
// to at most 64 MiB and to no more than deflate can make of its bytes (a
// stored one to exactly its bytes), and all of them together to at most
// 1 GiB; a fault is one sentence about the member named. A stored member's
// bytes pass the check only when their CRC-32 is the one the directory
// gives. The walk refuses a member before its bytes only for its fault,
// never asks for them twice, and reads a tape or snapshot only by its
// name's kind.
#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "container/zip.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    const container::zip::Archive archive = container::zip::read(file);
    FUZZ_CHECK(archive.fault.empty() || archive.members.empty());
    std::vector<std::pair<std::size_t, std::size_t>> read;   // offset, end
    std::uint64_t total = 0;
    for (const container::zip::Member& member : archive.members) {
        FUZZ_CHECK(member.name.empty() || member.name.back() != '/');
        const container::zip::Look first = container::zip::look(member);
        FUZZ_CHECK(first.part != container::zip::Part::fault || first.fault == member.fault);
        FUZZ_CHECK(first.part != container::zip::Part::unpack || member.fault.empty());
        if (first.part == container::zip::Part::unpack && member.method == container::zip::Method::stored) {
            const container::zip::Look second = container::zip::look(member, file.subspan(member.offset, member.packed_size));
            FUZZ_CHECK(second.part != container::zip::Part::unpack && second.part != container::zip::Part::archive);
            FUZZ_CHECK(second.part != container::zip::Part::tape_or_snapshot || container::kind_of(member.name) == second.kind);
        }
        if (!member.fault.empty()) {
            FUZZ_CHECK(member.fault.starts_with(member.name + " in the archive ") && member.fault.back() == '.');
            continue;
        }
        FUZZ_CHECK(member.offset <= size && member.packed_size <= size - member.offset);
        FUZZ_CHECK(member.size <= container::zip::largest_member);
        if (member.method == container::zip::Method::stored)
            FUZZ_CHECK(member.size == member.packed_size);
        else
            FUZZ_CHECK(member.size <= std::uint64_t{container::zip::deflate_ratio} * member.packed_size);
        total += member.size;
        read.emplace_back(member.offset, member.offset + member.packed_size);
        if (member.method == container::zip::Method::stored) {
            const auto bytes = file.subspan(member.offset, member.packed_size);
            FUZZ_CHECK(container::zip::check(member, bytes).empty() == (container::zip::crc32(bytes) == member.crc));
        }
    }
    FUZZ_CHECK(total <= container::zip::largest_archive);
    std::sort(read.begin(), read.end());
    for (std::size_t i = 1; i < read.size(); ++i)
        FUZZ_CHECK(read[i].first >= read[i - 1].second);
    return 0;
}
