// The tape reader: the screens of .tap and .tzx files, block by block
// (container.h says where a tape keeps them).
#include <algorithm>
#include <cstring>
#include <optional>
#include <iterator>
#include <string_view>
#include <utility>

#include "container/reading.h"

// g++ 12 at -O3 takes the joining of a literal and a string for an
// overlapping copy (a known false alarm of its -Wrestrict, fixed in 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace container::reading {
namespace {

// A tape block's bytes: flag, data, checksum.
constexpr std::size_t screen_block_size = 1 + screen::memory_size + 1;   // 6914
constexpr std::uint8_t data_flag = 255;

// A header block: flag 0, then the type, the 10-character name, the length
// of the data block's data, two parameters (the first, for CODE, the
// address the data is loaded at), and the checksum.
constexpr std::size_t header_block_size = 19;
constexpr std::uint8_t header_flag = 0;
constexpr std::size_t header_type_at = 1, header_name_at = 2, header_name_size = 10, header_length_at = 12,
                      header_start_at = 14;
constexpr std::uint8_t code_type = 3;

constexpr std::size_t screen_address = 16384;
constexpr std::size_t screen_end = screen_address + screen::memory_size;   // 23296, just past the attributes
constexpr std::size_t memory_end = 65536;

// The exclusive or of every byte is 0. Taken 8 bytes at a time: the
// exclusive or of the words, folded, is that of their bytes, in either
// byte order.
bool checksum_holds(Bytes block)
{
    std::uint64_t words = 0;
    std::size_t at = 0;
    for (; block.size() - at >= 8; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, block.data() + at, 8);
        words ^= word;
    }
    for (int shift = 32; shift >= 8; shift /= 2)
        words ^= words >> shift;
    std::uint8_t sum = static_cast<std::uint8_t>(words);
    for (; at < block.size(); ++at)
        sum ^= block[at];
    return sum == 0;
}

TapeHeader header_of(Bytes block)
{
    TapeHeader header;
    header.type = block[header_type_at];
    for (std::size_t i = header_name_at; i < header_name_at + header_name_size; ++i)
        header.name += block[i] >= 0x20 && block[i] < 0x7F ? static_cast<char>(block[i]) : '?';
    header.name.erase(header.name.find_last_not_of(' ') + 1);
    header.length = le16(block, header_length_at);
    header.start = le16(block, header_start_at);
    header.parameter = le16(block, header_start_at + 2);
    return header;
}

// Where CODE of this header lies against the screen's bytes.
enum class Cover : std::uint8_t { none, whole, part };
Cover cover_of(const TapeHeader& header)
{
    const std::size_t end = header.start + header.length;
    if (header.type != code_type || end > memory_end || header.start >= screen_end || end <= screen_address)
        return Cover::none;
    return header.start <= screen_address && end >= screen_end ? Cover::whole : Cover::part;
}

Found tape_screen(std::size_t number_of_block, std::string name, Bytes data, std::string origin)
{
    Found found;
    found.what = What::screen;
    found.block = number_of_block;
    found.name = std::move(name);
    found.origin = std::move(origin);
    std::copy_n(data.begin(), screen::memory_size, found.memory.begin());
    return found;
}

// A part of the screen loaded: its bytes put in their place, and the
// screen found when it is the last.
void tape_part(Tape& tape, std::size_t number_of_block, const TapeHeader& header, Bytes data)
{
    const std::size_t from = std::max(header.start, screen_address), to = std::min(header.start + header.length, screen_end);
    for (std::size_t address = from; address < to; ++address) {
        tape.parts[address - screen_address] = data[address - header.start];
        tape.filled.set(address - screen_address);
    }
    if (tape.part_count++ == 0)
        tape.first_part = number_of_block;
    if (!tape.filled.all())
        return;
    tape.found.push_back(tape_screen(number_of_block, header.name, tape.parts,
        "From blocks " + number(tape.first_part) + " to " + number(number_of_block) + ": " + number(tape.part_count) +
        " blocks of CODE whose headers say they fill the screen's 6,912 bytes at 16384 between them, the last \"" +
        header.name + "\"."));
    tape.filled.reset();
    tape.part_count = 0;
}

}  // namespace

