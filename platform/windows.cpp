// Files and standard streams on Windows, through the kernel32 file calls.
//
// Names arrive as UTF-8 (the entry converts the wide command line) and are
// turned back into UTF-16 for the wide calls, so a name in any language
// reaches the file system as it was typed.
//
// The input is opened shared for reading only and stays open while the output
// is created for writing: when the output is the input, by whatever name (the
// same, another case, ./name, a hard link), the system refuses the output with
// a sharing violation and the input is never touched. What the sharing rules
// do not see (under Wine they go by the Linux file's numbers, which a FUSE view
// or an overlay changes) is the keep rule's (rules/keep.h), over the
// primitives below. Sizes are the system's (GetFileSizeEx), which has no way to
// insist on one as its file system has it now; the rule reads to the end of a
// file whatever its size.
//
// A folder is kept by its name: Windows has no calls relative to an open
// folder. Each file is named by the folder's name and its own.
#include "platform/platform.h"
#include "platform/beside.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "platform/windows_api.h"
#include "platform/windows_names.h"

namespace platform {

namespace {

HANDLE handle_of(const File& file) { return reinterpret_cast<HANDLE>(file.handle); }

void hold(File& file, HANDLE handle) { file.handle = reinterpret_cast<std::intptr_t>(handle); }

// A name whose full path is MAX_PATH characters or more goes to the system
// in the long form, \\?\C:\..., which has no such limit. Shorter names go
// as they are, so that device names (NUL, CON) keep their meaning.
std::wstring long_form(const std::wstring& name)
{
    const DWORD needed = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (needed < MAX_PATH)
        return name;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return name;
    full.resize(length);
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\"))
        return full;
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The name for the wide calls: UTF-8 to UTF-16, in the long form when it
// needs it; nothing when the name is not valid UTF-8 (a command-line
// argument that was no valid UTF-16 is not: windows_names.h).
bool wide_name(const char* name, std::wstring& wide)
{
    if (!windows::valid_utf8(name))
        return false;
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(length));
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide.data(), length) != length)
        return false;
    wide.pop_back();   // the terminating NUL, which the string keeps anyway
    wide = long_form(wide);
    return true;
}

// Whatever is read from or written to a handle in one call.
constexpr DWORD largest_transfer = 1u << 30;

DWORD transfer_size(std::size_t remaining)
{
    return remaining < largest_transfer ? static_cast<DWORD>(remaining) : largest_transfer;
}

UINT console_code_page = 0;

void restore_console_code_page()
{
    std::fflush(stdout);
    ::SetConsoleOutputCP(console_code_page);
}

}  // namespace

void start()
{
    // Messages are UTF-8 (a name is printed as typed). A console shows them
    // as such only under the UTF-8 code page; the console's own is put back
    // at exit, since the console outlives the program. Redirected output
    // gets the bytes unchanged.
    console_code_page = ::GetConsoleOutputCP();
    if (console_code_page != 0 && console_code_page != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(restore_console_code_page);
}

bool open_input(const char* name, File& file)
{
    std::wstring wide;
    if (!wide_name(name, wide))
        return false;
    // Without backup semantics a directory cannot be opened at all.
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    hold(file, handle);
    return true;
}

std::optional<std::uint64_t> size(const File& file)
{
    // A console, a pipe or a device such as NUL has no size.
    if (!is_open(file) || ::GetFileType(handle_of(file)) != FILE_TYPE_DISK)
        return std::nullopt;
    LARGE_INTEGER file_size{};
    if (!::GetFileSizeEx(handle_of(file), &file_size) || file_size.QuadPart < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(file_size.QuadPart);
}

namespace {

// Reads into `buffer` until it is full or the file ends: from the handle's
// position, or from `offset` on. The count, or nothing after a read error.
std::optional<std::size_t> read_all(HANDLE handle, std::span<std::uint8_t> buffer, std::optional<std::uint64_t> offset = {})
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        OVERLAPPED where{};
        if (offset) {
            const std::uint64_t at = *offset + done;
            where.Offset = static_cast<DWORD>(at);
            where.OffsetHigh = static_cast<DWORD>(at >> 32);
        }
        DWORD count = 0;
        if (!::ReadFile(handle, buffer.data() + done, transfer_size(buffer.size() - done), &count,
                        offset ? &where : nullptr)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)
                break;
            return std::nullopt;
        }
        if (count == 0)
            break;
        done += count;
    }
    return done;
}

}  // namespace

std::optional<std::size_t> read(const File& file, std::span<std::uint8_t> buffer)
{
    return read_all(handle_of(file), buffer);
}

