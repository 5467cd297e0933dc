#include "tests/support/process.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/windows_api.h"

namespace process {

namespace {

std::wstring widen(const std::string& text)
{
    if (text.empty())
        return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// One argument as the runtime's start-up will split it back out: quoted
// when it is empty or holds a blank or a quote, with each quote escaped and
// each run of backslashes before a quote (or before the closing quote)
// doubled.
std::wstring quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        result.append(character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result.push_back(character);
    }
    result.append(backslashes * 2, L'\\');
    result.push_back(L'"');
    return result;
}

HANDLE inheritable_file(const std::filesystem::path& name, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &security, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// This process's standard error for the child's, or the null device.
HANDLE inheritable_error()
{
    HANDLE copy = nullptr;
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE &&
        ::DuplicateHandle(::GetCurrentProcess(), error, ::GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS))
        return copy;
    return inheritable_file(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
}

}  // namespace

bool emulated() { return false; }

Outcome run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& directory, const Setting& setting)
{
    Outcome outcome;
    // Standard output captured is all there is here.
    if (setting.where != Stdout::captured || setting.file_size_limit != -1 || !setting.program_name)
        return outcome;

    // Standard output goes to a file beside the folder, read back as bytes:
    // carriage returns and all.
    const std::filesystem::path capture = directory.parent_path() / (directory.filename().wstring() + L".stdout");
    const std::filesystem::path application = std::filesystem::absolute(program);
    std::wstring command_line = quoted(application.wstring());
    for (const std::string& argument : arguments)
        command_line += L" " + quoted(widen(argument));

    const HANDLE input = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE output = inheritable_file(capture, GENERIC_WRITE, CREATE_ALWAYS);
    const std::filesystem::path errors = directory.parent_path() / (directory.filename().wstring() + L".stderr");
    const HANDLE error = setting.capture_errors ? inheritable_file(errors, GENERIC_WRITE, CREATE_ALWAYS) : inheritable_error();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION child{};
    const bool started = output != INVALID_HANDLE_VALUE &&
                         ::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, directory.c_str(), &startup, &child);
    for (const HANDLE handle : {input, output, error})
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    if (!started)
        return outcome;

    const auto limit = static_cast<DWORD>(std::max<long long>(0, setting.limit.count()));
    if (::WaitForSingleObject(child.hProcess, limit) == WAIT_OBJECT_0) {
        outcome.finished = true;
    } else {
        ::TerminateProcess(child.hProcess, 1);
        ::WaitForSingleObject(child.hProcess, INFINITE);
    }
    DWORD status = 0;
    const bool exited = ::GetExitCodeProcess(child.hProcess, &status);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    // Codes from 0xC0000000 up are the system's for a crash, not an exit.
    if (outcome.finished && exited && status < 0xC0000000u)
        outcome.exit_status = static_cast<int>(status);

    std::ifstream in(capture, std::ios::binary);
    outcome.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(capture);
    if (setting.capture_errors) {
        std::ifstream error_in(errors, std::ios::binary);
        outcome.errors.assign(std::istreambuf_iterator<char>(error_in), std::istreambuf_iterator<char>());
        error_in.close();
        std::filesystem::remove(errors);
    }
    return outcome;
}

std::filesystem::path make_temporary_directory()
{
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    const unsigned long long stamp = ::GetTickCount64() ^ (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32);
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        const std::filesystem::path candidate = base / ("tavo-test-" + std::to_string(stamp + attempt));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error))
            return candidate;
    }
    std::abort();
}

}  // namespace process
