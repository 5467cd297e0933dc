#include "tests/support/compare.h"

#include <algorithm>
#include <cstdio>

namespace compare {

namespace {

std::string hex(std::uint8_t byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// The fields in front of the pixels: offset, size, name.
struct Field {
    std::size_t offset, size;
    const char* name;
};
constexpr Field fields[] = {
    {0, 2, "signature"},
    {2, 4, "file size"},
    {6, 2, "first reserved field"},
    {8, 2, "second reserved field"},
    {10, 4, "offset of the pixel data"},
    {14, 4, "size of the information header"},
    {18, 4, "width"},
    {22, 4, "height"},
    {26, 2, "planes"},
    {28, 2, "bits per pixel"},
    {30, 4, "compression"},
    {34, 4, "size of the pixel data"},
    {38, 4, "horizontal pixels per metre"},
    {42, 4, "vertical pixels per metre"},
    {46, 4, "colours used"},
    {50, 4, "important colours"},
};
constexpr std::size_t palette_start = 54;
constexpr std::size_t pixels_start = 118;
constexpr std::size_t bmp_size = 24694;

// The two pixels of a pixel-data byte, and which of them differ.
std::string pixels_of(std::size_t offset, std::uint8_t got, std::uint8_t expected)
{
    const std::size_t in_pixels = offset - pixels_start;
    const std::size_t file_row = in_pixels / 128;
    const std::size_t x = in_pixels % 128 * 2;
    const std::size_t y = 191 - file_row;
    std::string text = "pixel data, file row " + std::to_string(file_row) + " (screen line " + std::to_string(y) +
                       "): pixels (" + std::to_string(x) + ", " + std::to_string(y) + ") and (" +
                       std::to_string(x + 1) + ", " + std::to_string(y) + ")";
    const bool left = (got ^ expected) & 0xF0;
    const bool right = (got ^ expected) & 0x0F;
    if (left && right)
        return text + ", both nibbles differ";
    if (left)
        return text + ", the high nibble (pixel " + std::to_string(x) + ") differs";
    if (right)
        return text + ", the low nibble (pixel " + std::to_string(x + 1) + ") differs";
    return text;
}

std::string describe_attribute(std::uint8_t attribute)
{
    return "ink " + std::to_string(attribute & 7) + ", paper " + std::to_string(attribute >> 3 & 7) +
           ((attribute & 0x40) ? ", bright" : "") + ((attribute & 0x80) ? ", flash" : "");
}

std::string where(Layout layout, std::size_t offset)
{
    switch (layout) {
    case Layout::bmp: return where_in_bmp(offset);
    case Layout::screen: return where_in_screen(offset);
    case Layout::bytes: break;
    }
    return {};
}

}  // namespace

std::string where_in_bmp(std::size_t offset)
{
    for (const Field& field : fields)
        if (offset >= field.offset && offset < field.offset + field.size)
            return field.name + std::string(", byte ") + std::to_string(offset - field.offset + 1) + " of " +
                   std::to_string(field.size) + " (offset " + std::to_string(field.offset) + ")";
    if (offset < pixels_start) {
        static const char* const channels[] = {"blue", "green", "red", "fourth byte (always 0)"};
        const std::size_t in_palette = offset - palette_start;
        return "palette entry " + std::to_string(in_palette / 4) + ", " + channels[in_palette % 4];
    }
    if (offset < bmp_size)
        return pixels_of(offset, 0xF0, 0xF0);
    return "past the end of a 24,694-byte bitmap file";
}

std::string where_in_screen(std::size_t offset)
{
    if (offset < 6144) {
        const std::size_t third = offset / 2048, line = offset / 256 % 8, row = offset / 32 % 8;
        const std::size_t column = offset % 32;
        const std::size_t y = third * 64 + row * 8 + line;
        return "bitmap, line " + std::to_string(y) + ", pixels " + std::to_string(column * 8) + " to " +
               std::to_string(column * 8 + 7) + " (cell column " + std::to_string(column) + ")";
    }
    if (offset < 6912) {
        const std::size_t cell = offset - 6144;
        return "attribute of the cell in column " + std::to_string(cell % 32) + ", row " + std::to_string(cell / 32);
    }
    return "past the end of a 6912-byte screen";
}

std::string difference(View got, View expected, Layout layout)
{
    if (got.size() == expected.size() && std::equal(got.begin(), got.end(), expected.begin()))
        return {};
    std::string text = got.size() == expected.size()
                           ? "both " + std::to_string(got.size()) + " bytes long"
                           : std::to_string(got.size()) + " bytes where " + std::to_string(expected.size()) +
                                 " were expected";
    const std::size_t common = std::min(got.size(), expected.size());
    std::size_t first = 0;
    while (first < common && got[first] == expected[first])
        ++first;
    if (first == common)
        return text + "; " + (got.size() < expected.size() ? "what there is" : "what was expected") +
               " is the start of the other, which goes on at byte " + std::to_string(common) +
               (layout == Layout::bytes ? "" : " (" + where(layout, common) + ")");

    std::size_t differing = 0;
    for (std::size_t i = first; i < common; ++i)
        differing += got[i] != expected[i];
    text += "; first difference at byte " + std::to_string(first) + ": " + hex(got[first]) + " where " +
            hex(expected[first]) + " was expected";
    if (layout == Layout::bmp && first >= pixels_start && first < bmp_size)
        text += " (" + pixels_of(first, got[first], expected[first]) + ")";
    else if (layout == Layout::screen && first >= 6144 && first < 6912)
        text += " (" + where_in_screen(first) + ": " + describe_attribute(got[first]) + " where " +
                describe_attribute(expected[first]) + " was expected)";
    else if (layout != Layout::bytes)
        text += " (" + where(layout, first) + ")";
    text += "; " + std::to_string(differing) + (differing == 1 ? " byte differs" : " bytes differ") +
            " of the first " + std::to_string(common);
    return text;
}

}  // namespace compare
