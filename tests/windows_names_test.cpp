// Windows: which names are devices, on every system (the decision is text
// alone). The rules are those Windows documents for its device names.
#include <gtest/gtest.h>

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
        {"\\\\?\\C:\\pictures\\aux.bmp", ""},   // the long form: the file
        {"\\\\.\\COM1", ""},                    // the device form: as written
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::windows::device_named(c.name), c.device) << "'" << c.name << "'";
}

}  // namespace
