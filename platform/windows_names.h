// Windows: the names that are devices, not files. In any folder and in any
// case, with any extension after them (aux.bmp and aux.tar.gz are AUX) and
// with blanks before the extension or a colon after the name (aux .bmp,
// COM1:), the system takes these for its devices:
//
//      CON             the console
//      PRN             the printer
//      AUX             the first serial port
//      NUL             the null device, which takes everything and keeps nothing
//      COM1 to COM9    serial ports; also COM followed by ¹, ² or ³
//      LPT1 to LPT9    parallel ports; also LPT followed by ¹, ² or ³
//
// A name in the long form (\\?\C:\...) or the device form (\\.\COM1) is
// taken as it is written. Pure text work, so that it is tested on every
// system; windows.cpp uses it.
#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>

namespace platform::windows {

// The device that `name` (UTF-8, a path or a bare name) stands for, in
// capitals ("AUX", "COM1", "COM\xC2\xB9"); empty when it stands for a file.
inline std::string_view device_named(std::string_view name)
{
    static constexpr std::string_view devices[] = {
        "CON",  "PRN",  "AUX",  "NUL",                                                     //
        "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",            //
        "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3",                                       // COM¹ COM² COM³
        "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",            //
        "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",                                       // LPT¹ LPT² LPT³
    };
    if (name.starts_with("\\\\?\\") || name.starts_with("\\\\.\\") || name.starts_with("//?/") ||
        name.starts_with("//./"))
        return {};
    // The last part of the path: after the last separator, or a drive's colon.
    const std::size_t folder_end = name.find_last_of("\\/");
    if (folder_end != std::string_view::npos)
        name.remove_prefix(folder_end + 1);
    else if (name.size() >= 2 && name[1] == ':')
        name.remove_prefix(2);
    // The name before its extension, or a colon, without the blanks at its end.
    name = name.substr(0, name.find_first_of(".:"));
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    const auto same = [name](std::string_view device) {
        return device.size() == name.size() && std::equal(device.begin(), device.end(), name.begin(), [](char d, char n) {
                   return d == (n >= 'a' && n <= 'z' ? static_cast<char>(n - 'a' + 'A') : n);
               });
    };
    const auto found = std::find_if(std::begin(devices), std::end(devices), same);
    return found == std::end(devices) ? std::string_view{} : *found;
}

}  // namespace platform::windows