void tape_block(Tape& tape, Block listed, Bytes block)
{
    const std::size_t number_of_block = listed.number;
    if (tape.blocks != nullptr) {
        listed.carries = true;
        listed.length = block.size();
        listed.flag = block.empty() ? 0 : block[0];
        listed.checksum_holds = !block.empty() && checksum_holds(block);
        if (block.size() == header_block_size && block[0] == header_flag)
            listed.header = header_of(block);
        tape.blocks->push_back(std::move(listed));
    }
    const std::optional<TapeHeader> header = std::exchange(tape.header, std::nullopt);
    if (block.size() == header_block_size && block[0] == header_flag && checksum_holds(block)) {
        tape.header = header_of(block);
        return;
    }
    if (block.empty() || block[0] != data_flag)
        return;
    const bool screen_sized = block.size() == screen_block_size;
    const Cover cover = header && block.size() == header->length + 2 ? cover_of(*header) : Cover::none;
    if (!screen_sized && cover == Cover::none)
        return;
    const std::string block_words = "Block " + number(number_of_block);
    if (!checksum_holds(block)) {
        tape.found.push_back(fault(number_of_block,
            block_words + (screen_sized            ? " has the length and flag of a screen"
                           : cover == Cover::whole ? " holds CODE that its header says fills 16384 to 23295, the screen's bytes"
                                                   : " holds CODE that its header says fills a part of 16384 to 23295, the "
                                                     "screen's bytes") +
            ", but its checksum is wrong: its bytes are damaged, so it is not converted."));
        return;
    }
    const Bytes data = block.subspan(1, block.size() - 2);
    if (!screen_sized && cover == Cover::part) {
        tape_part(tape, number_of_block, *header, data);
        return;
    }
    std::string from = "From block " + number(number_of_block);
    std::size_t offset = 0;
    if (!header)
        from += ", which no header names.";
    else if (screen_sized)
        from += ", \"" + header->name + "\".";
    else if ((offset = screen_address - header->start) == 0)
        from += ", \"" + header->name + "\": the first 6,912 of the " + number(header->length) +
                " bytes of CODE its header says are loaded at 16384, the screen's address.";
    else
        from += ", \"" + header->name + "\": bytes " + number(offset + 1) + " to " + number(offset + screen::memory_size) +
                " of the " + number(header->length) + " bytes of CODE its header says are loaded at " + decimal(header->start) +
                ", the screen's 6,912 from 16384.";
    tape.found.push_back(tape_screen(number_of_block, header ? header->name : std::string(),
                                     data.subspan(offset), std::move(from)));
}

void tape_other(Tape& tape, Block listed, bool only_sound)
{
    if (tape.blocks != nullptr)
        tape.blocks->push_back(std::move(listed));
    if (!only_sound)
        tape.header.reset();   // a header names only the data block after it
}

std::vector<Found> tape_end(Tape& tape)
{
    if (!tape.found.empty())
        return std::move(tape.found);
    Found none = fault(0, tape.filled.any()
        ? "Blocks of CODE fill only " + number(tape.filled.count()) + " of the screen's 6,912 bytes at 16384, as their "
          "headers say: the tape holds no screen."
        : "The tape holds no block of 6,914 bytes with flag 255, the length and flag of a screen's block, nor CODE "
          "whose headers say it fills 16384 to 23295, the screen's 6,912 bytes: it holds no screen.");
    none.no_screen = true;
    tape.found.push_back(std::move(none));
    return std::move(tape.found);
}

