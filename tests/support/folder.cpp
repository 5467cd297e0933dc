#include "tests/support/folder.h"

#include <fstream>
#include <iterator>

#ifdef _WIN32
#include "platform/windows_api.h"
#endif

#include "tests/support/builders.h"
#include "tests/support/compare.h"

namespace folder {

namespace fs = std::filesystem;

fs::path from_utf8(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

std::string to_utf8(const fs::path& path)
{
    const std::u8string name = path.generic_u8string();
    return std::string(name.begin(), name.end());
}

Bytes read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef _WIN32
// The C run-time's folder walk, which std::filesystem uses here, stops at
// 260 characters; the system's own, given the long form of a path, does not.
namespace {

std::wstring long_form(const fs::path& path)
{
    const std::wstring full = fs::absolute(path).make_preferred().wstring();
    return full.starts_with(L"\\\\?\\") ? full : L"\\\\?\\" + full;
}

// Each name in `folder` (long form), and whether it is a folder.
std::vector<std::pair<std::wstring, bool>> names_in(const std::wstring& folder)
{
    std::vector<std::pair<std::wstring, bool>> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.emplace_back(name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

Bytes read_long(const std::wstring& file)
{
    Bytes bytes;
    const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return bytes;
    std::uint8_t buffer[65536];
    DWORD count = 0;
    while (::ReadFile(handle, buffer, sizeof buffer, &count, nullptr) && count > 0)
        bytes.insert(bytes.end(), buffer, buffer + count);
    ::CloseHandle(handle);
    return bytes;
}

void walk(const std::wstring& folder, const std::string& prefix, Snapshot& entries)
{
    for (const auto& [name, is_folder] : names_in(folder)) {
        const std::string relative = prefix + to_utf8(fs::path(name));
        const std::wstring full = folder + L"\\" + name;
        if (is_folder) {
            entries[relative] = {Entry::Kind::folder, {}, {}};
            walk(full, relative + "/", entries);
        } else {
            entries[relative] = {Entry::Kind::file, read_long(full), {}};
        }
    }
}

void remove_long(const std::wstring& folder)
{
    for (const auto& [name, is_folder] : names_in(folder)) {
        const std::wstring full = folder + L"\\" + name;
        if (is_folder)
            remove_long(full);
        else
            ::DeleteFileW(full.c_str());
    }
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

Snapshot snapshot(const fs::path& folder)
{
    Snapshot entries;
    walk(long_form(folder), "", entries);
    return entries;
}

void remove_tree(const fs::path& folder) { remove_long(long_form(folder)); }

#else

Snapshot snapshot(const fs::path& folder)
{
    Snapshot entries;
    std::error_code error;
    for (auto walk = fs::recursive_directory_iterator(folder, error); !error && walk != fs::recursive_directory_iterator();
         walk.increment(error)) {
        const fs::path& path = walk->path();
        Entry entry;
        if (walk->is_symlink()) {
            entry.kind = Entry::Kind::link;
            entry.target = to_utf8(fs::read_symlink(path));
        } else if (walk->is_directory()) {
            entry.kind = Entry::Kind::folder;
        } else if (walk->is_regular_file()) {
            entry.content = read(path);
        } else {
            entry.kind = Entry::Kind::other;
        }
        entries[to_utf8(fs::relative(path, folder))] = entry;
    }
    return entries;
}

void remove_tree(const fs::path& folder)
{
    std::error_code error;
    fs::remove_all(folder, error);
}

#endif

namespace {

const char* kind_name(Entry::Kind kind)
{
    switch (kind) {
    case Entry::Kind::file: return "a file";
    case Entry::Kind::folder: return "a folder";
    case Entry::Kind::link: return "a symbolic link";
    case Entry::Kind::other: return "neither file, folder nor link";
    }
    return "?";
}

// The layout to describe a file's bytes in, from what it should hold.
compare::Layout layout_of(const Bytes& expected)
{
    if (expected.size() == 24694)
        return compare::Layout::bmp;
    if (expected.size() == 6912)
        return compare::Layout::screen;
    return compare::Layout::bytes;
}

}  // namespace

::testing::AssertionResult same(const Snapshot& got, const Snapshot& expected)
{
    std::string differences;
    for (const auto& [name, entry] : expected) {
        const auto found = got.find(name);
        if (found == got.end()) {
            differences += "\n  " + name + ": missing";
        } else if (found->second.kind != entry.kind) {
            differences += "\n  " + name + ": " + kind_name(found->second.kind) + " where " + kind_name(entry.kind) +
                           " was expected";
        } else if (found->second.target != entry.target) {
            differences += "\n  " + name + ": points to " + found->second.target + " instead of " + entry.target;
        } else if (found->second.content != entry.content) {
            differences += "\n  " + name + ": " +
                           compare::difference(found->second.content, entry.content, layout_of(entry.content));
        }
    }
    for (const auto& [name, entry] : got)
        if (!expected.contains(name))
            differences += "\n  " + name + ": there, and not expected (" + kind_name(entry.kind) + ", " +
                           std::to_string(entry.content.size()) + " bytes)";
    if (differences.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the folder differs:" << differences;
}

void Test::put(const std::string& name, std::span<const std::uint8_t> bytes) const
{
    ASSERT_TRUE(build::save(at(name), bytes)) << "cannot write " << name;
}

}  // namespace folder