Output open_output(const char* name, File& file)
{
    // A name the system takes for a device (AUX.bmp and \\.\COM1 are the
    // serial port) would send the picture there: refused, all but NUL, which
    // takes it and keeps nothing, as callers expect of it.
    const std::string_view device = windows::device_named(name);
    if (!device.empty() && device != "NUL")
        return Output::failed;
    std::wstring wide;
    if (!wide_name(name, wide))
        return Output::failed;
    // The open input lets others read it, not write it: opening the output
    // over it fails with a sharing violation before anything is cut. So does
    // a file that standard output is redirected to, which the shell holds
    // open for writing. An existing file is opened as it is, for reading too
    // (for the keep rule to compare it), and not cut.
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Output::failed;
    const bool existing = ::GetLastError() == ERROR_ALREADY_EXISTS;
    hold(file, handle);
    return existing ? Output::existing : Output::created;
}

// The output is open for reading already.
bool open_to_compare(const char*, const File&, File&) { return false; }

bool write(const File& file, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD count = 0;
        if (!::WriteFile(handle_of(file), bytes.data() + done, transfer_size(bytes.size() - done), &count,
                         nullptr) ||
            count == 0)
            return false;
        done += count;
    }
    return true;
}

bool truncate_output(const File& file)
{
    if (::GetFileType(handle_of(file)) != FILE_TYPE_DISK)
        return true;
    LARGE_INTEGER start_of_file{};
    return ::SetFilePointerEx(handle_of(file), start_of_file, nullptr, FILE_BEGIN) &&
           ::SetEndOfFile(handle_of(file));
}

bool close_output(File& file)
{
    if (!is_open(file))
        return true;
    // A second handle stays open until the close has been checked, so that
    // the file can still be emptied when the close fails. Without one, the
    // run fails here, while the file can be emptied.
    HANDLE spare = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), handle_of(file), ::GetCurrentProcess(), &spare, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        static_cast<void>(truncate_output(file));
        close(file);
        return false;
    }
    const BOOL closed = ::CloseHandle(handle_of(file));
    file.handle = -1;
    File spare_file;
    hold(spare_file, spare);
    if (!closed)
        static_cast<void>(truncate_output(spare_file));
    close(spare_file);
    return closed != 0;
}

void close(File& file)
{
    if (!is_open(file))
        return;
    ::CloseHandle(handle_of(file));
    file.handle = -1;
}

// ---- The keep rule's primitives ---------------------------------------------

namespace {

Kept& kept_of(void* context) { return *static_cast<Kept*>(context); }

HANDLE handle_of(rules::keep::Handle file) { return reinterpret_cast<HANDLE>(file); }

std::optional<rules::keep::Identity> identity_of(HANDLE handle)
{
    using rules::keep::Kind;
    switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR: return rules::keep::Identity{0, 0, Kind::device};
    case FILE_TYPE_DISK: break;
    default: return std::nullopt;   // a pipe: no numbers
    }
    // A file on a disk whose numbers the system does not give (under Wine,
    // a standard stream a POSIX shell opened) is still a plain file, under
    // numbers no other file has.
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information))
        return rules::keep::Identity{0, 0, Kind::plain};
    const bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return rules::keep::Identity{information.dwVolumeSerialNumber,
                                 (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
                                 folder ? Kind::other : Kind::plain};
}

std::optional<rules::keep::Identity> identity(void*, rules::keep::Handle file) { return identity_of(handle_of(file)); }

std::optional<std::size_t> read_at(void*, rules::keep::Handle file, std::uint64_t offset, std::span<std::uint8_t> buffer)
{
    return read_all(handle_of(file), buffer, offset);
}

