#include "tests/support/fake_platform.h"

#include <algorithm>
#include <functional>

#include "platform/platform.h"

namespace fake_platform {

namespace {

// An open file: which one, and where in it the next read or write goes.
struct Open {
    std::string name;
    std::size_t position = 0;
    bool open = false;
    bool uncut = false;   // an existing output, not cut yet
};

std::vector<Open>& handles()
{
    static std::vector<Open> table;
    return table;
}

Open* open_file(const platform::File& file)
{
    if (file.handle < 0 || static_cast<std::size_t>(file.handle) >= handles().size())
        return nullptr;
    Open& entry = handles()[static_cast<std::size_t>(file.handle)];
    return entry.open ? &entry : nullptr;
}

void hold(platform::File& file, const std::string& name)
{
    handles().push_back({name, 0, true});
    file.handle = static_cast<std::intptr_t>(handles().size() - 1);
    ++world().open_files;
}

void note(const std::string& call, const platform::File& file)
{
    const Open* entry = open_file(file);
    world().calls.push_back(call + " " + (entry != nullptr ? entry->name : "(no open file)"));
}

void let_go(platform::File& file)
{
    if (Open* entry = open_file(file)) {
        entry->open = false;
        --world().open_files;
    }
    file.handle = -1;
}

}  // namespace

World& world()
{
    static World the_world;
    return the_world;
}

std::string calls_made()
{
    std::string text;
    for (const std::string& call : world().calls)
        text += "  " + call + "\n";
    return text.empty() ? "  (none)\n" : text;
}

}  // namespace fake_platform

namespace platform {

using fake_platform::world;

void start() { world().calls.push_back("start"); }

bool open_input(const char* name, File& file)
{
    world().calls.push_back(std::string("open_input ") + name);
    if (world().script.open_input_fails || !world().files.contains(name))
        return false;
    fake_platform::hold(file, name);
    return true;
}

Output open_output(const char* name, File& file)
{
    world().calls.push_back(std::string("open_output ") + name);
    if (world().script.create_output_fails)
        return Output::failed;
    const bool existing = world().files.contains(name);
    world().files[name];   // created, or the existing file as it is
    fake_platform::hold(file, name);
    fake_platform::handles().back().uncut = existing;
    return existing ? Output::existing : Output::created;
}

// The fake's files are read through any handle: no second one is needed.
bool open_to_compare(const char*, const File&, File&) { return false; }

namespace {

// The keep rule's primitives over the fake's files, exact whatever the
// script says (the rule's own failures are its test's, keep_test.cpp): a
// file is known by its name, there are no second views, and the standard
// streams go to no file of the fake.

std::optional<rules::keep::Identity> fake_identity(void*, rules::keep::Handle handle)
{
    const File file{handle};
    const fake_platform::Open* entry = fake_platform::open_file(file);
    if (entry == nullptr)
        return std::nullopt;
    return rules::keep::Identity{1, std::hash<std::string>{}(entry->name), rules::keep::Kind::plain};
}

std::optional<std::size_t> fake_read_at(void*, rules::keep::Handle handle, std::uint64_t offset,
                                        std::span<std::uint8_t> buffer)
{
    const File file{handle};
    const fake_platform::Open* entry = fake_platform::open_file(file);
    if (entry == nullptr)
        return std::nullopt;
    const fake_platform::Bytes& content = world().files[entry->name];
    const std::size_t from = std::min<std::size_t>(content.size(), static_cast<std::size_t>(offset));
    const std::size_t count = std::min(buffer.size(), content.size() - from);
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(from), count, buffer.begin());
    return count;
}

rules::keep::Opened fake_open_input(void* context, std::size_t index)
{
    Kept& kept = *static_cast<Kept*>(context);
    if (index == 0 && is_open(kept.held))
        return {rules::keep::Open::open, kept.held.handle};
    File file;
    if (!world().files.contains(kept.names[index]))
        return {rules::keep::Open::missing, rules::keep::none};
    fake_platform::hold(file, kept.names[index]);
    return {rules::keep::Open::open, file.handle};
}

void fake_close(void* context, rules::keep::Handle handle)
{
    File file{handle};
    if (handle != static_cast<Kept*>(context)->held.handle)
        fake_platform::let_go(file);
}

}  // namespace

rules::keep::Primitives keep_primitives(Kept& kept)
{
    rules::keep::Primitives primitives;
    primitives.context = &kept;
    primitives.identity = fake_identity;
    primitives.read_at = fake_read_at;
    primitives.open_input = fake_open_input;
    primitives.standard_identity = [](void*, int) -> std::optional<rules::keep::Identity> { return std::nullopt; };
    primitives.open_standard = [](void*, int) { return rules::keep::none; };
    primitives.grows_with_standard_output = [](void*, rules::keep::Handle) -> std::optional<bool> { return false; };
    primitives.close = fake_close;
    return primitives;
}

std::optional<std::uint64_t> size(const File& file)
{
    fake_platform::note("size", file);
    const fake_platform::Open* entry = fake_platform::open_file(file);
    if (world().script.size_fails || entry == nullptr)
        return std::nullopt;
    if (world().script.size_claimed)
        return world().script.size_claimed;
    return world().files[entry->name].size();
}

std::optional<std::size_t> read(const File& file, std::span<std::uint8_t> buffer)
{
    fake_platform::note("read", file);
    fake_platform::Open* entry = fake_platform::open_file(file);
    if (world().script.read_fails || entry == nullptr)
        return std::nullopt;
    const fake_platform::Bytes& content = world().files[entry->name];
    std::size_t count = std::min(buffer.size(), content.size() - std::min(entry->position, content.size()));
    if (world().script.read_at_most)
        count = std::min(count, *world().script.read_at_most);
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(entry->position), count, buffer.begin());
    entry->position += count;
    return count;
}

bool write(const File& file, std::span<const std::uint8_t> bytes)
{
    fake_platform::note("write", file);
    fake_platform::Open* entry = fake_platform::open_file(file);
    if (entry == nullptr)
        return false;
    const std::size_t count = std::min(bytes.size(), world().script.write_stores.value_or(bytes.size()));
    fake_platform::Bytes& content = world().files[entry->name];
    if (content.size() < entry->position + count)
        content.resize(entry->position + count);
    std::copy_n(bytes.begin(), count, content.begin() + static_cast<std::ptrdiff_t>(entry->position));
    entry->position += count;
    return count == bytes.size() && !world().script.write_stores;
}

bool truncate_output(const File& file)
{
    fake_platform::note("truncate_output", file);
    fake_platform::Open* entry = fake_platform::open_file(file);
    if (entry == nullptr)
        return false;
    const bool opening = entry->uncut;
    entry->uncut = false;
    if (opening ? world().script.cut_fails : world().script.empty_fails)
        return false;
    world().files[entry->name].clear();
    return true;
}

bool close_output(File& file)
{
    fake_platform::note("close_output", file);
    const fake_platform::Open* entry = fake_platform::open_file(file);
    if (entry == nullptr)
        return true;
    const bool fails = world().script.close_output_fails;
    if (fails)
        world().files[entry->name].clear();
    fake_platform::let_go(file);
    return !fails;
}

void close(File& file)
{
    if (fake_platform::open_file(file) == nullptr)
        return;
    fake_platform::note("close", file);
    fake_platform::let_go(file);
}

}  // namespace platform
