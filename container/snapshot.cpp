// The snapshot reader: the screen on show in .sna, .z80 and .szx files
// (container.h says where each keeps it), and the unpacking rule of a
// zlib-packed .szx page.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "container/reading.h"

// g++ 12 at -O3 takes the joining of a literal and a string for an
// overlapping copy (a known false alarm of its -Wrestrict, fixed in 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace container {
namespace reading {
namespace {

// How a machine's memory is paged, as far as its screen goes: the 16K and
// 48K keep it at 16384 (bank 5); the machines paged as the 128K is show
// bank 5 or 7 by bit 3 of port 0x7FFD.
enum class Paging : std::uint8_t { none, k48, k128 };
constexpr std::size_t bit_shadow_screen = 0x08;   // of port 0x7FFD: bank 7 on show

int bank_on_show(std::size_t port_7ffd) { return port_7ffd & bit_shadow_screen ? 7 : 5; }

std::string origin_of(int bank)
{
    return "The screen on show in the snapshot: RAM bank " + decimal(static_cast<std::size_t>(bank)) + ".";
}

Found snapshot_screen(Bytes page, int bank, std::string_view machine)
{
    Found found;
    found.what = What::screen;
    found.bank = bank;
    found.machine = machine;
    found.origin = origin_of(bank);
    std::copy_n(page.begin(), screen::memory_size, found.memory.begin());
    return found;
}

// A machine of a snapshot's machine table: its number there, its name, its paging.
struct Machine {
    std::size_t number;
    const char* name;
    Paging paging;
};

// Said of a machine whose screen is not read.
Found not_paged(std::string_view format, const Machine* machine, std::string_view numbered, std::size_t number)
{
    const std::string which = std::string(numbered) + " " + decimal(number);
    if (machine == nullptr)
        return fault(0, "This " + std::string(format) + " snapshot is of " + which +
                            ", a machine the format does not name: where its screen is cannot be known.");
    // A machine the format names: the snapshot is whole, and holds no
    // screen that is read.
    Found none = fault(0, "This " + std::string(format) + " snapshot is of a " + machine->name + " (" + which +
                              "), whose memory is not laid out as the 48K's or the 128K's: its screen is not read.");
    none.no_screen = true;
    return none;
}

template <std::size_t n>
const Machine* machine_of(const Machine (&table)[n], std::size_t number)
{
    const auto machine = std::find_if(std::begin(table), std::end(table), [number](const Machine& m) { return m.number == number; });
    return machine == std::end(table) ? nullptr : machine;
}

// A .z80 memory block, packed or not, unpacked into `out`; false when it
// does not make exactly out.size() bytes. Version 1 data ends with the
// marker 00 ED ED 00. A run (ED ED count byte) may end the data.
bool unpack_z80(Bytes packed, std::span<std::uint8_t> out, bool end_marker)
{
    std::size_t made = 0;
    for (std::size_t at = 0; at < packed.size();) {
        if (end_marker && packed.size() - at >= 4 && packed[at] == 0 && packed[at + 1] == 0xED &&
            packed[at + 2] == 0xED && packed[at + 3] == 0)
            break;
        if (packed.size() - at >= 4 && packed[at] == 0xED && packed[at + 1] == 0xED) {
            const std::size_t count = packed[at + 2];
            if (count > out.size() - made)
                return false;
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(made), count, packed[at + 3]);
            made += count;
            at += 4;
            continue;
        }
        if (made == out.size())
            return false;
        out[made++] = packed[at++];
    }
    return made == out.size();
}

// The .z80 hardware modes (byte 34), as the format's table names them.
// Modes 3 to 6 mean other machines in version 2 than in version 3; modes
// from 7 on mean the same in both. Bit 7 of byte 37 makes a 48K a 16K, a
// 128K a +2 and a +3 a +2A: the same paging each, so it changes nothing here.
constexpr Machine z80_version2[] = {
    {3, "128K", Paging::k128},
    {4, "128K with an Interface 1", Paging::k128},
};
constexpr Machine z80_version3[] = {
    {3, "48K with an M.G.T. interface", Paging::k48},
    {4, "128K", Paging::k128},
    {5, "128K with an Interface 1", Paging::k128},
    {6, "128K with an M.G.T. interface", Paging::k128},
};
constexpr Machine z80_both[] = {
    {0, "48K", Paging::k48},
    {1, "48K with an Interface 1", Paging::k48},
    {2, "SamRam", Paging::none},
    {7, "+3", Paging::k128},
    {8, "+3", Paging::k128},   // written by some emulators for a +3
    {9, "Pentagon", Paging::k128},
    {10, "Scorpion", Paging::k128},
    {11, "Didaktik Kompakt", Paging::none},
    {12, "+2", Paging::k128},
    {13, "+2A", Paging::k128},
    {14, "TC2048", Paging::none},
    {15, "TC2068", Paging::none},
    {128, "TS2068", Paging::none},
};

// .szx machine ids (byte 6 of the header), as the format numbers them.
constexpr Machine szx_machines[] = {
    {0, "16K", Paging::k48},
    {1, "48K", Paging::k48},
    {2, "128K", Paging::k128},
    {3, "+2", Paging::k128},
    {4, "+2A", Paging::k128},
    {5, "+3", Paging::k128},
    {6, "+3e", Paging::k128},
    {7, "Pentagon 128", Paging::k128},
    {8, "TC2048", Paging::none},
    {9, "TC2068", Paging::none},
    {10, "Scorpion", Paging::k128},
    {11, "SE", Paging::none},
    {12, "TS2068", Paging::none},
    {13, "Pentagon 512", Paging::none},
    {14, "Pentagon 1024", Paging::none},
    {15, "48K (NTSC)", Paging::k48},
    {16, "128Ke", Paging::none},
};

// The Adler-32 of `bytes`, as a zlib stream ends with it.
std::uint32_t adler32(Bytes bytes)
{
    constexpr std::uint32_t modulus = 65521;
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : bytes) {
        a = (a + byte) % modulus;
        b = (b + a) % modulus;
    }
    return b << 16 | a;
}

}  // namespace

