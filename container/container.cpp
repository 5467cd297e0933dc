// Reading tapes and snapshots for the screens they hold (container.h).
#include "container/container.h"

#include <algorithm>
#include <optional>
#include <string_view>

// g++ 12 at -O3 takes the joining of a literal and a string for an
// overlapping copy (a known false alarm of its -Wrestrict, fixed in 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace container {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Screen = std::array<std::uint8_t, screen::memory_size>;

std::size_t le16(Bytes b, std::size_t at) { return b[at] | std::size_t{b[at + 1]} << 8; }
std::size_t le24(Bytes b, std::size_t at) { return le16(b, at) | std::size_t{b[at + 2]} << 16; }
std::size_t le32(Bytes b, std::size_t at) { return le24(b, at) | std::size_t{b[at + 3]} << 24; }

// A count in decimal digits. (Not std::to_string, which is compiled into
// the C++ library with the C library's formatted printing and its files.)
std::string decimal(std::size_t value)
{
    std::string digits;
    do
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    while ((value /= 10) != 0);
    return digits;
}

// A count as the page writes one: 16,384.
std::string number(std::size_t value)
{
    const std::string digits = decimal(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string hex(std::size_t value)
{
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[value >> 4 & 15] + digits[value & 15];
}

Found fault(std::size_t block, const std::string& text)
{
    Found found;
    found.block = block;
    found.fault.assign(text.begin(), text.end());   // copied: g++ 11 at -O3 wrongly warns of an overflow in a move
    return found;
}

Found snapshot_screen(Bytes page, int bank)
{
    Found found;
    found.screen = true;
    found.bank = bank;
    std::copy_n(page.begin(), screen::memory_size, found.memory.begin());
    return found;
}

// ---- Tapes -----------------------------------------------------------

// A tape block's bytes: flag, data, checksum.
constexpr std::size_t screen_block_size = 1 + screen::memory_size + 1;   // 6914
constexpr std::size_t header_block_size = 19;
constexpr std::uint8_t data_flag = 255;
constexpr std::uint8_t header_flag = 0;

bool checksum_holds(Bytes block)
{
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : block)
        sum ^= byte;
    return sum == 0;
}

// The screens of a tape, block by block: the name of the header just
// before a screen is kept for it.
struct Tape {
    std::vector<Found> found;
    std::string name;   // of the last block, when it was a sound header
    bool any_screen_block = false;
};

void tape_block(Tape& tape, std::size_t number_of_block, Bytes block)
{
    std::string name;
    std::swap(name, tape.name);
    if (block.size() == header_block_size && block[0] == header_flag && checksum_holds(block)) {
        for (std::size_t i = 2; i < 12; ++i)
            tape.name += block[i] >= 0x20 && block[i] < 0x7F ? static_cast<char>(block[i]) : '?';
        tape.name.erase(tape.name.find_last_not_of(' ') + 1);
        return;
    }
    if (block.size() != screen_block_size || block[0] != data_flag)
        return;
    tape.any_screen_block = true;
    if (!checksum_holds(block)) {
        tape.found.push_back(fault(number_of_block,
            "Block " + number(number_of_block) + " has the length and flag of a screen, but its checksum is wrong: "
            "its bytes are damaged, so it is not converted."));
        return;
    }
    Found found;
    found.screen = true;
    found.block = number_of_block;
    found.name = std::move(name);
    std::copy_n(block.begin() + 1, screen::memory_size, found.memory.begin());
    tape.found.push_back(std::move(found));
}

std::vector<Found> tape_end(Tape& tape)
{
    if (!tape.any_screen_block && tape.found.empty())
        tape.found.push_back(fault(0, "The tape holds no block of 6,914 bytes with flag 255, "
                                      "the length and flag of a screen's block: it holds no screen."));
    return std::move(tape.found);
}

std::vector<Found> read_tap(Bytes file)
{
    Tape tape;
    std::size_t number_of_block = 0;
    for (std::size_t at = 0; at < file.size();) {
        ++number_of_block;
        if (file.size() - at < 2) {
            tape.found.push_back(fault(number_of_block, "The file ends inside the length of block " +
                                                             number(number_of_block) + ": the tape is cut short."));
            break;
        }
        const std::size_t length = le16(file, at);
        at += 2;
        if (length > file.size() - at) {
            tape.found.push_back(fault(number_of_block, "Block " + number(number_of_block) + " says it is " +
                number(length) + " bytes long, past the end of the file: the tape is cut short."));
            break;
        }
        tape_block(tape, number_of_block, file.subspan(at, length));
        at += length;
    }
    return tape_end(tape);
}

// A .tzx block's body length after its ID, from the bytes at its start,
// and where its .tap block lies in it; nullopt for a kind the format does
// not describe.
struct TzxBlock {
    std::size_t fixed;        // bytes before the length-counted part
    std::size_t length_at;    // where that length is, in the fixed part
    std::size_t length_size;  // 0: no counted part; 1-4 bytes
    std::size_t multiplier;   // the counted part is length * multiplier bytes
    bool data;                // the counted part is a .tap block
};
std::optional<TzxBlock> tzx_block(std::uint8_t id)
{
    switch (id) {
    case 0x10: return TzxBlock{4, 2, 2, 1, true};     // standard speed: pause, length, data
    case 0x11: return TzxBlock{18, 15, 3, 1, true};   // turbo speed: timings, pause, length, data
    case 0x12: return TzxBlock{4, 0, 0, 0, false};    // pure tone: pulse length, count
    case 0x13: return TzxBlock{1, 0, 1, 2, false};    // pulse sequence: count, 2-byte pulses
    case 0x14: return TzxBlock{10, 7, 3, 1, true};    // pure data: timings, pause, length, data
    case 0x15: return TzxBlock{8, 5, 3, 1, false};    // direct recording
    case 0x18: return TzxBlock{4, 0, 4, 1, false};    // CSW recording
    case 0x19: return TzxBlock{4, 0, 4, 1, false};    // generalized data
    case 0x20: return TzxBlock{2, 0, 0, 0, false};    // pause, or stop the tape
    case 0x21: return TzxBlock{1, 0, 1, 1, false};    // group start: name
    case 0x22: return TzxBlock{0, 0, 0, 0, false};    // group end
    case 0x23: return TzxBlock{2, 0, 0, 0, false};    // jump to block
    case 0x24: return TzxBlock{2, 0, 0, 0, false};    // loop start
    case 0x25: return TzxBlock{0, 0, 0, 0, false};    // loop end
    case 0x26: return TzxBlock{2, 0, 2, 2, false};    // call sequence: count, 2-byte offsets
    case 0x27: return TzxBlock{0, 0, 0, 0, false};    // return from sequence
    case 0x28: return TzxBlock{2, 0, 2, 1, false};    // select block
    case 0x2A: return TzxBlock{4, 0, 4, 1, false};    // stop the tape in 48K mode
    case 0x2B: return TzxBlock{4, 0, 4, 1, false};    // set signal level
    case 0x30: return TzxBlock{1, 0, 1, 1, false};    // text description
    case 0x31: return TzxBlock{2, 1, 1, 1, false};    // message: time, length, text
    case 0x32: return TzxBlock{2, 0, 2, 1, false};    // archive info
    case 0x33: return TzxBlock{1, 0, 1, 3, false};    // hardware type: count, 3-byte entries
    case 0x35: return TzxBlock{20, 16, 4, 1, false};  // custom info: 16-byte ID, length
    case 0x5A: return TzxBlock{9, 0, 0, 0, false};    // glue: another tape's header follows
    default: return std::nullopt;
    }
}

std::vector<Found> read_tzx(Bytes file)
{
    constexpr std::string_view signature = "ZXTape!\x1A";
    constexpr std::size_t header_size = 10;   // signature, major and minor version
    if (file.size() < header_size || !std::equal(signature.begin(), signature.end(), file.begin()))
        return {fault(0, "The file does not start with \"ZXTape!\", as a .tzx tape does.")};
    Tape tape;
    std::size_t number_of_block = 0;
    for (std::size_t at = header_size; at < file.size();) {
        ++number_of_block;
        const std::uint8_t id = file[at++];
        const std::optional<TzxBlock> kind = tzx_block(id);
        const std::string block_name = "Block " + number(number_of_block) + " (ID " + hex(id) + ")";
        if (!kind) {
            tape.found.push_back(fault(number_of_block, block_name + " is of a kind the .tzx format does not describe, "
                "so where the blocks after it start cannot be known: they are not read."));
            break;
        }
        if (kind->fixed > file.size() - at) {
            tape.found.push_back(fault(number_of_block, "The file ends inside block " + number(number_of_block) +
                                                             ": the tape is cut short."));
            break;
        }
        std::size_t counted = 0;
        for (std::size_t i = 0; i < kind->length_size; ++i)
            counted |= std::size_t{file[at + kind->length_at + i]} << (8 * i);
        counted *= kind->multiplier;
        if (counted > file.size() - at - kind->fixed) {
            tape.found.push_back(fault(number_of_block, block_name + " says it is " + number(counted) +
                " bytes long, past the end of the file: the tape is cut short."));
            break;
        }
        if (kind->data)
            tape_block(tape, number_of_block, file.subspan(at + kind->fixed, counted));
        else
            tape.name.clear();   // a header names only the block right after it
        at += kind->fixed + counted;
    }
    return tape_end(tape);
}

// ---- Snapshots -------------------------------------------------------

constexpr std::size_t bit_shadow_screen = 0x08;   // of port 0x7FFD: bank 7 on show

int bank_on_show(std::size_t port_7ffd) { return port_7ffd & bit_shadow_screen ? 7 : 5; }

std::vector<Found> read_sna(Bytes file)
{
    constexpr std::size_t header_size = 27;
    constexpr std::size_t size_48k = header_size + 3 * page_size;           // 49,179
    constexpr std::size_t extra_128k = 4;                                   // PC, port 0x7FFD, TR-DOS
    constexpr std::size_t size_128k = size_48k + extra_128k + 5 * page_size;   // 131,103
    constexpr std::size_t size_128k_doubled = size_128k + page_size;           // 147,487
    static_assert(size_48k == 49179 && size_128k == 131103 && size_128k_doubled == 147487);
    if (file.size() == size_48k)
        return {snapshot_screen(file.subspan(header_size), 5)};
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
                             decimal(static_cast<std::size_t>(paged)) + "): the snapshot is damaged.")};
    const int bank = bank_on_show(port);
    if (bank == 5)
        return {snapshot_screen(file.subspan(header_size), 5)};
    if (paged == 7)
        return {snapshot_screen(file.subspan(header_size + 2 * page_size), 7)};
    std::size_t at = size_48k + extra_128k;
    for (std::size_t other = 0; other < 7; ++other)
        if (other != 2 && other != 5 && other != paged)
            at += page_size;
    return {snapshot_screen(file.subspan(at), 7)};
}

