// Windows: names, as pure text work, so that it is tested on every system;
// windows.cpp and the program's wide entry use it.
//
// The names that are devices, not files. In any folder and in any case,
// with any extension after them (aux.bmp and aux.tar.gz are AUX) and with
// blanks before the extension or a colon after the name (aux .bmp, COM1:),
// the system takes these for its devices:
//
//      CON             the console
//      PRN             the printer
//      AUX             the first serial port
//      NUL             the null device, which takes everything and keeps nothing
//      COM1 to COM9    serial ports; also COM followed by ¹, ² or ³
//      LPT1 to LPT9    parallel ports; also LPT followed by ¹, ² or ³
//
// A name in the device namespace, \\.\ or \\?\ followed by the name of an
// object of the system (either slash in those four characters), names that
// object: \\.\COM1 is the serial port, \\.\C: the raw volume, \\?\GLOBALROOT
// any object at all. Only a path to a file on a drive (\\?\C:\...), on a
// share (\\?\UNC\server\share\...) or on a volume (\\?\Volume{...}\...)
// is a file there, taken as it is written (the long form, which windows.cpp
// uses for long names), and \\.\NUL is NUL. A name of that namespace that
// steps up a folder (\\.\C:\..\COM1 is \\.\COM1) is taken for a device.
//
// Names come from the command line as UTF-16, and go on as UTF-8. UTF-16
// that is not valid (a surrogate without its pair, which the system allows
// in a command line and in a file name) has no UTF-8 form: such a unit is
// written as the three bytes its value would take, which no UTF-8 reader
// accepts, so that the name is refused rather than turned into another
// (U+FFFD, the usual stand-in, is a character of names of its own).
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace platform::windows {

namespace names_detail {

inline bool separator(char c) { return c == '\\' || c == '/'; }

inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool same_letters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

// A name in the device namespace: what it names, or empty for a file (see
// the top of this file).
inline std::string_view device_of_namespace(std::string_view name)
{
    const std::string_view rest = name.substr(4);
    const std::string_view object = rest.substr(0, std::min(rest.size(), rest.find_first_of("\\/")));
    for (std::size_t at = 0; at <= rest.size();) {
        const std::size_t end = std::min(rest.size(), rest.find_first_of("\\/", at));
        const std::string_view part = rest.substr(at, end - at);
        if (part == "." || part == "..")
            return object.empty() ? name : object;
        at = end + 1;
    }
    const bool below = object.size() + 1 < rest.size();   // a path below the object
    const bool drive = object.size() == 2 && object[1] == ':' && upper(object[0]) >= 'A' && upper(object[0]) <= 'Z';
    const bool volume = object.size() > 8 && same_letters(object.substr(0, 7), "Volume{") && object.back() == '}';
    if ((drive || volume || same_letters(object, "UNC")) && below)
        return {};
    if (same_letters(object, "NUL"))
        return "NUL";   // and whatever follows it: the null device takes any name below it
    return object.empty() ? name : object;
}

}  // namespace names_detail

// The device that `name` (UTF-8, a path or a bare name) stands for, in
// capitals for the names above ("AUX", "COM1", "COM\xC2\xB9", "NUL"), and as
// it is written for any other object of the device namespace ("COM1" of
// \\.\COM1, "GLOBALROOT"); empty when it stands for a file.
inline std::string_view device_named(std::string_view name)
{
    static constexpr std::string_view devices[] = {
        "CON",  "PRN",  "AUX",  "NUL",                                                     //
        "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",            //
        "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3",                                       // COM¹ COM² COM³
        "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",            //
        "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",                                       // LPT¹ LPT² LPT³
    };
    using names_detail::separator;
    if (name.size() >= 4 && separator(name[0]) && separator(name[1]) && (name[2] == '.' || name[2] == '?') &&
        separator(name[3]))
        return names_detail::device_of_namespace(name);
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
    const auto same = [name](std::string_view device) { return names_detail::same_letters(device, name); };
    const auto found = std::find_if(std::begin(devices), std::end(devices), same);
    return found == std::end(devices) ? std::string_view{} : *found;
}

// UTF-16 (a command-line argument: wchar_t on Windows) as UTF-8; a
// surrogate without its pair as the three bytes of its value, which
// valid_utf8 refuses.
template <typename Unit>
std::string utf8_of(std::basic_string_view<Unit> text)
{
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::uint32_t code = static_cast<std::uint16_t>(text[at]);
        if (code >= 0xD800 && code < 0xDC00 && at + 1 < text.size()) {
            const std::uint32_t low = static_cast<std::uint16_t>(text[at + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++at;
            }
        }
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

// Whether `text` is UTF-8 as the standard has it: each character in its
// shortest form, none above U+10FFFF, no surrogate.
inline bool valid_utf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5                 ? 4
                                                                                 : 0;
        if (length == 0 || text.size() - at < length)
            return false;
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t next = 1; next < length; ++next) {
            const auto byte = static_cast<unsigned char>(text[at + next]);
            if ((byte & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (byte & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            return false;
        at += length;
    }
    return true;
}

}  // namespace platform::windows
