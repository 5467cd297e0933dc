// Windows: which names are devices, on every system (the decision is text
// alone). The rules are those Windows documents for its device names.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/windows_names.h"

namespace {

TEST(WindowsNames, DevicesInAnyFolderAnyCaseAndWithAnyExtension)
{
    struct Case {
        std::string_view name;
        std::string_view device;   // empty: a file
    };
    const Case cases[] = {
        {"CON", "CON"},
        {"prn", "PRN"},
        {"Aux", "AUX"},
        {"nul", "NUL"},
        {"AUX.bmp", "AUX"},
        {"aux.tar.gz", "AUX"},
        {"con.scr.bmp", "CON"},
        {"aux .bmp", "AUX"},
        {"COM1:", "COM1"},
        {"com9.bmp", "COM9"},
        {"lpt1", "LPT1"},
        {"LPT9.txt", "LPT9"},
        {"COM\xC2\xB9.bmp", "COM\xC2\xB9"},   // COM¹
        {"lpt\xC2\xB3", "LPT\xC2\xB3"},       // LPT³
        {"C:\\pictures\\aux.bmp", "AUX"},
        {"shots/Con.bmp", "CON"},
        {"C:nul", "NUL"},
        {"..\\prn.bmp", "PRN"},
        // Files.
        {"COM0", ""},
        {"COM10", ""},
        {"LPT", ""},
        {"COM\xC2\xB4", ""},   // COM´: not a digit
        {"auxiliary.bmp", ""},
        {"my aux.bmp", ""},
        {"xcon", ""},
        {"aux\\picture.bmp", ""},   // a folder named AUX is no device
        {"picture.aux", ""},
        {".aux", ""},
        {"", ""},
        // The device namespace: its objects, but for files on a drive, a
        // share or a volume, and NUL.
        {"\\\\.\\COM1", "COM1"},
        {"\\\\.\\com1", "com1"},
        {"//./COM1", "COM1"},
        {"\\\\?\\COM1", "COM1"},
        {"\\\\.\\CON", "CON"},
        {"\\\\.\\PhysicalDrive0", "PhysicalDrive0"},
        {"\\\\.\\C:", "C:"},                                      // the raw volume
        {"\\\\.\\pipe\\x", "pipe"},
        {"\\\\?\\GLOBALROOT\\Device\\Null", "GLOBALROOT"},
        {"\\\\?\\globalroot\\Device\\HarddiskVolume1\\a.bmp", "globalroot"},
        {"\\\\.\\C:\\..\\COM1", "C:"},                          // steps up to \\.\COM1
        {"\\\\?\\UNC\\..\\COM1", "UNC"},
        {"\\\\.\\", "\\\\.\\"},
        {"\\\\.\\NUL", "NUL"},
        {"\\\\?\\nul", "NUL"},
        {"\\\\.\\nul\\x", "NUL"},                               // the null device, whatever follows
        {"\\\\?\\C:\\pictures\\aux.bmp", ""},   // the long form: the file, as written
        {"\\\\.\\C:\\pictures\\a.bmp", ""},
        {"//?/c:/pictures/a.bmp", ""},
        {"\\\\?\\UNC\\server\\share\\a.bmp", ""},
        {"\\\\?\\Volume{0b1c2d3e-0000-0000-0000-100000000000}\\a.bmp", ""},
        {"\\\\?\\Volume{0b1c2d3e-0000-0000-0000-100000000000}", "Volume{0b1c2d3e-0000-0000-0000-100000000000}"},
        {"\\\\server\\share\\a.bmp", ""},   // a share, in the usual form
        {"\\\\server\\share\\aux.bmp", "AUX"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::windows::device_named(c.name), c.device) << "'" << c.name << "'";
}

// Command-line arguments, UTF-16, as UTF-8: every character as the
// standard writes it; a surrogate without its pair as three bytes that no
// UTF-8 reader accepts, never as another character.
TEST(WindowsNames, ArgumentsAsUtf8AndTheNamesThatAreNone)
{
    struct Case {
        std::u16string_view argument;
        std::string_view utf8;
        bool valid;
    };
    const Case cases[] = {
        {u"", "", true},
        {u"screen.scr", "screen.scr", true},
        {u"\u00E9t\u00E9.scr", "\xC3\xA9t\xC3\xA9.scr", true},                 // été
        {u"\u0800\uFFFD\uFFFF", "\xE0\xA0\x80\xEF\xBF\xBD\xEF\xBF\xBF", true},
        {u"\U0001F600.bmp", "\xF0\x9F\x98\x80.bmp", true},                  // a pair: one character
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF", true},
        {u"\U00010000", "\xF0\x90\x80\x80", true},                     // low surrogate 0xDC00: the first of its range
        {u"x\U00010400y", "x\xF0\x90\x90\x80y", true},                 // D801 DC00
        {u"\U000103FF", "\xF0\x90\x8F\xBF", true},                     // D800 DFFF: the last
        {u"a\xD800.bmp", "a\xED\xA0\x80.bmp", false},                     // a high surrogate alone
        {u"\xDC00", "\xED\xB0\x80", false},                               // a low one alone
        {u"\xDBFF", "\xED\xAF\xBF", false},                               // a high one at the end
        {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80", false},                 // the pair the wrong way round
    };
    for (const Case& c : cases) {
        const std::string utf8 = platform::windows::utf8_of(c.argument);
        EXPECT_EQ(utf8, c.utf8);
        EXPECT_EQ(platform::windows::valid_utf8(utf8), c.valid) << utf8;
    }
}

// UTF-8 that the names are held to: the shortest form of each character,
// nothing above U+10FFFF, no surrogate, nothing cut short.
TEST(WindowsNames, OnlyValidUtf8IsAName)
{
    struct Case {
        std::string_view text;
        bool valid;
    };
    const Case cases[] = {
        {"plain", true},
        {"\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},
        {"\x80", false},                 // a continuation byte first
        {"\xC0\xAF", false},             // '/' in two bytes
        {"\xC1\xBF", false},
        {"\xE0\x80\xAF", false},         // '/' in three bytes
        {"\xF0\x80\x80\xAF", false},     // in four
        {"\xED\xA0\x80", false},         // U+D800
        {"\xED\xBF\xBF", false},         // U+DFFF
        {"\xF4\x90\x80\x80", false},     // U+110000
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\xC3", false},                 // cut short
        {"\xE2\x82", false},
        {"\xC3\x28", false},             // no continuation byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::windows::valid_utf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
}

}  // namespace