std::vector<Found> read_sna(Bytes file)
{
    constexpr std::size_t header_size = 27;
    constexpr std::size_t size_48k = header_size + 3 * page_size;           // 49,179
    constexpr std::size_t extra_128k = 4;                                   // PC, port 0x7FFD, TR-DOS
    constexpr std::size_t size_128k = size_48k + extra_128k + 5 * page_size;   // 131,103
    constexpr std::size_t size_128k_doubled = size_128k + page_size;           // 147,487
    static_assert(size_48k == 49179 && size_128k == 131103 && size_128k_doubled == 147487);
    if (file.size() == size_48k)
        return {snapshot_screen(file.subspan(header_size), 5, "48K")};
    if (file.size() != size_128k && file.size() != size_128k_doubled)
        return {fault(0, "A .sna snapshot is 49,179 bytes (48K) or 131,103 or 147,487 bytes (128K); this file is " +
                             number(file.size()) + " bytes, so it is no .sna snapshot, or a damaged one.")};
    // After the header: bank 5, bank 2, the bank paged in at 0xC000, the
    // extra bytes, then the other banks in increasing order (all but 2, 5
    // and the paged one: the paged bank is saved twice when it is 2 or 5).
    const std::size_t port = file[size_48k + 2];
    const std::size_t paged = port & 7;
    const bool doubled = paged == 2 || paged == 5;
    if (doubled != (file.size() == size_128k_doubled))
        return {fault(0, "This 128K .sna snapshot's length does not fit the RAM bank it says is paged in (bank " +
                             decimal(paged) + "): the snapshot is damaged.")};
    const int bank = bank_on_show(port);
    if (bank == 5)
        return {snapshot_screen(file.subspan(header_size), 5, "128K")};
    if (paged == 7)
        return {snapshot_screen(file.subspan(header_size + 2 * page_size), 7, "128K")};
    std::size_t at = size_48k + extra_128k;
    for (std::size_t other = 0; other < 7; ++other)
        if (other != 2 && other != 5 && other != paged)
            at += page_size;
    return {snapshot_screen(file.subspan(at), 7, "128K")};
}

