// A folder of its own for each test that runs the program, the files in it,
// and a comparison of everything in it, before and after, that names each
// file that came, went or changed, and says how.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace folder {

using Bytes = std::vector<std::uint8_t>;

// Between a folder and a name in what the programs print: the system's own
// separator.
#ifdef _WIN32
inline const std::string separator = "\\";
#else
inline const std::string separator = "/";
#endif

// File names are UTF-8 strings in the tests, on every system.
std::filesystem::path from_utf8(const std::string& name);
std::string to_utf8(const std::filesystem::path& path);

// The whole content of a file; empty when it cannot be read.
Bytes read(const std::filesystem::path& file);

// What is in a folder: every name below it (folders included, links not
// followed), and for a file its content, for a link where it points.
struct Entry {
    enum class Kind { file, folder, link, other } kind = Kind::file;
    Bytes content;
    std::string target;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

Snapshot snapshot(const std::filesystem::path& folder);

// A file's entry, for a Snapshot written out by hand.
inline Entry file(const Bytes& content) { return {Entry::Kind::file, content, {}}; }

// Passes when both hold the same; otherwise names each difference.
::testing::AssertionResult same(const Snapshot& got, const Snapshot& expected);

// Removes a folder and everything in it, however deep.
void remove_tree(const std::filesystem::path& folder);

// The test's own folder, new for each test, removed after it.
class Test : public ::testing::Test {
public:
    void SetUp() override { root = process::make_temporary_directory(); }
    void TearDown() override { remove_tree(root); }

    // An empty folder again, for the next case of a table.
    void start_afresh()
    {
        remove_tree(root);
        std::filesystem::create_directory(root);
    }

    std::filesystem::path at(const std::string& name) const { return root / from_utf8(name); }
    void put(const std::string& name, std::span<const std::uint8_t> bytes) const;
    Bytes get(const std::string& name) const { return read(at(name)); }
    Snapshot now() const { return snapshot(root); }

    std::filesystem::path root;
};

}  // namespace folder