namespace {

// A .tzx block's body after its ID: a fixed part, then a part whose length
// is a number in the fixed part times a multiplier. Every kind that TZX
// 1.20 describes, the deprecated ones among them; a kind not here has no
// rule for its length, so nothing after it can be read. What a block
// carries: a .tap block, only the data's sound (or a mark around it, which
// makes none), or anything else.
enum class Carries : std::uint8_t { data, sound, other };
struct TzxKind {
    std::uint8_t id;
    std::size_t fixed;        // bytes before the counted part
    std::size_t length_at;    // where the count is, in the fixed part
    std::size_t length_size;  // its bytes, 1 to 4; 0: no counted part
    std::size_t multiplier;   // the counted part is count * multiplier bytes
    Carries carries;          // data: the counted part is a .tap block
    std::string_view name;    // as the format's description names the kind
};
using enum Carries;
constexpr TzxKind tzx_kinds[] = {
    {0x10, 4, 2, 2, 1, data, "standard speed data"},      // pause, length, data
    {0x11, 18, 15, 3, 1, data, "turbo speed data"},       // timings, pause, length, data
    {0x12, 4, 0, 0, 0, sound, "pure tone"},               // pulse length, count
    {0x13, 1, 0, 1, 2, sound, "pulse sequence"},          // count, 2-byte pulses
    {0x14, 10, 7, 3, 1, data, "pure data"},               // timings, pause, length, data
    {0x15, 8, 5, 3, 1, other, "direct recording"},        // timings, pause, bits, length, samples
    {0x16, 4, 0, 4, 1, other, "C64 ROM type data"},       // deprecated: length of what follows
    {0x17, 4, 0, 4, 1, other, "C64 turbo tape data"},     // deprecated: length of what follows
    {0x18, 4, 0, 4, 1, other, "CSW recording"},           // length of what follows
    {0x19, 4, 0, 4, 1, other, "generalized data"},        // length of what follows
    {0x20, 2, 0, 0, 0, sound, "pause"},                   // its length (0: stop the tape)
    {0x21, 1, 0, 1, 1, sound, "group start"},             // name
    {0x22, 0, 0, 0, 0, sound, "group end"},
    {0x23, 2, 0, 0, 0, other, "jump to block"},
    {0x24, 2, 0, 0, 0, other, "loop start"},
    {0x25, 0, 0, 0, 0, other, "loop end"},
    {0x26, 2, 0, 2, 2, other, "call sequence"},           // count, 2-byte offsets
    {0x27, 0, 0, 0, 0, other, "return from sequence"},
    {0x28, 2, 0, 2, 1, other, "select block"},            // length of what follows
    {0x2A, 4, 0, 4, 1, other, "stop the tape if in 48K mode"},   // length (0)
    {0x2B, 4, 0, 4, 1, other, "set signal level"},        // length (1), level
    {0x30, 1, 0, 1, 1, other, "text description"},
    {0x31, 2, 1, 1, 1, other, "message"},                 // time, length, text
    {0x32, 2, 0, 2, 1, other, "archive info"},            // length of what follows
    {0x33, 1, 0, 1, 3, other, "hardware type"},           // count, 3-byte entries
    {0x34, 8, 0, 0, 0, other, "emulation info"},          // deprecated: flags, refresh delay, interrupt rate, 3 reserved
    {0x35, 20, 16, 4, 1, other, "custom info"},           // 16-byte ID, length
    {0x40, 4, 1, 3, 1, other, "snapshot"},                // deprecated: type, 3-byte length, snapshot
    {0x5A, 9, 0, 0, 0, other, "glue"},                    // another tape's header follows
};

const TzxKind* tzx_kind(std::uint8_t id)
{
    const auto kind = std::find_if(std::begin(tzx_kinds), std::end(tzx_kinds), [id](const TzxKind& k) { return k.id == id; });
    return kind == std::end(tzx_kinds) ? nullptr : kind;
}

}  // namespace

std::vector<Found> read_tap(Bytes file, std::vector<Block>* blocks)
{
    Tape tape;
    tape.blocks = blocks;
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
        tape_block(tape, listed(number_of_block, {}), file.subspan(at, length));
        at += length;
    }
    return tape_end(tape);
}

std::vector<Found> read_tzx(Bytes file, std::vector<Block>* blocks)
{
    constexpr std::string_view signature = "ZXTape!\x1A";
    constexpr std::size_t header_size = 10;   // signature, major and minor version
    if (file.size() < header_size || !std::equal(signature.begin(), signature.end(), file.begin()))
        return {fault(0, "The file does not start with \"ZXTape!\", as a .tzx tape does.")};
    Tape tape;
    tape.blocks = blocks;
    std::size_t number_of_block = 0;
    for (std::size_t at = header_size; at < file.size();) {
        ++number_of_block;
        const std::uint8_t id = file[at++];
        const TzxKind* kind = tzx_kind(id);
        const std::string block_words = "Block " + number(number_of_block) + " (ID " + hex(id) + ")";
        if (kind == nullptr) {
            tape.found.push_back(fault(number_of_block, block_words + " is of a kind the .tzx format does not describe "
                "(up to its version 1.20), so where the blocks after it start cannot be known: they are not read."));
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
            tape.found.push_back(fault(number_of_block, block_words + " says it is " + number(counted) +
                " bytes long, past the end of the file: the tape is cut short."));
            break;
        }
        const Block block = listed(number_of_block, kind->name, id);
        if (kind->carries == data)
            tape_block(tape, block, file.subspan(at + kind->fixed, counted));
        else
            tape_other(tape, block, kind->carries == sound);
        at += kind->fixed + counted;
    }
    return tape_end(tape);
}

}  // namespace container::reading