std::vector<Found> read_z80(Bytes file)
{
    constexpr std::size_t header_size = 30;
    if (file.size() < header_size)
        return {fault(0, "The file ends inside the 30-byte .z80 header: it is no .z80 snapshot, or a cut one.")};
    const std::size_t pc = le16(file, 6);
    if (pc != 0) {
        // Version 1: 48K of RAM from 16384, packed when bit 5 of byte 12 is
        // set (a byte 12 of 255 counts as 1).
        const bool packed = file[12] != 255 && (file[12] & 0x20) != 0;
        std::array<std::uint8_t, 3 * page_size> ram{};
        const Bytes data = file.subspan(header_size);
        if (packed ? !unpack_z80(data, ram, true) : data.size() != ram.size())
            return {fault(0, "The memory of this version 1 .z80 snapshot is not the 49,152 bytes of a 48K machine: "
                             "the snapshot is damaged.")};
        if (!packed)
            std::copy_n(data.begin(), ram.size(), ram.begin());
        return {snapshot_screen(ram, 5, "48K")};
    }
    // Versions 2 and 3: an extended header (23 bytes in version 2, 54 or 55
    // in version 3) after its 2-byte length; at 34 the hardware mode, at 35
    // the saved port 0x7FFD value on the machines paged as the 128K.
    if (file.size() < header_size + 2)
        return {fault(0, "The file ends inside the .z80 extended header: the snapshot is cut short.")};
    const std::size_t extended = le16(file, header_size);
    if (extended != 23 && extended != 54 && extended != 55)
        return {fault(0, "The .z80 extended header says it is " + number(extended) +
                             " bytes long, which no version of the format uses: the snapshot is damaged.")};
    if (file.size() < header_size + 2 + extended)
        return {fault(0, "The file ends inside the .z80 extended header: the snapshot is cut short.")};
    const std::size_t mode = file[34];
    const Machine* machine = extended == 23 ? machine_of(z80_version2, mode) : machine_of(z80_version3, mode);
    if (machine == nullptr)
        machine = machine_of(z80_both, mode);
    if (machine == nullptr || machine->paging == Paging::none)
        return {not_paged(".z80", machine, "hardware mode", mode)};
    const bool paged_128k = machine->paging == Paging::k128;
    const int bank = paged_128k ? bank_on_show(file[35]) : 5;
    const std::size_t wanted = paged_128k ? static_cast<std::size_t>(bank) + 3 : 8;
    // The pages: a 2-byte length (0xFFFF: 16,384 bytes not packed), the page
    // number, the bytes.
    for (std::size_t at = header_size + 2 + extended; at < file.size();) {
        if (file.size() - at < 3)
            return {fault(0, "The file ends inside a memory page's header: the snapshot is cut short.")};
        const std::size_t length = le16(file, at);
        const std::size_t page = file[at + 2];
        at += 3;
        const std::size_t stored = length == 0xFFFF ? page_size : length;
        if (stored > file.size() - at)
            return {fault(0, "Memory page " + decimal(page) + " runs past the end of the file: the snapshot is cut short.")};
        if (page == wanted) {
            std::array<std::uint8_t, page_size> ram{};
            const Bytes data = file.subspan(at, stored);
            if (length == 0xFFFF)
                std::copy_n(data.begin(), page_size, ram.begin());
            else if (!unpack_z80(data, ram, false))
                return {fault(0, "Memory page " + decimal(page) + ", RAM bank " + decimal(static_cast<std::size_t>(bank)) +
                                     ", where the screen on show is, does not unpack to 16,384 bytes: the snapshot is damaged.")};
            return {snapshot_screen(ram, bank, machine->name)};
        }
        at += stored;
    }
    return {fault(0, "The snapshot holds no memory page " + decimal(wanted) + ", RAM bank " +
                         decimal(static_cast<std::size_t>(bank)) + ", where the screen on show is.")};
}

