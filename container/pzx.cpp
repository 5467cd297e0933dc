// The .pzx tape reader (container.h says where a tape keeps its screens).
//
// A .pzx file is a row of blocks, each a 4-letter tag (its first letter
// first), a 4-byte length of the body (little endian, as every number of
// the format) and the body. The first block is the header:
//
//      PZXT    major version (1), minor version, then text about the tape
//      PULS    pulses: 2-byte counts and durations (the pilot tone, syncs)
//      DATA    4-byte bit count (bit 31: the first pulse's level), 2-byte
//              tail pulse, 1-byte p0 and p1, p0 and p1 2-byte durations
//              (the pulses of a 0 bit and of a 1 bit), then the bits, the
//              first in the top bit of the first byte
//      PAUS    a pause: 4-byte duration
//      BRWS    a browse point: text
//      STOP    stop the tape: 2-byte flags (1: only in 48K mode)
//
// A DATA block of whole bytes carries what a .tap block holds: flag, data,
// checksum, whatever its pulses. PULS, PAUS and BRWS only make the data's
// sound (or mark a place), so a header names the data block across them;
// any other block, of a kind this reader knows or not, is passed over by
// its length.
#include <algorithm>
#include <string_view>

#include "container/reading.h"

// g++ 12 at -O3 takes the joining of a literal and a string for an
// overlapping copy (a known false alarm of its -Wrestrict, fixed in 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace container::reading {
namespace {

constexpr std::size_t block_head_size = 8;   // tag, length
constexpr std::string_view header_tag = "PZXT";

// The DATA block's fixed part: bit count, tail, p0, p1.
constexpr std::size_t data_fixed = 8, data_p0_at = 6, data_p1_at = 7;
constexpr std::size_t bit_count_mask = 0x7FFFFFFF;   // bit 31 is the first pulse's level

// The kinds that only make the data's sound, or mark a place: pulses (the
// pilot tone and syncs among them), a pause, a browse point.
constexpr std::string_view only_sound[] = {"PULS", "PAUS", "BRWS"};

}  // namespace

std::vector<Found> read_pzx(Bytes file, std::vector<Block>* blocks)
{
    if (file.size() < block_head_size || !std::equal(header_tag.begin(), header_tag.end(), file.begin()))
        return {fault(0, "The file does not start with \"PZXT\", as a .pzx tape does.")};
    Tape tape;
    tape.blocks = blocks;
    std::size_t number_of_block = 0;
    for (std::size_t at = 0; at < file.size();) {
        ++number_of_block;
        if (file.size() - at < block_head_size) {
            tape.found.push_back(fault(number_of_block, "The file ends inside the tag and length of block " +
                                                             number(number_of_block) + ": the tape is cut short."));
            break;
        }
        const std::string_view tag(reinterpret_cast<const char*>(file.data() + at), 4);
        const std::size_t length = le32(file, at + 4);
        at += block_head_size;
        if (length > file.size() - at) {
            tape.found.push_back(fault(number_of_block, "Block " + number(number_of_block) + " says it is " +
                number(length) + " bytes long, past the end of the file: the tape is cut short."));
            break;
        }
        const Bytes body = file.subspan(at, length);
        at += length;
        const Block block = listed(number_of_block, tag);   // a lister shows the tag
        if (tag == "DATA") {
            const std::size_t bits = body.size() >= data_fixed ? le32(body, 0) & bit_count_mask : 0;
            const std::size_t pulses = body.size() >= data_fixed ? 2 * (std::size_t{body[data_p0_at]} + body[data_p1_at]) : 0;
            if (body.size() < data_fixed || pulses > body.size() - data_fixed ||
                (bits + 7) / 8 > body.size() - data_fixed - pulses) {
                tape.found.push_back(fault(number_of_block, "Block " + number(number_of_block) +
                    " (DATA) says it holds more pulses or bits than its length leaves room for: it is damaged, so "
                    "it is not read."));
                tape_other(tape, block, false);
                continue;
            }
            if (bits % 8 == 0) {   // whole bytes: a .tap block
                tape_block(tape, block, body.subspan(data_fixed + pulses, bits / 8));
                continue;
            }
        }
        tape_other(tape, block, std::find(std::begin(only_sound), std::end(only_sound), tag) != std::end(only_sound));
    }
    return tape_end(tape);
}

}  // namespace container::reading