// Opened for reading, shared every way, so that no other program is kept
// out (nor this one: an input is compared while nothing holds it).
HANDLE open_shared(const std::wstring& wide, DWORD flags = 0)
{
    return ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

rules::keep::Opened open_kept_input(void* context, std::size_t index)
{
    const Kept& kept = kept_of(context);
    if (index == 0 && is_open(kept.held))
        return {rules::keep::Open::open, kept.held.handle};
    std::wstring wide;
    if (!wide_name(kept.names[index], wide))
        return {rules::keep::Open::missing, rules::keep::none};   // no file can have that name
    const HANDLE handle = open_shared(wide);
    if (handle != INVALID_HANDLE_VALUE)
        return {rules::keep::Open::open, reinterpret_cast<rules::keep::Handle>(handle)};
    const DWORD error = ::GetLastError();
    return {error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? rules::keep::Open::missing
                                                                            : rules::keep::Open::failed,
            rules::keep::none};
}

HANDLE standard_handle(int stream) { return ::GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }

std::optional<rules::keep::Identity> standard_identity(void*, int stream)
{
    const HANDLE handle = standard_handle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    return identity_of(handle);
}

// The stream's file opened again for reading (ReOpenFile), once for the
// run.
std::array<rules::keep::Handle, 3> standard_reading = {rules::keep::none, rules::keep::none, rules::keep::none};
std::array<bool, 3> standard_tried = {};

rules::keep::Handle open_standard(void*, int stream)
{
    const auto index = static_cast<std::size_t>(stream);
    if (standard_tried[index])
        return standard_reading[index];
    standard_tried[index] = true;
    const HANDLE own = standard_handle(stream);
    if (own == nullptr || own == INVALID_HANDLE_VALUE)
        return rules::keep::none;
    const HANDLE reading = ::ReOpenFile(own, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (reading != INVALID_HANDLE_VALUE)
        standard_reading[index] = reinterpret_cast<rules::keep::Handle>(reading);
    return standard_reading[index];
}

std::optional<bool> grows_with_standard_output(void*, rules::keep::Handle file)
{
    File existing;
    existing.handle = file;
    const auto before = size(existing);
    if (!before || std::fflush(stdout) != 0)
        return std::nullopt;
    const auto after = size(existing);
    if (!after)
        return std::nullopt;
    return *after != *before;
}

void close_kept(void* context, rules::keep::Handle file)
{
    // Neither the input the caller holds nor a stream's file, kept open
    // for the run.
    if (file != kept_of(context).held.handle && file != standard_reading[1] && file != standard_reading[2])
        ::CloseHandle(handle_of(file));
}

}  // namespace

rules::keep::Primitives keep_primitives(Kept& kept)
{
    rules::keep::Primitives primitives;
    primitives.context = &kept;
    primitives.identity = identity;
    primitives.read_at = read_at;
    primitives.open_input = open_kept_input;
    primitives.standard_identity = standard_identity;
    primitives.open_standard = open_standard;
    primitives.grows_with_standard_output = grows_with_standard_output;
    primitives.close = close_kept;
    return primitives;
}

// ---- Many files in one run (tavo-screens) -------------------------------

namespace {

// The whole name of `leaf` in `folder`, for the wide calls.
bool wide_in(const Folder& folder, std::string_view leaf, std::wstring& wide)
{
    std::string name = folder.name;
    name += leaf;
    return wide_name(name.c_str(), wide);
}

// Removes what processes that no longer run left written beside in the
// folder: files of its stem alone.
void remove_leftovers(const Folder& folder)
{
    std::wstring pattern;
    if (!wide_in(folder, std::string(folder.stem) + "*", pattern))
        return;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    const unsigned long own = ::GetCurrentProcessId();
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        const std::string leaf = windows::utf8_of(std::wstring_view(found.cFileName));
        const auto process = beside_process(folder.stem, leaf);
        if (!process || *process == own)
            continue;
        const HANDLE running = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(*process));
        if (running != nullptr) {
            ::CloseHandle(running);
            continue;
        }
        std::wstring wide;
        if (::GetLastError() == ERROR_INVALID_PARAMETER && wide_in(folder, leaf, wide))
            ::DeleteFileW(wide.c_str());   // one left is removed by the next run
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

bool close_beside(Beside& beside)
{
    const bool closed = ::CloseHandle(handle_of(beside.file)) != 0;
    beside.file.handle = -1;
    return closed;
}

}  // namespace

bool open_sized(const char* name, File& file, std::optional<std::uint64_t>& size)
{
    if (!open_input(name, file))
        return false;
    size = platform::size(file);
    return true;
}

bool is_folder(const char* name)
{
    std::wstring wide;
    if (!wide_name(name, wide))
        return false;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::size_t folder_length(std::string_view name)
{
    const std::size_t last = name.find_last_of("\\/");
    if (last != std::string_view::npos)
        return last + 1;
    return name.size() >= 2 && name[1] == ':' ? 2 : 0;
}

bool open_folder(const char* name, std::string_view stem, Folder& folder)
{
    if (!is_folder(*name == '\0' ? "." : name))
        return false;
    folder.handle = 0;   // open: by its name
    folder.name = name;
    folder.stem = stem;
    folder.replaced = false;
    remove_leftovers(folder);
    return true;
}

// Each replace was written through (MOVEFILE_WRITE_THROUGH): nothing is
// left to flush.
bool close_folder(Folder& folder)
{
    folder.handle = -1;
    return true;
}

Written write_beside(Folder& folder, std::span<const std::uint8_t> bytes, Beside& beside)
{
    static const unsigned long process = ::GetCurrentProcessId();
    Written result;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < beside_attempts && handle == INVALID_HANDLE_VALUE; ++attempt) {
        beside.name = beside_name(folder.stem, process);
        std::wstring wide;
        if (!wide_in(folder, beside.name, wide))
            return result;
        handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS &&
            ::GetLastError() != ERROR_ALREADY_EXISTS)
            return result;   // not_created
    }
    if (handle == INVALID_HANDLE_VALUE)
        return result;
    hold(beside.file, handle);
    const auto identity = identity_of(handle);
    if (write(beside.file, bytes) && identity) {
        beside.device = identity->device;
        beside.number = identity->number;
        result.outcome = Outcome::done;
        return result;
    }
    result.outcome = Outcome::not_written;
    result.temporary = discard(folder, beside);
    return result;
}

