// The numbers of the fault words, shared by the readers (reading.h).
#include "container/reading.h"

namespace container::reading {

std::string decimal(std::size_t value)
{
    std::string digits;
    do
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    while ((value /= 10) != 0);
    return digits;
}

std::string number(std::size_t value) { return grouped(value); }

std::string hex(std::size_t value)
{
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[value >> 4 & 15] + digits[value & 15];
}

Found fault(std::size_t block, const std::string& words)
{
    Found found;
    found.what = What::fault;
    found.block = block;
    found.fault.assign(words.begin(), words.end());   // copied: g++ 11 at -O3 wrongly warns of an overflow in a move
    return found;
}

}  // namespace container::reading

namespace container {

std::string grouped(std::uint64_t value)
{
    std::string digits;
    do
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    while ((value /= 10) != 0);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace container