// A .z80 memory block, packed or not, unpacked into `out`; false when it
// does not make exactly out.size() bytes. Version 1 data ends with the
// marker 00 ED ED 00.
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
        return {snapshot_screen(ram, 5)};
    }
    // Versions 2 and 3: an extended header (23 bytes in version 2, 54 or 55
    // in version 3) after its 2-byte length; at 34 the hardware mode, at 35
    // the saved port 0x7FFD value on 128K machines.
    if (file.size() < header_size + 2)
        return {fault(0, "The file ends inside the .z80 extended header: the snapshot is cut short.")};
    const std::size_t extended = le16(file, header_size);
    if (extended != 23 && extended != 54 && extended != 55)
        return {fault(0, "The .z80 extended header says it is " + number(extended) +
                             " bytes long, which no version of the format uses: the snapshot is damaged.")};
    if (file.size() < header_size + 2 + extended)
        return {fault(0, "The file ends inside the .z80 extended header: the snapshot is cut short.")};
    const std::size_t mode = file[34];
    // The modes of 48K and of 128K machines, as each version numbers them:
    // version 2: 0, 1 48K; 3, 4 128K. Version 3: 0, 1, 3 48K; 4, 5, 6 128K,
    // 7, 8 +3, 12 +2, 13 +2A.
    const bool version2 = extended == 23;
    const bool is_48k = mode == 0 || mode == 1 || (!version2 && mode == 3);
    const bool is_128k = version2 ? (mode == 3 || mode == 4)
                                  : (mode == 4 || mode == 5 || mode == 6 || mode == 7 || mode == 8 || mode == 12 ||
                                     mode == 13);
    if (!is_48k && !is_128k)
        return {fault(0, "This .z80 snapshot is of a machine (hardware mode " + decimal(static_cast<std::size_t>(mode)) +
                             ") whose memory this page does not read: it reads those of the 48K, 128K, +2, +2A "
                             "and +3.")};
    const int bank = is_128k ? bank_on_show(file[35]) : 5;
    const std::size_t wanted = is_128k ? static_cast<std::size_t>(bank) + 3 : 8;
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
            return {fault(0, "Memory page " + decimal(static_cast<std::size_t>(page)) +
                                 " runs past the end of the file: the snapshot is cut short.")};
        if (page == wanted) {
            std::array<std::uint8_t, page_size> ram{};
            const Bytes data = file.subspan(at, stored);
            if (length == 0xFFFF)
                std::copy_n(data.begin(), page_size, ram.begin());
            else if (!unpack_z80(data, ram, false))
                return {fault(0, std::string(not_inflated))};
            return {snapshot_screen(ram, bank)};
        }
        at += stored;
    }
    return {fault(0, "The snapshot holds no memory page " + decimal(static_cast<std::size_t>(wanted)) + ", RAM bank " +
                         decimal(static_cast<std::size_t>(bank)) + ", where the screen on show is.")};
}