Written take_name(Folder& folder, const char* leaf, std::span<const std::uint8_t>, Beside& beside)
{
    // Closed first (an open file is not renamed); not flushed: a new file
    // replaces nothing. A rename without MOVEFILE_REPLACE_EXISTING never
    // takes the name of a file that is there.
    Written result;
    std::wstring from, to;
    if (!close_beside(beside) || !wide_in(folder, beside.name, from) || !wide_in(folder, leaf, to) ||
        !windows::device_named(leaf).empty()) {
        result.outcome = Outcome::not_written;
        result.temporary = discard(folder, beside);
        return result;
    }
    if (::MoveFileExW(from.c_str(), to.c_str(), 0)) {
        result.outcome = Outcome::done;
        return result;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        result.outcome = Outcome::exists;   // closed, still there: for replace() or discard()
        return result;
    }
    result.outcome = Outcome::not_written;
    result.temporary = discard(folder, beside);
    return result;
}

bool open_existing(const Folder& folder, const char* leaf, File& file)
{
    std::wstring wide;
    if (!wide_in(folder, leaf, wide))
        return false;
    // With backup semantics a folder opens too, to be told for one.
    const HANDLE handle = open_shared(wide, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    hold(file, handle);
    return true;
}

bool exists(const Folder& folder, const char* leaf)
{
    std::wstring wide;
    return wide_in(folder, leaf, wide) && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Written replace(Folder& folder, const char* leaf, File& existing, Beside& beside)
{
    close(existing);
    // Flushed before it takes the name, and the name written through: else
    // a crash can leave the name with neither the old bytes nor the new. The
    // new file has a new file's attributes.
    Written result;
    std::wstring from, to;
    result.outcome = Outcome::not_written;
    if (!wide_in(folder, beside.name, from) || !wide_in(folder, leaf, to)) {
        result.temporary = discard(folder, beside);
        return result;
    }
    const HANDLE flushing = ::CreateFileW(from.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = flushing != INVALID_HANDLE_VALUE && ::FlushFileBuffers(flushing);
    if (flushing != INVALID_HANDLE_VALUE)
        ::CloseHandle(flushing);   // nothing was written through this handle: the flush has said what counts
    if (!flushed) {
        result.temporary = discard(folder, beside);
        return result;
    }
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        folder.replaced = true;
        result.outcome = Outcome::done;
        return result;
    }
    // Said to have failed: the name may hold the new file all the same, or
    // the file written beside be gone from its own.
    if (::GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
        folder.replaced = true;
        result.outcome = Outcome::renamed_unsure;
        return result;
    }
    const HANDLE now = open_shared(to);
    if (now != INVALID_HANDLE_VALUE) {
        const auto identity = identity_of(now);
        ::CloseHandle(now);
        if (identity && identity->device == beside.device && identity->number == beside.number) {
            folder.replaced = true;
            result.outcome = Outcome::renamed_unsure;
            return result;
        }
    }
    // Neither can be told for sure: the new file is left where it may be,
    // not removed (it may be the one under the name).
    result.outcome = Outcome::not_named;
    result.temporary = beside.name;
    return result;
}

std::string discard(Folder& folder, Beside& beside)
{
    if (is_open(beside.file))
        static_cast<void>(close_beside(beside));   // removed whatever the close says
    std::wstring wide;
    return wide_in(folder, beside.name, wide) && ::DeleteFileW(wide.c_str()) ? std::string() : beside.name;
}

unsigned processors()
{
    DWORD_PTR process = 0, system = 0;
    unsigned count = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) != 0)
        for (; process != 0; process &= process - 1)
            ++count;
    return count > 0 ? count : std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace platform
