// The .zip reader (zip.h): the archive's structures, read purely.
#include "container/zip.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <utility>

#include "container/reading.h"

namespace container::zip {
namespace {

using reading::Bytes;
using reading::le16;
using reading::le32;
using reading::number;

// The end of central directory record's fields.
constexpr std::uint32_t end_signature = 0x06054B50;
constexpr std::size_t end_size = 22, end_disk_at = 4, end_directory_disk_at = 6, end_disk_members_at = 8,
                      end_members_at = 10, end_directory_size_at = 12, end_directory_at = 16, end_comment_at = 20;
// The largest value the record's 2-byte comment length can hold, so it bounds how far back
// end_record has to look.
constexpr std::size_t longest_comment = 65535;
// A central directory header's.
constexpr std::uint32_t directory_signature = 0x02014B50;
constexpr std::size_t directory_size = 46, directory_flags_at = 8, directory_method_at = 10, directory_crc_at = 16,
                      directory_packed_at = 20, directory_size_at = 24, directory_name_at = 28, directory_extra_at = 30,
                      directory_comment_at = 32, directory_disk_at = 34, directory_local_at = 42;
// A local header's.
constexpr std::uint32_t local_signature = 0x04034B50;
constexpr std::size_t local_size = 30, local_method_at = 8, local_name_at = 26, local_extra_at = 28;

constexpr std::size_t flag_encrypted = 0x0001;
constexpr std::size_t method_stored = 0, method_deflated = 8;
constexpr std::size_t zip64_marker = 0xFFFFFFFF;   // a size or offset kept in a ZIP64 extra field instead

bool at_signature(Bytes file, std::size_t at, std::uint32_t signature)
{
    // The offset may come straight from the file, so it is held against the size before the
    // subtraction, which would otherwise wrap for an offset past the end.
    return at <= file.size() && file.size() - at >= 4 && le32(file, at) == signature;
}

// Where the end of central directory record is: the last one whose comment
// ends the file.
std::optional<std::size_t> end_record(Bytes file)
{
    if (file.size() < end_size)
        return std::nullopt;
    // The lowest place a record with the longest comment could start: in a file of 100,000 bytes,
    // 100,000 - 22 - 65,535 = 34,443. A file too short for such a comment is searched from its
    // first byte.
    const std::size_t lowest = file.size() - end_size > longest_comment ? file.size() - end_size - longest_comment : 0;
    // The test lowers the offset before the body sees it, so the search runs from size - 22 down
    // to lowest inclusive, even when lowest is 0. A signature that happens to stand in the comment
    // is passed over unless the length after it also leads exactly to the end of the file.
    for (std::size_t at = file.size() - end_size + 1; at-- > lowest;)
        if (le32(file, at) == end_signature && at + end_size + le16(file, at + end_comment_at) == file.size())
            return at;
    return std::nullopt;
}

// The member's fault, if its own fields make it one that is not read.
std::string judged(const Member& member, std::size_t flags, std::size_t method, std::size_t disk)
{
    // The first fault that applies is the one told, so the order of the tests matters.
    const std::string named = member.name + " in the archive";
    if (disk != 0)
        return named + " starts on another disk of a split archive, which is not read.";
    if (flags & flag_encrypted)
        return named + " is encrypted: it is not read.";
    if (method != method_stored && method != method_deflated)
        return named + " is packed by method " + reading::decimal(method) +
               ", which is not read: only stored and deflated members are.";
    // Tested before the size limit: a size of 4,294,967,295 would otherwise be reported as a real
    // size over 64 MiB.
    if (member.size == zip64_marker || member.packed_size == zip64_marker || member.offset == zip64_marker)
        return named + " keeps its size in a ZIP64 field, for members of 4 GiB or more: it is not read.";
    if (member.size > largest_member)
        return named + " unpacks to " + number(member.size) +
               " bytes, more than 64 MiB, which no tape or snapshot is: it is not read.";
    if (method == method_stored && member.size != member.packed_size)
        return named + " is stored unpacked, but its two sizes differ: the archive is damaged.";
    // The product is taken in 64 bits, so it cannot wrap where size_t has 32. No packed bytes at
    // all allow only a size of 0.
    if (method == method_deflated && std::uint64_t{member.size} > std::uint64_t{deflate_ratio} * member.packed_size)
        return named + " says its " + number(member.packed_size) + " packed bytes unpack to " + number(member.size) +
               ", more than deflate can make of them: the archive is damaged, or a zip bomb. It is not read.";
    return {};
}

}  // namespace

// Faults come at two levels. One in the end record or the directory sets archive.fault and returns
// no members; one in a single member sets that member's fault, and the member stays listed while
// the others are still read.
Archive read(Bytes file)
{
    Archive archive;
    const std::optional<std::size_t> end = end_record(file);
    if (!end) {
        archive.fault = "The file has no end of central directory record, which every .zip archive ends with: it is no "
                        ".zip archive, or a cut one.";
        return archive;
    }
    const std::size_t members = le16(file, *end + end_members_at);
    const std::size_t directory_at = le32(file, *end + end_directory_at);
    const std::size_t directory_bytes = le32(file, *end + end_directory_size_at);
    if (le16(file, *end + end_disk_at) != 0 || le16(file, *end + end_directory_disk_at) != 0 ||
        le16(file, *end + end_disk_members_at) != members) {
        archive.fault = "The archive is one part of an archive split over several disks, which is not read.";
        return archive;
    }
    // 0xFFFF is the 2-byte count's own ZIP64 marker, so an archive of exactly 65,535 members is
    // turned away too.
    if (members == 0xFFFF || directory_at == zip64_marker || directory_bytes == zip64_marker) {
        archive.fault = "The archive keeps its central directory in ZIP64 fields, for archives of 4 GiB or more: it is not read.";
        return archive;
    }
    // The directory must end exactly where the end record starts: with the record at 1,200 and the
    // directory at 1,000, its size must be 200. From here on at <= *end holds, which the
    // subtractions in the loop rely on.
    if (directory_at > *end || directory_bytes != *end - directory_at) {
        archive.fault = "The archive's central directory does not lie where its end record says: the archive is damaged.";
        return archive;
    }

    // The central directory: a header for each member.
    std::size_t at = directory_at;
    for (std::size_t index = 0; index < members; ++index) {
        // at_signature looks only at the file's end, so the second test is what keeps the header's
        // fixed 46 bytes inside the directory.
        if (!at_signature(file, at, directory_signature) || *end - at < directory_size) {
            archive.fault = "The archive's central directory is cut short or damaged: the archive is damaged.";
            // The members read so far are dropped, so a broken directory never gives a partial
            // list.
            archive.members.clear();
            return archive;
        }
        const std::size_t name_length = le16(file, at + directory_name_at);
        const std::size_t rest = name_length + le16(file, at + directory_extra_at) + le16(file, at + directory_comment_at);
        // The name, extra field and comment must also end by the end record. This keeps the name's
        // bytes in range and at no further than *end for the next header.
        if (rest > *end - at - directory_size) {
            archive.fault = "The archive's central directory is cut short or damaged: the archive is damaged.";
            archive.members.clear();
            return archive;
        }
        Member member;
        member.name.assign(file.begin() + static_cast<std::ptrdiff_t>(at + directory_size),
                           file.begin() + static_cast<std::ptrdiff_t>(at + directory_size + name_length));
        const std::size_t method = le16(file, at + directory_method_at);
        // A method that is neither of the two is recorded as stored, but judged gets the raw
        // number and gives such a member a fault.
        member.method = method == method_deflated ? Method::deflated : Method::stored;
        member.crc = static_cast<std::uint32_t>(le32(file, at + directory_crc_at));
        member.packed_size = le32(file, at + directory_packed_at);
        member.size = le32(file, at + directory_size_at);
        member.offset = le32(file, at + directory_local_at);   // the local header's, until it is read
        member.fault = judged(member, le16(file, at + directory_flags_at), method, le16(file, at + directory_disk_at));
        // Moved on before the folder test, so that its continue goes to the next header.
        at += directory_size + rest;
        if (!member.name.empty() && member.name.back() == '/')
            continue;   // a folder
        // The local header, and the member's bytes after it, before the directory.
        const std::size_t local = member.offset;
        if (member.fault.empty()) {
            // std::min makes the difference 0 for a local header past the directory, where it
            // would wrap. With the directory at 500, a header at 470 just fits its 30 bytes and
            // one at 471 does not; only then are its fields read.
            if (!at_signature(file, local, local_signature) || directory_at - std::min(local, directory_at) < local_size ||
                le16(file, local + local_method_at) != method)
                member.fault = member.name + " in the archive has no local header where the central directory says: "
                                             "the archive is damaged.";
            else if (const std::size_t bytes_at = local + local_size + le16(file, local + local_name_at) + le16(file, local + local_extra_at);
                     bytes_at > directory_at || member.packed_size > directory_at - bytes_at)
                member.fault = member.name + " in the archive runs past the start of the central directory: the archive "
                                             "is damaged.";
            else
                member.offset = bytes_at;
        }
        archive.members.push_back(std::move(member));
    }

    // Members whose bytes overlap, which an archive that is no trick never
    // has (one deflate stream read over and over is a zip bomb's), and what
    // all of them unpack to.
    std::vector<std::pair<std::size_t, Member*>> by_place;
    // The pointers stay good because nothing is added to archive.members after this.
    for (Member& member : archive.members)
        if (member.fault.empty())
            by_place.emplace_back(member.offset, &member);
    std::sort(by_place.begin(), by_place.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t end_of_last = 0;
    // A member that overlaps does not move end_of_last. With 50 bytes at 100, one at 120 is
    // refused as it starts before 150, and one at 150 is taken.
    for (const auto& [offset, member] : by_place) {
        if (offset < end_of_last)
            member->fault = member->name + " in the archive lies over the bytes of another member, as in a zip bomb: "
                                           "it is not read.";
        else
            end_of_last = offset + member->packed_size;
    }
    std::size_t total = 0;
    for (Member& member : archive.members) {
        if (!member.fault.empty())
            continue;
        // Total never passes the limit, so the subtraction cannot wrap. The room goes to members
        // in directory order and a refused one uses none: at 1,000 MiB, a member of 40 MiB is
        // refused but a later one of 20 MiB still fits.
        if (member.size > largest_archive - total)
            member.fault = member.name + " in the archive would take what the archive's members unpack to past 1 GiB: "
                                         "it is not read.";
        else
            total += member.size;
    }
    return archive;
}

// Returns an empty string when the bytes are right. An empty optional counts as a failed
// unpacking, and the size is compared first, so the CRC is worked out only for bytes of the right
// length.
std::string check(const Member& member, std::optional<std::span<const std::uint8_t>> unpacked)
{
    if (!unpacked || unpacked->size() != member.size)
        return member.name + " in the archive does not unpack to the " + number(member.size) +
               " bytes its central directory says: the archive is damaged.";
    if (crc32(*unpacked) != member.crc)
        return member.name + " in the archive unpacks to bytes that fail its CRC-32 check: the archive is damaged.";
    return {};
}

// Decides before any unpacking whether the member's bytes are needed. The kind has a meaning only
// with Part::tape_or_snapshot; elsewhere Kind::tap just fills the field.
Look look(const Member& member)
{
    // What it is, by its name and size alone where they tell; a member that
    // may be a screen dump behind a +3DOS header is judged by its bytes.
    const Input input = input_of(member.name, member.size, {});
    const bool plus3dos_sized = member.size == screen::plus3dos_header_size + screen::memory_size ||
                                member.size == screen::plus3dos_header_size + screen::bitmap_size;
    if (input == Input::archive)
        return {.part = Part::archive, .kind = Kind::tap, .fault = {}};
    // Comes before the fault test, so a damaged or encrypted member that could hold no screen
    // anyway is passed over without a message.
    if (input == Input::none && !plus3dos_sized)
        return {.part = Part::none, .kind = Kind::tap, .fault = {}};
    if (!member.fault.empty())
        return {.part = Part::fault, .kind = Kind::tap, .fault = member.fault};
    return {.part = Part::unpack, .kind = Kind::tap, .fault = {}};
}

// The second look, once the bytes are there. check must come first: it is what ensures that
// unpacked holds a value before it is dereferenced below.
Look look(const Member& member, std::optional<std::span<const std::uint8_t>> unpacked)
{
    if (std::string why = check(member, unpacked); !why.empty())
        return {.part = Part::fault, .kind = Kind::tap, .fault = std::move(why)};
    switch (input_of(member.name, member.size, *unpacked)) {
    case Input::tape_or_snapshot: return {.part = Part::tape_or_snapshot, .kind = *kind_of(member.name), .fault = {}};
    case Input::screen_dump: return {.part = Part::screen_dump, .kind = Kind::tap, .fault = {}};
    default: return {.part = Part::none, .kind = Kind::tap, .fault = {}};
    }
}

std::string shown(std::string_view name)
{
    std::string out;
    // Each byte outside printable ASCII becomes one question mark, so a letter of two UTF-8 bytes
    // shows as two. The test works whether char is signed or not: a high byte is either negative
    // or above 0x7E.
    for (const char c : name)
        out += c >= 0x20 && c < 0x7F ? c : '?';
    return out;
}

std::string screen_dump_origin(const Member& member)
{
    return shown(member.name) + ": A screen dump of " + std::to_string(member.size) + " bytes.";
}

std::string no_screen(const Archive& archive)
{
    // Folders are not counted, as read leaves them out of the members.
    const std::size_t count = archive.members.size();
    return "The archive holds no tape, snapshot or screen dump among its " + number(count) +
           (count == 1 ? " member" : " members") + ": it holds no screen.";
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes)
{
    // The remainder of each byte value, eight shifts of the reflected polynomial.
    static constexpr std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> remainders{};
        for (std::uint32_t value = 0; value < 256; ++value) {
            std::uint32_t r = value;
            for (int bit = 0; bit < 8; ++bit)
                r = r & 1 ? r >> 1 ^ 0xEDB88320u : r >> 1;
            remainders[value] = r;
        }
        return remainders;
    }();
    // Starting from all ones makes leading zero bytes change the result; the inversion at the end
    // gives 0 for no bytes at all.
    std::uint32_t crc = 0xFFFFFFFFu;
    // The shift binds tighter than the exclusive or: the low byte picks the table entry, and the
    // other three move down to meet it.
    for (const std::uint8_t byte : bytes)
        crc = table[(crc ^ byte) & 0xFF] ^ crc >> 8;
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace container::zip
