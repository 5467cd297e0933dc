#include "png/deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace png {

namespace {

// ---- The checksums ------------------------------------------------------------

// CRC-32 eight bytes at a time: table k gives the CRC of a byte followed by
// k zero bytes, so that eight lookups, one a byte, advance it by eight.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables crc_tables = [] {
    constexpr std::uint32_t polynomial = 0xEDB88320;   // x^32 + x^26 + ... + 1, reflected
    CrcTables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ polynomial : crc >> 1;
        tables[0][byte] = crc;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t byte = 0; byte < 256; ++byte)
            tables[k][byte] = (tables[k - 1][byte] >> 8) ^ tables[0][tables[k - 1][byte] & 0xFF];
    return tables;
}();

// Four bytes as a number, the first the lowest, on any machine.
std::uint32_t little_endian(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The Adler-32's modulus, the largest prime under 65,536, and the most bytes
// whose sums cannot overflow 32 bits before it is taken (255 n (n + 1) / 2
// < 2^32).
constexpr std::uint32_t adler_modulus = 65521;
constexpr std::size_t adler_stretch = 5552;

// ---- The deflate format (RFC 1951) ---------------------------------------------

// A code to write: its bits, the first to go out lowest, and how many.
struct Code {
    std::uint32_t bits;
    std::uint32_t length;
};

// The fixed Huffman code of the literal/length alphabet (section 3.2.6): the
// code length of each range of symbols; the codes themselves are the
// canonical ones these lengths give (section 3.2.2).
struct Lengths {
    std::uint32_t first, last, length;
};
constexpr std::array<Lengths, 4> fixed_lengths{{
    {0, 143, 8},     // literal bytes 0 to 143
    {144, 255, 9},   // literal bytes 144 to 255
    {256, 279, 7},   // end of block (256), match lengths' codes 257 to 279
    {280, 287, 8},   // match lengths' codes 280 to 285 (286 and 287 unused)
}};
constexpr std::uint32_t end_of_block = 256;
constexpr std::uint32_t distance_code_length = 5;   // the fixed distance codes: 5 bits each, the code its number

// The match lengths' codes (section 3.2.5): code 257 + i is for lengths
// from base to base + 2^extra - 1, the extra bits giving the difference.
struct Range {
    std::uint32_t base, extra;
};
constexpr std::array<Range, 29> length_ranges{{
    {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},    // 257-264
    {11, 1},  {13, 1},  {15, 1},  {17, 1},                                          // 265-268
    {19, 2},  {23, 2},  {27, 2},  {31, 2},                                          // 269-272
    {35, 3},  {43, 3},  {51, 3},  {59, 3},                                          // 273-276
    {67, 4},  {83, 4},  {99, 4},  {115, 4},                                         // 277-280
    {131, 5}, {163, 5}, {195, 5}, {227, 5},                                         // 281-284
    {258, 0},                                                                       // 285
}};
// The distances' codes: code i is for distances from base to base +
// 2^extra - 1.
constexpr std::array<Range, 30> distance_ranges{{
    {1, 0},     {2, 0},     {3, 0},     {4, 0},                              // 0-3
    {5, 1},     {7, 1},     {9, 2},     {13, 2},     {17, 3},    {25, 3},    // 4-9
    {33, 4},    {49, 4},    {65, 5},    {97, 5},     {129, 6},   {193, 6},   // 10-15
    {257, 7},   {385, 7},   {513, 8},   {769, 8},    {1025, 9},  {1537, 9},  // 16-21
    {2049, 10}, {3073, 10}, {4097, 11}, {6145, 11},  {8193, 12}, {12289, 12},   // 22-27
    {16385, 13}, {24577, 13},                                                // 28-29
}};
// The shortest match the format has is 3 bytes; these are looked for from
// 4 on, four bytes compared as one number.
constexpr std::uint32_t shortest_match = 4, longest_match = 258;
constexpr std::uint32_t farthest_match = 32768;

// A block's header (section 3.2.3): the last block's flag, then its type.
constexpr std::uint32_t last_block = 1;
constexpr std::uint32_t stored_block = 0, fixed_block = 1;   // 2 bits after the flag
// A stored block holds at most this many bytes, after its length and the
// length's complement, 16 bits each.
constexpr std::size_t largest_stored = 65535;

// The zlib stream's header (RFC 1950): method 8, deflate, with a window of
// 2^(7 + 8) bytes; then no dictionary, the fastest compression level, and
// the check bits that make the two bytes as a big-endian number divisible
// by 31.
constexpr std::array<std::uint8_t, 2> zlib_header{
    0x78,   // compression method 8, window 7 (32 KiB)
    0x01,   // check bits 1, no dictionary, level 0 (fastest)
};
static_assert((zlib_header[0] * 256 + zlib_header[1]) % 31 == 0);

constexpr std::uint32_t reversed(std::uint32_t code, std::uint32_t length)
{
    std::uint32_t bits = 0;
    for (std::uint32_t i = 0; i < length; ++i)
        bits |= (code >> i & 1) << (length - 1 - i);
    return bits;
}

// The literal/length alphabet's fixed codes, reversed to go out lowest bit
// first (Huffman codes are packed from their highest bit).
constexpr std::array<Code, 288> fixed_codes = [] {
    std::array<std::uint32_t, 288> lengths{};
    for (const Lengths& range : fixed_lengths)
        for (std::uint32_t symbol = range.first; symbol <= range.last; ++symbol)
            lengths[symbol] = range.length;
    // Canonical codes: shorter codes first, then in symbol order.
    std::array<std::uint32_t, 16> count{}, next{};
    for (const std::uint32_t length : lengths)
        ++count[length];
    for (std::size_t length = 1, code = 0; length < 16; ++length) {
        code = (code + count[length - 1]) << 1;
        next[length] = static_cast<std::uint32_t>(code);
    }
    next[0] = 0;
    std::array<Code, 288> codes{};
    for (std::size_t symbol = 0; symbol < 288; ++symbol) {
        const std::uint32_t length = lengths[symbol];
        codes[symbol] = {reversed(next[length]++, length), length};
    }
    return codes;
}();

// Each match length's code and extra bits, ready to write.
constexpr std::array<Code, longest_match + 1> length_codes = [] {
    std::array<Code, longest_match + 1> codes{};
    for (std::uint32_t i = 0; i < length_ranges.size(); ++i) {
        const Range range = length_ranges[i];
        const Code symbol = fixed_codes[end_of_block + 1 + i];
        for (std::uint32_t length = range.base; length < range.base + (1u << range.extra) && length <= longest_match;
             ++length)
            codes[length] = {symbol.bits | (length - range.base) << symbol.length, symbol.length + range.extra};
    }
    codes[longest_match] = {fixed_codes[end_of_block + length_ranges.size()].bits,
                            fixed_codes[end_of_block + length_ranges.size()].length};   // 285, not 284's last
    return codes;
}();

// Each distance's code, reversed, with the number of its extra bits, and
// the first distance of the code: of distance d up to 256 at d - 1, of a
// farther one at 256 + (d - 1) / 128 (every distance code past 256 spans a
// multiple of 128).
struct Distance {
    Code code;
    std::uint32_t base;
};
constexpr std::array<Distance, 512> distance_codes = [] {
    std::array<Distance, 512> codes{};
    for (std::uint32_t code = 0; code < distance_ranges.size(); ++code) {
        const Range range = distance_ranges[code];
        for (std::uint32_t d = range.base; d < range.base + (1u << range.extra); ++d)
            codes[d <= 256 ? d - 1 : 256 + ((d - 1) >> 7)] = {
                {reversed(code, distance_code_length), distance_code_length + range.extra}, range.base};
    }
    return codes;
}();

Code distance_code(std::uint32_t distance)
{
    const Distance& d = distance_codes[distance <= 256 ? distance - 1 : 256 + ((distance - 1) >> 7)];
    return {d.code.bits | (distance - d.base) << distance_code_length, d.code.length};
}

// ---- Writing bits ----------------------------------------------------------------

// Bits going out, lowest first: those not yet written, and where the next
// byte goes.
struct Bits {
    std::uint8_t* at;
    std::uint64_t pending;
    std::uint32_t count;
};

// The eight bytes of `value` at `at`, the lowest first.
void store(std::uint8_t* at, std::uint64_t value)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &value, 8);
    } else {
        for (int i = 0; i < 8; ++i)
            at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Fewer than 8 bits are pending between calls, and a code has at most 32:
// all eight bytes of them are stored each time (the room has them) and as
// many as are whole kept, so that no test decides when to write.
void put(Bits& bits, Code code)
{
    bits.pending |= static_cast<std::uint64_t>(code.bits) << bits.count;
    bits.count += code.length;
    store(bits.at, bits.pending);
    bits.at += bits.count / 8;
    bits.pending >>= bits.count & ~7u;
    bits.count &= 7;
}

// The pending bits written out, the last byte filled with zeros.
void align(Bits& bits)
{
    if (bits.count > 0)
        *bits.at++ = static_cast<std::uint8_t>(bits.pending);
    bits.pending = 0;
    bits.count = 0;
}

// ---- Finding matches -------------------------------------------------------------

// How many of the first `limit` bytes at `a` and `b` are the same, eight
// compared at a time.
std::size_t common(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit)
{
    std::size_t n = 0;
    for (; n + 8 <= limit; n += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (const std::uint64_t differ = x ^ y)
            return n + static_cast<std::size_t>(std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                                        : std::countl_zero(differ)) /
                           8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// Where each hash of four bytes was last seen in the stream, the low 16
// bits of its place: a place 65,536 or more back, or of another hash, gives
// a wrong candidate, which its bytes reject like any other. Cleared for
// each stream (16 KiB), so that a picture's bytes never depend on the one
// before.
constexpr int hash_bits = 13;
std::array<std::uint16_t, std::size_t{1} << hash_bits> last_seen{};

std::uint32_t hash_of(std::uint32_t four) { return (four * 2654435761u) >> (32 - hash_bits); }

// The bytes [start, end) of `data` as one block of fixed codes, or stored
// when that is shorter, after `given`; returns the bits after it. The bits
// are the block's own, so that the compiler may keep them in registers
// while bytes are stored through `at`.
Bits write_block(const Bits given, std::span<const std::uint8_t> data, std::size_t start, std::size_t end,
                 std::size_t row_size, bool last)
{
    const Bits before = given;
    Bits bits = given;
    const std::uint8_t* const base = data.data();
    put(bits, {(last ? last_block : 0) | fixed_block << 1, 3});
    std::size_t at = start;
    if (at == 0 && at < end)
        put(bits, fixed_codes[base[at++]]);   // nothing before it to repeat
    while (at < end) {
        const std::uint8_t* const here = base + at;
        if (end - at < 8) {
            put(bits, fixed_codes[*here]);
            ++at;
            continue;
        }
        // The candidates: the byte before (a run), the row above, where the
        // hash of these four bytes was last seen (the distance 1 stands
        // for one out of reach). Each is measured over eight bytes at once
        // and the longest taken without a branch, so that a byte that
        // repeats nothing costs one; of equal ones, the nearer (its code is
        // no longer): the run, the row, the hash.
        std::uint16_t& seen = last_seen[hash_of(little_endian(here))];
        const std::size_t seen_back = (at - seen) & 0xFFFF;
        const std::size_t hash_back = seen_back != 0 && seen_back <= std::min<std::size_t>(at, farthest_match) ? seen_back : 1;
        seen = static_cast<std::uint16_t>(at);
        const std::size_t row_back = at >= row_size && row_size <= farthest_match ? row_size : 1;
        const std::size_t limit = std::min<std::size_t>(longest_match, end - at);
        const std::array<std::size_t, 3> backs{1, row_back, hash_back};
        std::array<std::size_t, 3> alike{};
        std::size_t length = 0, distance = 1;
        for (std::size_t i = 0; i < 3; ++i) {
            alike[i] = common(here, here - backs[i], 8);
            distance = alike[i] > length ? backs[i] : distance;
            length = alike[i] > length ? alike[i] : length;
        }
        if (length < shortest_match) {
            put(bits, fixed_codes[*here]);
            ++at;
            continue;
        }
        // Eight alike: each that starts so followed further, the nearer
        // first.
        if (length == 8)
            for (std::size_t i = 0; i < 3 && length < limit; ++i)
                if (alike[i] == 8)
                    if (const std::size_t n = 8 + common(here + 8, here + 8 - backs[i], limit - 8); n > length)
                        length = n, distance = backs[i];
        length = std::min(length, limit);
        const Code l = length_codes[length], d = distance_code(static_cast<std::uint32_t>(distance));
        put(bits, {l.bits | d.bits << l.length, l.length + d.length});
        at += length;
    }
    put(bits, fixed_codes[end_of_block]);

    // Stored: the header, the rest of its byte, the length and its
    // complement, the bytes.
    const std::size_t size = end - start;
    const std::size_t fixed_size = static_cast<std::size_t>(bits.at - before.at) * 8 + bits.count - before.count;
    const std::size_t stored_size = 3 + (8 - (before.count + 3) % 8) % 8 + 32 + 8 * size;
    if (fixed_size <= stored_size)
        return bits;
    bits = before;
    put(bits, {(last ? last_block : 0) | stored_block << 1, 3});
    align(bits);
    const auto stored_length = static_cast<std::uint32_t>(size);
    put(bits, {stored_length | (~stored_length & 0xFFFF) << 16, 32});
    std::memcpy(bits.at, base + start, size);
    bits.at += size;
    return bits;
}

}  // namespace

std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes)
{
    crc = ~crc;
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= 8; left -= 8, at += 8) {
        const std::uint32_t low = crc ^ little_endian(at), high = little_endian(at + 4);
        crc = crc_tables[7][low & 0xFF] ^ crc_tables[6][low >> 8 & 0xFF] ^ crc_tables[5][low >> 16 & 0xFF] ^
              crc_tables[4][low >> 24] ^ crc_tables[3][high & 0xFF] ^ crc_tables[2][high >> 8 & 0xFF] ^
              crc_tables[1][high >> 16 & 0xFF] ^ crc_tables[0][high >> 24];
    }
    for (; left > 0; --left, ++at)
        crc = (crc >> 8) ^ crc_tables[0][(crc ^ *at) & 0xFF];
    return ~crc;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes)
{
    // Over a stretch, 32 bytes at a time: a gains each byte; b gains 32 a
    // before each 32, then each byte 32 - k times, k its place among them.
    // Sums by place, added with no step waiting for the one before, which
    // the compiler does several at a time: `lanes` the bytes of each place,
    // `before` the sum, before each 32, of the lanes so far. Built with
    // g++ -O3 it takes 1.7 us a screen, against 6 us for one sum of eight
    // bytes at a time (docs/SPEED.md).
    constexpr std::size_t width = 32;
    std::uint32_t a = 1, b = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t stretch = std::min(bytes.size() - i, adler_stretch / width * width);
        const std::size_t groups = stretch / width;
        std::array<std::uint32_t, width> lanes{}, before{};
        for (std::size_t group = 0; group < groups; ++group, i += width)
            for (std::size_t k = 0; k < width; ++k) {
                before[k] += lanes[k];
                lanes[k] += bytes[i + k];
            }
        std::uint64_t sum = 0, weighted = 0, earlier = 0;
        for (std::size_t k = 0; k < width; ++k) {
            sum += lanes[k];
            weighted += std::uint64_t{width - k} * lanes[k];
            earlier += before[k];
        }
        b = static_cast<std::uint32_t>((b + std::uint64_t{a} * groups * width + width * earlier + weighted) % adler_modulus);
        a = static_cast<std::uint32_t>((a + sum) % adler_modulus);
        // The last few bytes, one at a time.
        for (const std::size_t end = std::min(bytes.size(), i + (stretch < width ? stretch : 0)); i < end; ++i) {
            a = (a + bytes[i]) % adler_modulus;
            b = (b + a) % adler_modulus;
        }
    }
    return b << 16 | a;
}

