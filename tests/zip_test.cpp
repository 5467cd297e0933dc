// The .zip reader (container/zip.h): members found in archives built field
// by field from PKWARE's description, each judged before it is unpacked;
// the faults of the archive and of each member in plain words; the CRC-32
// as the format defines it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/zip.h"
#include "tests/support/containers.h"

namespace {

using namespace containers;
using container::zip::Method;

// The span points into file, so file must outlive it. Neither subspan nor this helper checks
// bounds, so use it only for a member whose offset and packed_size lie inside the file. The offset
// is that of the packed data itself, past the local header, which is why a stored member compares
// equal to its source bytes.
std::span<const std::uint8_t> bytes_in(const Bytes& file, const container::zip::Member& member)
{
    return std::span(file).subspan(member.offset, member.packed_size);
}

TEST(Zip, MembersStoredAndDeflatedInFoldersFoldersLeftOut)
{
    const Bytes tape = pattern(7000, 1), snapshot = pattern(49179, 2);
    // Four entries go in and three members come out: the name ending in a slash is dropped, while
    // empty.txt stays although it too has no bytes. The comment puts text behind the end record,
    // so the reader can't take the last 22 bytes of the file for it.
    const Bytes file = zip({zip_stored("games/", {}), zip_stored("games/a.tap", tape), zip_deflated("games/b/c.sna", snapshot),
                            zip_stored("empty.txt", {})},
                           "an archive's comment");
    const container::zip::Archive archive = container::zip::read(file);
    ASSERT_EQ(archive.fault, "");
    // An ASSERT and not an EXPECT, since the lines below index the members and would read past the
    // end of a shorter list.
    ASSERT_EQ(archive.members.size(), 3u);
    const auto& a = archive.members[0];
    const auto& c = archive.members[1];
    EXPECT_EQ(a.name, "games/a.tap");
    EXPECT_EQ(a.method, Method::stored);
    EXPECT_EQ(a.fault, "");
    EXPECT_TRUE(std::equal(tape.begin(), tape.end(), bytes_in(file, a).begin(), bytes_in(file, a).end()));
    EXPECT_EQ(container::zip::check(a, bytes_in(file, a)), "");
    EXPECT_EQ(c.name, "games/b/c.sna");
    EXPECT_EQ(c.method, Method::deflated);
    EXPECT_EQ(c.size, snapshot.size());
    EXPECT_EQ(c.fault, "");
    // The member's span is still the packed deflate stream. check wants unpacked bytes, so the
    // next line but one hands it the snapshot and not this span.
    EXPECT_TRUE(std::ranges::equal(bytes_in(file, c), deflate_stored(snapshot)));
    EXPECT_EQ(container::zip::check(c, std::span(snapshot)), "");
    EXPECT_EQ(archive.members[2].name, "empty.txt");
    // No bytes at all pass the check, with a size of 0 and a CRC-32 of 0.
    EXPECT_EQ(container::zip::check(archive.members[2], bytes_in(file, archive.members[2])), "");
}

// What the caller unpacked is the member's only when it is its size and
// its CRC-32 holds.
TEST(Zip, UnpackedBytesAreCheckedBySizeAndCrc)
{
    const Bytes tape = pattern(300, 3);
    const Bytes file = zip({zip_deflated("t.tap", tape)});
    // A copy, not a reference: the archive that read returns is gone at the end of this statement.
    const auto member = container::zip::read(file).members.at(0);
    Bytes spoiled = tape;
    // One flipped bit leaves the size at 300, so only the CRC-32 can tell.
    spoiled[100] ^= 0x10;
    const Bytes longer = join({tape, {0}});
    EXPECT_EQ(container::zip::check(member, std::span(tape)), "");
    EXPECT_EQ(container::zip::check(member, std::span(spoiled)),
              "t.tap in the archive unpacks to bytes that fail its CRC-32 check: the archive is damaged.");
    // 301 bytes, 299 bytes, and an empty optional for data that could not be unpacked: all three
    // get the message about the size, not the one about the CRC-32.
    for (const auto& unpacked : {std::optional<std::span<const std::uint8_t>>(std::span(longer)),
                                 std::optional<std::span<const std::uint8_t>>(std::span(tape).first(299)),
                                 std::optional<std::span<const std::uint8_t>>()})
        EXPECT_EQ(container::zip::check(member, unpacked),
                  "t.tap in the archive does not unpack to the 300 bytes its central directory says: the archive is damaged.");
}

// The check value of CRC-32 (the CRC catalogue's, of "123456789"), and of
// nothing.
TEST(Zip, Crc32AsTheFormatDefinesIt)
{
    const Bytes digits = text("123456789");
    EXPECT_EQ(container::zip::crc32(digits), 0xCBF43926u);
    // CRC-32 starts from all ones and inverts the result, so with no bytes between the two steps
    // the value is 0.
    EXPECT_EQ(container::zip::crc32({}), 0u);
    const Bytes bytes = pattern(100000, 4);
    // The unqualified crc32 is not the reader's but the one the test support uses to build
    // archives, so this holds the two to the same result over a long input.
    EXPECT_EQ(container::zip::crc32(bytes), crc32(bytes));
}

// A member that is not read, said why, and the others still read.
TEST(Zip, MembersRefusedBeforeTheyAreUnpacked)
{
    const Bytes tape = pattern(7000, 5);
    // Each call starts from a fresh, valid deflated member and changes it in place, so a case
    // differs from a readable member only in the fields its lambda sets.
    const auto spoiled = [&](auto change) {
        ZipMember member = zip_deflated("x.tap", tape);
        change(member);
        return member;
    };
    // The packed form of the 7,000 bytes is 7,005 long, with the 5-byte head of one stored block.
    // Deflate's limit of 1032 to 1 gives 7,005 * 1032 = 7,229,160, which is accepted, and one byte
    // more is refused. Some cases break several rules, and the message shows which is judged
    // first: 0xFFFFFFFF is called ZIP64 and not too large, and 67,108,865 is called larger than 64
    // MiB although it also exceeds the deflate limit.
    const struct {
        const char* what;
        ZipMember member;
        // Empty for a member that must be accepted.
        std::string fault;
    } cases[] = {
        {"encrypted", spoiled([](ZipMember& m) { m.flags = 1; }), "x.tap in the archive is encrypted: it is not read."},
        {"another method", spoiled([](ZipMember& m) { m.method = 12; }),
         "x.tap in the archive is packed by method 12, which is not read: only stored and deflated members are."},
        {"larger than 64 MiB", spoiled([](ZipMember& m) { m.size = 64 * 1024 * 1024 + 1; m.packed_size = m.packed.size(); }),
         "x.tap in the archive unpacks to 67,108,865 bytes, more than 64 MiB, which no tape or snapshot is: it is not read."},
        {"ZIP64 sizes", spoiled([](ZipMember& m) { m.size = 0xFFFFFFFF; }),
         "x.tap in the archive keeps its size in a ZIP64 field, for members of 4 GiB or more: it is not read."},
        {"more than deflate can make", spoiled([](ZipMember& m) { m.size = 1032 * m.packed.size() + 1; }),
         "x.tap in the archive says its 7,005 packed bytes unpack to 7,229,161, more than deflate can make of them: the "
         "archive is damaged, or a zip bomb. It is not read."},
        {"as much as deflate can make", spoiled([](ZipMember& m) { m.size = 1032 * m.packed.size(); }), ""},
        {"stored, its sizes apart", [&] { ZipMember m = zip_stored("x.tap", tape); m.size = 7001; return m; }(),
         "x.tap in the archive is stored unpacked, but its two sizes differ: the archive is damaged."},
        {"on another disk", spoiled([](ZipMember& m) { m.disk = 1; }),
         "x.tap in the archive starts on another disk of a split archive, which is not read."},
    };
    for (const auto& c : cases) {
        // The changed member stands between two good ones, so a reader that stopped at it, or lost
        // its place after it, would fail on last.tap.
        const Bytes file = zip({zip_stored("first.tap", tape), c.member, zip_stored("last.tap", tape)});
        const auto archive = container::zip::read(file);
        // A refused member is its own fault, not the archive's: the archive's fault stays empty
        // and the member stays in the list.
        ASSERT_EQ(archive.fault, "") << c.what;
        ASSERT_EQ(archive.members.size(), 3u) << c.what;
        EXPECT_EQ(archive.members[0].fault, "") << c.what;
        EXPECT_EQ(archive.members[1].fault, c.fault) << c.what;
        EXPECT_EQ(archive.members[2].fault, "") << c.what;
    }
}

// The tricks of zip bombs without a bomb's size: members over the same
// bytes, and more than 1 GiB in all.
TEST(Zip, BombsAreRefusedUnread)
{
    const Bytes tape = pattern(7000, 6);
    ZipMember again = zip_deflated("again.tap", tape);
    // Makes the second directory entry point at the local header of member 0, so both entries
    // claim the same packed bytes. The earlier entry keeps them and the later one is refused.
    again.local_of = 0;
    const auto overlapping = container::zip::read(zip({zip_deflated("first.tap", tape), again}));
    ASSERT_EQ(overlapping.members.size(), 2u);
    EXPECT_EQ(overlapping.members[0].fault, "");
    EXPECT_EQ(overlapping.members[1].fault,
              "again.tap in the archive lies over the bytes of another member, as in a zip bomb: it is not read.");

    // Seventeen members of 64 MiB each, as their headers say, each packed
    // small enough to be believed: the sixteenth still fits in 1 GiB.
    std::vector<ZipMember> members;
    // 16 * 64 MiB is exactly 1 GiB and is allowed; the seventeenth makes 1,088 MiB. Each member
    // needs at least 65,028 packed bytes to pass the 1032 to 1 limit for 64 MiB, and 65,100 is
    // just above that. The zeros need not be a valid deflate stream, as read judges members by
    // their headers and does not inflate them.
    for (int i = 0; i < 17; ++i) {
        ZipMember m = zip_deflated("m" + std::to_string(i) + ".tap", {}, Bytes(65100, 0));
        m.size = 64 * 1024 * 1024;
        members.push_back(m);
    }
    const auto many = container::zip::read(zip(members));
    ASSERT_EQ(many.members.size(), 17u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(many.members[static_cast<std::size_t>(i)].fault, "") << i;
    EXPECT_EQ(many.members[16].fault,
              "m16.tap in the archive would take what the archive's members unpack to past 1 GiB: it is not read.");
}

TEST(Zip, ArchivesThatCannotBeRead)
{
    const Bytes tape = pattern(700, 7);
    const Bytes good = zip({zip_stored("a.tap", tape), zip_stored("b.tap", tape)});
    // An end record without a comment is 22 bytes long, so this is where it starts. An archive
    // built with a comment would make every offset below wrong.
    const std::size_t end = good.size() - 22;
    // Overwrites bytes in a copy of the good archive and keeps its length. The copy is unchecked,
    // so at plus the number of bytes must stay within the file.
    const auto changed = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes file = good;
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
        return file;
    };
    const std::string no_end = "The file has no end of central directory record, which every .zip archive ends with: it is "
                               "no .zip archive, or a cut one.";
    const std::string misplaced = "The archive's central directory does not lie where its end record says: the archive is damaged.";
    // Offsets from end follow the end record: 4 is the disk number, 8 and 10 the two entry counts,
    // 12 the directory's size, 16 its offset and 20 the comment's length. Both counts at 0xFFFF
    // are the ZIP64 mark. A central header is 46 bytes plus its name, so end - 46 - 5 is the first
    // signature byte of the entry for b.tap.
    const struct {
        const char* what;
        Bytes file;
        std::string fault;
    } cases[] = {
        {"cut in its end record", Bytes(good.begin(), good.end() - 1), no_end},
        {"a comment longer than the file holds", changed(end + 20, {1}), no_end},
        {"empty", {}, no_end},
        {"a split archive", changed(end + 4, {1}), "The archive is one part of an archive split over several disks, which is not read."},
        {"a central directory past its end record", changed(end + 16, {0xFF, 0xFF}), misplaced},
        {"a directory of another size", changed(end + 12, {1}), misplaced},
        {"a header that is none", changed(end - 46 - 5, {0}),
         "The archive's central directory is cut short or damaged: the archive is damaged."},
        {"ZIP64", changed(end + 8, {0xFF, 0xFF, 0xFF, 0xFF}),
         "The archive keeps its central directory in ZIP64 fields, for archives of 4 GiB or more: it is not read."},
    };
    for (const auto& c : cases) {
        const auto archive = container::zip::read(c.file);
        EXPECT_EQ(archive.fault, c.fault) << c.what;
        // A fault of the archive itself leaves no members, not even those whose headers were
        // sound.
        EXPECT_TRUE(archive.members.empty()) << c.what;
    }

    // A member whose local header is not where the directory says, or runs
    // into the directory: that member alone.
    Bytes moved = good;
    // Byte 0 begins the signature of a.tap's local header. The central directory is untouched, so
    // the archive is still read and only this member has a fault.
    moved[0] = 'X';
    EXPECT_EQ(container::zip::read(moved).members.at(0).fault,
              "a.tap in the archive has no local header where the central directory says: the archive is damaged.");
    ZipMember long_one = zip_stored("long.tap", tape);
    // Both sizes are raised together, or the rule that a stored member's two sizes agree would be
    // broken as well. With only 700 bytes present, the claimed 800 reach 100 bytes into the
    // central directory.
    long_one.packed_size = long_one.size = 800;
    EXPECT_EQ(container::zip::read(zip({long_one})).members.at(0).fault,
              "long.tap in the archive runs past the start of the central directory: the archive is damaged.");
}


// The walk: each member by its name and size before its bytes (passed over
// or refused unread), then by its bytes once they are checked; the words
// its screens and faults are prefixed by; an archive where none is read.
TEST(ZipWalk, EachMemberReadByWhatItIs)
{
    using container::Kind;
    using container::zip::Part;
    const Bytes screen = pattern(6912, 7), bitmap = pattern(6144, 8), notes = text("a collector's notes\n");
    Bytes not_plus3dos = build::with_plus3dos_header(screen);
    // Spoils the header's signature but not the length, so this file is as long as the real +3DOS
    // screen. It shows that the size only gets a member unpacked, and the header then decides.
    not_plus3dos[0] = 'Q';
    // The same encryption on two names: the tape is reported as a fault, while the notes are
    // passed over in silence, because nobody would have read them anyway.
    ZipMember encrypted_tape = zip_stored("locked.tap", pattern(300, 9)), encrypted_notes = zip_stored("locked.txt", notes);
    encrypted_tape.flags = encrypted_notes.flags = 1;
    ZipMember spoiled = zip_deflated("spoiled.z80", pattern(300, 10));
    // The bytes stay good and the recorded CRC-32 is wrong, so the fault can show only at the
    // second look.
    spoiled.crc ^= 1;
    const struct {
        // Names are matched without regard to case (Game.TAP, shot.Z80). A .scr is wanted whatever
        // its size, even 5 bytes, and a name that says nothing is wanted for its size: 6912, 6144,
        // or 7040, which is 6912 behind a 128-byte +3DOS header.
        ZipMember member;
        Part first;    // before its bytes
        // Where the first look does not answer unpack, the loop never gets to this value, and the
        // rows just repeat the first.
        Part second;   // after them, when the first look wanted them
        // Compared only for a tape or snapshot; in the other rows Kind::tap merely fills the
        // place.
        Kind kind;
        std::string words;   // the fault, or a screen dump's origin
    } cases[] = {
        {zip_stored("games/Game.TAP", pattern(300, 11)), Part::unpack, Part::tape_or_snapshot, Kind::tap, ""},
        {zip_deflated("b/c.pzx", pattern(300, 12)), Part::unpack, Part::tape_or_snapshot, Kind::pzx, ""},
        {zip_deflated("shot.Z80", pattern(300, 13)), Part::unpack, Part::tape_or_snapshot, Kind::z80, ""},
        {zip_stored("inner.zip", pattern(300, 14)), Part::archive, Part::archive, Kind::tap, ""},
        {zip_stored("notes.txt", notes), Part::none, Part::none, Kind::tap, ""},
        {zip_stored("tiny.scr", pattern(5, 15)), Part::unpack, Part::screen_dump, Kind::tap, "tiny.scr: A screen dump of 5 bytes."},
        {zip_deflated("loading", screen), Part::unpack, Part::screen_dump, Kind::tap, "loading: A screen dump of 6912 bytes."},
        {zip_stored("picture.bmp", bitmap), Part::unpack, Part::screen_dump, Kind::tap, "picture.bmp: A screen dump of 6144 bytes."},
        {zip_stored("p3/screen", build::with_plus3dos_header(screen)), Part::unpack, Part::screen_dump, Kind::tap,
         "p3/screen: A screen dump of 7040 bytes."},
        {zip_stored("p3/other", not_plus3dos), Part::unpack, Part::none, Kind::tap, ""},
        {encrypted_tape, Part::fault, Part::fault, Kind::tap, "locked.tap in the archive is encrypted: it is not read."},
        {encrypted_notes, Part::none, Part::none, Kind::tap, ""},
        {spoiled, Part::unpack, Part::fault, Kind::tap,
         "spoiled.z80 in the archive unpacks to bytes that fail its CRC-32 check: the archive is damaged."},
    };
    for (const auto& c : cases) {
        const Bytes file = zip({c.member});
        const auto archive = container::zip::read(file);
        ASSERT_EQ(archive.members.size(), 1u) << c.member.name;
        const auto& member = archive.members[0];
        // Without bytes, look goes by what the directory says of the member, so a refusal here
        // costs no unpacking.
        const container::zip::Look first = container::zip::look(member);
        EXPECT_EQ(first.part, c.first) << c.member.name;
        if (first.part == Part::fault) {
            EXPECT_EQ(first.fault, c.words) << c.member.name;
        }
        if (first.part != Part::unpack)
            continue;
        // A deflated member's bytes: its one stored deflate block's, behind the
        // block's 5-byte head (RFC 1951: BFINAL and BTYPE, LEN, NLEN).
        const Bytes unpacked = member.method == Method::deflated ? Bytes(bytes_in(file, member).begin() + 5, bytes_in(file, member).end())
                                                                 : Bytes(bytes_in(file, member).begin(), bytes_in(file, member).end());
        // The same function with the unpacked bytes checks them first, then settles what the
        // member is.
        const container::zip::Look second = container::zip::look(member, std::span(unpacked));
        EXPECT_EQ(second.part, c.second) << c.member.name;
        if (second.part == Part::tape_or_snapshot) {
            EXPECT_EQ(second.kind, c.kind) << c.member.name;
        }
        if (second.part == Part::fault) {
            EXPECT_EQ(second.fault, c.words) << c.member.name;
        }
        // The origin is made from the member alone, so the size in its words is the one the
        // directory records.
        if (second.part == Part::screen_dump) {
            EXPECT_EQ(container::zip::screen_dump_origin(member), c.words) << c.member.name;
        }
    }
    // Bytes that did not inflate are no member's.
    const Bytes file = zip({zip_deflated("x.tap", pattern(300, 16))});
    const auto member = container::zip::read(file).members.at(0);
    // An empty optional says that unpacking was tried and failed. It differs from leaving the
    // argument out, which for a .tap answers with Part::unpack.
    EXPECT_EQ(container::zip::look(member, std::nullopt).fault,
              "x.tap in the archive does not unpack to the 300 bytes its central directory says: the archive is damaged.");
}

TEST(ZipWalk, WordsOfMembersAndOfAnArchiveWithNoScreen)
{
    // Replacement goes byte by byte: the accented letter is two bytes in UTF-8 and gives two
    // question marks, the tab gives one. The expected literal is split because two question marks
    // and a slash in a row form a trigraph for a backslash, which some compiler settings still
    // replace.
    EXPECT_EQ(container::zip::shown("caf\xC3\xA9/x\ty.tap"), "caf?" "?/x?y.tap");
    // The space and the tilde are the first and last printable ASCII characters, and both are
    // kept.
    EXPECT_EQ(container::zip::shown("~ !"), "~ !");
    // One member takes the singular; the thousand below takes the plural and is the smallest count
    // that needs a thousands comma.
    EXPECT_EQ(container::zip::no_screen(container::zip::read(zip({zip_stored("a.txt", text("a"))}))),
              "The archive holds no tape, snapshot or screen dump among its 1 member: it holds no screen.");
    std::vector<ZipMember> many;
    for (int i = 0; i < 1000; ++i)
        many.push_back(zip_stored("n" + std::to_string(i) + ".txt", {}));
    EXPECT_EQ(container::zip::no_screen(container::zip::read(zip(many))),
              "The archive holds no tape, snapshot or screen dump among its 1,000 members: it holds no screen.");
}

}  // namespace
