// The built tavo.exe, and tavo-screens.exe, against what only Windows shows
// around them: names that are no valid UTF-16, the device namespace, and
// under Wine standard output given by a POSIX shell, as a user there starts
// it. Each case checks what is printed, the exit status and every file left
// in the folder.


#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows_api.h"
#include "tests/support/folder.h"
#include "tests/support/pictures.h"
#include "tests/support/printed.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using folder::Bytes;
using folder::Snapshot;

const Bytes screen_file = pictures::numbered();

// A surrogate without its pair, U+D800, as the test's arguments carry it
// (tests/support/process.h); and U+FFFD, which the system's conversion
// would make of it, in UTF-8.
const std::string lone_surrogate = "\xED\xA0\x80";
const std::string replacement = "\xEF\xBF\xBD";

class WindowsFaults : public folder::Test {
public:
    process::Outcome tavo(const std::vector<std::string>& arguments)
    {
        return process::run(TAVO_EXECUTABLE, arguments, root);
    }
};

// A name that is no valid UTF-16 is refused with its form's message, and
// never taken for the name the system would make of it (the surrogate as
// U+FFFD), which is a file of its own here.
TEST_F(WindowsFaults, ANameThatIsNoValidUtf16IsRefused)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string messages;
    };
    const std::vector<Case> cases = {
        {"the input", {"a" + lone_surrogate + ".scr", "out.bmp"}, printed::invalid_source},
        {"the input, the output's name derived", {"a" + lone_surrogate + ".scr"}, printed::invalid_source},
        {"the output", {"s.scr", lone_surrogate + ".bmp"}, printed::cannot_create_named},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh();
        put("s.scr", screen_file);
        put("a" + replacement + ".scr", screen_file);
        put(replacement + ".bmp", Bytes(100, 0xEE));
        const Snapshot before = now();
        const auto outcome = tavo(c.arguments);
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.output, printed::run(c.messages, true));
        EXPECT_TRUE(folder::same(now(), before));
    }
}

// tavo-screens.exe converts its arguments as strictly: a FILE that is no
// valid UTF-16 is not read, and the file the system's conversion would name
// is not written over; nor does a -d of such a name write into the folder
// it would name.
TEST_F(WindowsFaults, TavoScreensTakesNoNameThatIsNoValidUtf16ForAnother)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a FILE", {"a" + lone_surrogate + ".scr"}, "The file cannot be opened"},
        {"the folder of -d", {"-d", "d" + lone_surrogate, "s.scr"}, "There is no such folder (-d)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh();
        put("s.scr", screen_file);
        put("a" + replacement + ".scr", screen_file);
        put("a" + replacement + ".scr.bmp", Bytes(100, 0xEE));
        fs::create_directory(at("d" + replacement));
        const Snapshot before = now();
        const auto outcome = process::run(TAVO_SCREENS_EXECUTABLE, c.arguments, root, {.capture_errors = true});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_NE(outcome.errors.find(c.error), std::string::npos) << outcome.errors;
        EXPECT_TRUE(folder::same(now(), before));
    }
}

// The device namespace names the system's objects, not files: refused as
// an output like the device names. Its form of NUL takes the picture and
// keeps nothing, as NUL does.
TEST_F(WindowsFaults, TheDeviceNamespaceIsRefusedAsAnOutputButForNul)
{
    struct Case {
        const char* output;
        bool refused;
    };
    const Case cases[] = {
        {"\\\\?\\GLOBALROOT\\Device\\Null", true},
        {"\\\\.\\GLOBALROOT\\Device\\Null", true},
        {"\\\\.\\NUL", false},
    };
    put("s.scr", screen_file);
    const Snapshot before = now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const auto outcome = tavo({"s.scr", c.output});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, c.refused ? 1 : 0);
        EXPECT_EQ(outcome.output, c.refused ? printed::run(printed::cannot_create_named, true)
                                            : printed::run(printed::created(c.output), false));
        EXPECT_TRUE(folder::same(now(), before));
    }
}

// Wine's own calls, when this runs under Wine.
using unix_name_of_t = char*(CDECL*)(const WCHAR*);
using dos_name_of_t = WCHAR*(CDECL*)(const char*);

template <typename Call>
Call wine_call(const char* name)
{
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return kernel == nullptr ? nullptr : reinterpret_cast<Call>(reinterpret_cast<void*>(::GetProcAddress(kernel, name)));
}

std::string unix_name(unix_name_of_t convert, const fs::path& path)
{
    char* name = convert(fs::absolute(path).make_preferred().c_str());
    if (name == nullptr)
        return {};
    std::string unix(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return unix;
}

// Under Wine, a POSIX shell opens standard output itself (`>> log`) and
// starts tavo.exe with it: Wine's sharing rules know nothing of that file,
// so the output by the same name is found out by its growth alone. The run
// is refused, and the log keeps its line and gets the messages.
TEST_F(WindowsFaults, UnderWineStandardOutputAppendedByAPosixShellIsRefused)
{
    const auto unix_name_of = wine_call<unix_name_of_t>("wine_get_unix_file_name");
    const auto dos_name_of = wine_call<dos_name_of_t>("wine_get_dos_file_name");
    if (unix_name_of == nullptr || dos_name_of == nullptr)
        GTEST_SKIP() << "not under Wine: a POSIX shell starts tavo.exe only there";
    WCHAR* shell = dos_name_of("/bin/sh");
    if (shell == nullptr || !fs::exists(shell))
        GTEST_SKIP() << "no /bin/sh";
    const std::wstring shell_name = shell;
    ::HeapFree(::GetProcessHeap(), 0, shell);

    const std::string line = "previous\n";
    put("s.scr", screen_file);
    put("log", Bytes(line.begin(), line.end()));
    // The shell says how the run ended in a file of its own: Wine starts it
    // as a process of the system's, which has no handle to wait on.
    const std::string script = "cd \"$1\" && \"${WINELOADER:-wine}\" \"$2\" s.scr log >> log; echo $? > status.tmp && "
                               "mv status.tmp status";
    // The command line, split by the system's rules into the shell's
    // arguments: the script's own quotes escaped.
    std::wstring escaped = L"sh -c \"";
    for (const char character : script) {
        if (character == '"')
            escaped += L"\\\"";
        else
            escaped += static_cast<wchar_t>(character);
    }
    escaped += L"\" sh \"" + fs::path(unix_name(unix_name_of, root)).wstring() + L"\" \"" +
               fs::path(unix_name(unix_name_of, TAVO_EXECUTABLE)).wstring() + L"\"";

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(::CreateProcessW(shell_name.c_str(), escaped.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 root.c_str(), &startup, &child))
        << "the shell could not be started: error " << ::GetLastError();
    for (const HANDLE handle : {child.hThread, child.hProcess})
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(at("status")) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(at("status"))) << "the shell did not finish within 60 s";

    const Bytes status = get("status");
    EXPECT_EQ(std::string(status.begin(), status.end()), "1\n");
    const std::string log = line + printed::run(printed::cannot_create_named, true);
    EXPECT_TRUE(folder::same(now(), {{"s.scr", folder::file(screen_file)},
                                     {"log", folder::file(Bytes(log.begin(), log.end()))},
                                     {"status", folder::file(status)}}));
}

}  // namespace
