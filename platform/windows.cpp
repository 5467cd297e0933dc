// Files and standard streams on Windows, through the kernel32 file calls.
//
// Names arrive as UTF-8 (the entry converts the wide command line) and are
// turned back into UTF-16 for the wide calls, so a name in any language
// reaches the file system as it was typed.
//
// The input is opened shared for reading only and stays open while the output
// is created for writing: when the output is the input, by whatever name (the
// same, another case, ./name, a hard link), the system refuses the output with
// a sharing violation and the input is never touched. A second view of a
// folder that the sharing rules do not see through (under Wine they go by the
// Linux file's numbers, which a FUSE view or an overlay changes) is caught by
// the output's content: an existing file of the input's size that begins with
// what the input holds (read again at that moment, as many bytes as were read
// of it) is refused too; and so is one of the size of standard output's file
// that grows as the messages go out to it. Sizes are the system's
// (GetFileSizeEx), which has no way to insist on one as its file system has
// it now: under Wine, the size a FUSE view last gave.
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

std::optional<std::size_t> read(const File& file, std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        DWORD count = 0;
        if (!::ReadFile(handle_of(file), buffer.data() + done, transfer_size(buffer.size() - done), &count,
                        nullptr)) {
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

namespace {

// Reads into `buffer` from `offset` on until it is full or the file ends;
// the count, or nothing after a read error.
std::optional<std::size_t> read_at(const File& file, std::span<std::uint8_t> buffer, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD count = 0;
        if (!::ReadFile(handle_of(file), buffer.data() + done, transfer_size(buffer.size() - done), &count, &where)) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            return std::nullopt;
        }
        if (count == 0)
            break;
        done += count;
    }
    return done;
}

// Whether an existing file may be the input seen through another view of
// its folder: it has the input's size, and begins with what the input
// holds now, as many bytes as were read of it (`compared`): read again,
// since a writer may have changed it meanwhile. A file that cannot be read
// is taken to be it; an empty one never is, for cutting it loses nothing.
bool may_be_the_input(const File& output, const File& input, std::size_t compared)
{
    const auto output_size = size(output);
    const auto input_size = size(input);
    if (!output_size || !input_size || *output_size == 0 || *output_size != *input_size)
        return false;
    std::array<std::uint8_t, 4096> piece;
    std::array<std::uint8_t, 4096> input_piece;
    for (std::size_t done = 0; done < compared;) {
        const std::size_t wanted = std::min(compared - done, piece.size());
        const auto count = read_at(output, std::span(piece).first(wanted), done);
        const auto input_count = count ? read_at(input, std::span(input_piece).first(wanted), done) : std::nullopt;
        if (!count || !input_count)
            return true;
        if (*count != *input_count ||
            !std::equal(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*count), input_piece.begin()))
            return false;
        if (*count < wanted)
            break;
        done += wanted;
    }
    return true;
}

// Whether the existing file `output` may be the file standard output writes
// to, which the sharing rules miss where the system does not hold that file
// open itself (under Wine, standard output given by a Linux shell): it has
// that file's size and grows as the messages printed so far go out.
bool may_be_standard_output(const File& output)
{
    File standard_output;
    hold(standard_output, ::GetStdHandle(STD_OUTPUT_HANDLE));
    const auto output_size = size(output);
    const auto standard_output_size = size(standard_output);
    if (!output_size || !standard_output_size || *output_size != *standard_output_size)
        return false;
    if (std::fflush(stdout) != 0)
        return true;
    const auto now = size(output);
    return !now || *now != *output_size;
}

}  // namespace

bool create_output(const char* name, const File& input, std::span<const std::uint8_t> input_read, File& file)
{
    // A name the system takes for a device (AUX.bmp and \\.\COM1 are the
    // serial port) would send the picture there: refused, all but NUL, which
    // takes it and keeps nothing, as callers expect of it.
    const std::string_view device = windows::device_named(name);
    if (!device.empty() && device != "NUL")
        return false;
    std::wstring wide;
    if (!wide_name(name, wide))
        return false;
    // The open input lets others read it, not write it: opening the output
    // over it fails with a sharing violation before anything is cut. So does
    // a file that standard output is redirected to, which the shell holds
    // open for writing. An existing file is opened as it is (for reading
    // too, to be compared with the input), and only then cut.
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    File opened;
    hold(opened, handle);
    if (::GetLastError() == ERROR_ALREADY_EXISTS &&
        (may_be_the_input(opened, input, input_read.size()) || may_be_standard_output(opened) ||
         !truncate_output(opened))) {
        close(opened);
        return false;
    }
    file = opened;
    return true;
}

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

// ---- Many files in one run (tavo-screens) -------------------------------

namespace {

std::optional<Identity> identity_of(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &information))
        return std::nullopt;
    const bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return Identity{information.dwVolumeSerialNumber,
                    (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
                    (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow, !folder};
}

// Creates `name` anew and writes `bytes` to it; on any failure after it was
// created, removes it again. A device's name is refused, NUL too: the
// output would go to the device, or nowhere.
Written create_and_write(const char* name, std::span<const std::uint8_t> bytes)
{
    std::wstring wide;
    if (!windows::device_named(name).empty() || !wide_name(name, wide))
        return Written::not_created;
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Written::exists : Written::not_created;
    }
    File file;
    hold(file, handle);
    const bool written = write(file, bytes);
    const bool closed = ::CloseHandle(handle) != 0;
    if (written && closed)
        return Written::done;
    ::DeleteFileW(wide.c_str());
    return Written::not_written;
}

}  // namespace

std::optional<Identity> identify(const char* name)
{
    std::wstring wide;
    if (!wide_name(name, wide))
        return std::nullopt;
    // Opened for its attributes alone, which a folder allows with backup
    // semantics, and shared every way, so that no other program is kept out.
    const HANDLE handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const auto identity = identity_of(handle);
    ::CloseHandle(handle);
    return identity;
}

std::optional<Identity> identify_standard(int stream)
{
    const HANDLE handle = ::GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    return identity_of(handle);
}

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

std::optional<bool> grows_with_standard_output(const File& existing, std::uint64_t size)
{
    if (std::fflush(stdout) != 0)
        return std::nullopt;
    const auto now = platform::size(existing);
    if (!now)
        return std::nullopt;
    return *now != size;
}

Written write_new(const char* name, std::span<const std::uint8_t> bytes) { return create_and_write(name, bytes); }

Written replace(const char* name, std::span<const std::uint8_t> bytes)
{
    std::wstring wide;
    if (!windows::device_named(name).empty() || !wide_name(name, wide))
        return Written::not_created;
    // The folder: up to the last \ or /, or a drive's colon.
    const std::string_view whole(name);
    std::size_t folder_end = whole.find_last_of("\\/");
    if (folder_end == std::string_view::npos && whole.size() >= 2 && whole[1] == ':')
        folder_end = 1;
    static const unsigned long process = ::GetCurrentProcessId();
    std::string temporary;
    const Written written = write_beside(whole, folder_end == std::string_view::npos ? 0 : folder_end + 1, process,
                                         create_and_write, bytes, temporary);
    if (written != Written::done)
        return written;
    std::wstring wide_temporary;
    if (wide_name(temporary.c_str(), wide_temporary) &&
        ::MoveFileExW(wide_temporary.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING))
        return Written::done;
    ::DeleteFileW(wide_temporary.c_str());
    return Written::not_written;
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