std::vector<Found> read_szx(Bytes file)
{
    constexpr std::size_t header_size = 8;   // "ZXST", major and minor version, machine, flags
    if (file.size() < header_size || !std::equal(file.begin(), file.begin() + 4, "ZXST"))
        return {fault(0, "The file does not start with \"ZXST\", as a .szx snapshot does.")};
    const std::size_t machine_id = file[6];
    const Machine* machine = machine_of(szx_machines, machine_id);
    if (machine == nullptr || machine->paging == Paging::none)
        return {not_paged(".szx", machine, "machine", machine_id)};
    const bool paged_128k = machine->paging == Paging::k128;
    std::optional<std::size_t> port;
    std::vector<std::pair<std::size_t, Bytes>> pages;   // page number, chunk body
    for (std::size_t at = header_size; at < file.size();) {
        if (file.size() - at < 8)
            return {fault(0, "The file ends inside a chunk's header: the snapshot is cut short.")};
        const std::string id(file.begin() + static_cast<std::ptrdiff_t>(at),
                             file.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::size_t length = le32(file, at + 4);
        at += 8;
        if (length > file.size() - at)
            return {fault(0, "A chunk of the snapshot runs past the end of the file: it is cut short.")};
        const Bytes body = file.subspan(at, length);
        if (id == "SPCR" && length >= 2)   // border, port 0x7FFD, ...
            port = body[1];
        if (id == "RAMP" && length >= 3)   // flags (2 bytes: bit 0 packed), page, bytes
            pages.emplace_back(body[2], body);
        at += length;
    }
    if (paged_128k && !port)
        return {fault(0, "The snapshot has no SPCR chunk, which says which RAM bank is on show.")};
    const int bank = paged_128k ? bank_on_show(*port) : 5;
    for (const auto& [page, body] : pages) {
        if (page != static_cast<std::size_t>(bank))
            continue;
        const Bytes bytes = body.subspan(3);
        if (le16(body, 0) & 1) {
            Found found;
            found.what = What::packed;
            found.bank = bank;
            found.machine = machine->name;
            found.origin = origin_of(bank);
            found.packed_offset = static_cast<std::size_t>(bytes.data() - file.data());
            found.packed_size = bytes.size();
            // A zlib stream ends with the Adler-32 of what it holds, most
            // significant byte first.
            for (std::size_t i = bytes.size() >= 4 ? bytes.size() - 4 : bytes.size(); i < bytes.size(); ++i)
                found.packed_check = found.packed_check << 8 | bytes[i];
            return {std::move(found)};
        }
        if (bytes.size() != page_size)
            return {fault(0, "RAM page " + decimal(page) + " is " + number(bytes.size()) +
                                 " bytes, not 16,384: the snapshot is damaged.")};
        return {snapshot_screen(bytes, bank, machine->name)};
    }
    return {fault(0, "The snapshot holds no RAM page " + decimal(static_cast<std::size_t>(bank)) +
                         ", where the screen on show is.")};
}

}  // namespace reading

void unpack(Found& found, std::optional<std::span<const std::uint8_t>> inflated)
{
    if (found.what != What::packed)
        return;
    const std::string bank = reading::decimal(static_cast<std::size_t>(found.bank));
    if (!inflated || inflated->size() != page_size) {
        found.what = What::fault;
        found.origin.clear();
        found.fault = "RAM page " + bank + ", where the screen on show is, does not unpack to 16,384 bytes: "
                      "the snapshot is damaged.";
        return;
    }
    if (reading::adler32(*inflated) != found.packed_check) {
        found.what = What::fault;
        found.origin.clear();
        found.fault = "RAM page " + bank + ", where the screen on show is, unpacks to bytes that fail the "
                      "stream's Adler-32 check: the snapshot is damaged.";
        return;
    }
    found.what = What::screen;
    std::copy_n(inflated->begin(), screen::memory_size, found.memory.begin());
}

}  // namespace container