std::vector<Found> read_szx(Bytes file)
{
    constexpr std::size_t header_size = 8;   // "ZXST", major and minor version, machine, flags
    if (file.size() < header_size || !std::equal(file.begin(), file.begin() + 4, "ZXST"))
        return {fault(0, "The file does not start with \"ZXST\", as a .szx snapshot does.")};
    // Machines: 0 16K, 1 48K, 15 48K (NTSC) keep the screen in page 5;
    // 2 128K, 3 +2, 4 +2A, 5 +3, 6 +3e page it by port 0x7FFD.
    const std::size_t machine = file[6];
    const bool is_48k = machine == 0 || machine == 1 || machine == 15;
    const bool is_128k = machine >= 2 && machine <= 6;
    if (!is_48k && !is_128k)
        return {fault(0, "This .szx snapshot is of a machine (number " + decimal(static_cast<std::size_t>(machine)) +
                             ") whose memory this page does not read: it reads those of the 16K, 48K, 128K, +2, "
                             "+2A, +3 and +3e.")};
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
    if (is_128k && !port)
        return {fault(0, "The snapshot has no SPCR chunk, which says which RAM bank is on show.")};
    const int bank = is_128k ? bank_on_show(*port) : 5;
    for (const auto& [page, body] : pages) {
        if (page != static_cast<std::size_t>(bank))
            continue;
        Found found;
        found.screen = true;
        found.bank = bank;
        if (le16(body, 0) & 1) {
            found.deflated = true;
            found.deflated_offset = static_cast<std::size_t>(body.data() - file.data()) + 3;
            found.deflated_size = body.size() - 3;
            return {std::move(found)};
        }
        if (body.size() - 3 != page_size)
            return {fault(0, "RAM page " + decimal(static_cast<std::size_t>(bank)) + " is " + number(body.size() - 3) +
                                 " bytes, not 16,384: the snapshot is damaged.")};
        return {snapshot_screen(body.subspan(3), bank)};
    }
    return {fault(0, "The snapshot holds no RAM page " + decimal(static_cast<std::size_t>(bank)) + ", where the screen on show is.")};
}

}  // namespace

std::vector<Found> read(Kind kind, std::span<const std::uint8_t> file)
{
    switch (kind) {
    case Kind::sna: return read_sna(file);
    case Kind::z80: return read_z80(file);
    case Kind::szx: return read_szx(file);
    case Kind::tap: return read_tap(file);
    case Kind::tzx: return read_tzx(file);
    }
    return {};
}

}  // namespace container