void zlib_stream(std::span<const std::uint8_t> rows, std::size_t row_size, std::vector<std::uint8_t>& out)
{
    // Blocks of a few rows each, so that a part of the picture that fixed
    // codes would make larger (noise) is stored while the rest is coded.
    constexpr std::size_t block_size = 16384;
    static_assert(block_size <= largest_stored);
    const std::size_t size = rows.size();
    const std::size_t blocks = std::max<std::size_t>(1, (size + block_size - 1) / block_size);

    // Room for the worst: a block is never larger than stored, but is
    // coded first, at most 9 bits a byte; the header and the check; the 8
    // bytes each put stores.
    const std::size_t start = out.size();
    out.resize(start + zlib_header.size() + size + size / 8 + 8 * blocks + 16 + 8);
    std::copy(zlib_header.begin(), zlib_header.end(), out.begin() + static_cast<std::ptrdiff_t>(start));
    Bits bits{out.data() + start + zlib_header.size(), 0, 0};

    last_seen.fill(0);

    for (std::size_t block_start = 0, block = 0; block < blocks; ++block, block_start += block_size)
        bits = write_block(bits, rows, block_start, std::min(size, block_start + block_size), row_size,
                    block + 1 == blocks);
    align(bits);
    const std::uint32_t check = adler32(rows);
    for (int i = 3; i >= 0; --i)
        *bits.at++ = static_cast<std::uint8_t>(check >> (8 * i));   // big-endian
    out.resize(static_cast<std::size_t>(bits.at - out.data()));
}

}  // namespace png
