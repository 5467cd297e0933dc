// The built program against what only a POSIX system shows around it: a
// limit on the size of files, an output FIFO whose reader is slow, standard
// output closed, full or unread, an empty argument vector. Each case checks
// what is printed, the exit status and every file left in the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/builders.h"
#include "tests/support/folder.h"
#include "tests/support/printed.h"
#include "tests/support/process.h"
#include "tests/support/pictures.h"
#include "tests/support/same_bytes.h"
#include "tools/testcard.h"

namespace {

using folder::Bytes;
using folder::Snapshot;
using process::Stdout;

const Bytes card = build::bytes_of(testcard::draw());

Bytes picture_of(const screen::ScreenImage& image) { return pictures::bmp_of(image); }

class Faults : public folder::Test {
public:
    void SetUp() override
    {
        folder::Test::SetUp();
        put("s.scr", card);
    }

    process::Outcome tavo(const std::vector<std::string>& arguments, const process::Setting& setting = {})
    {
        return process::run(TAVO_EXECUTABLE, arguments, root, setting);
    }
};

// A disk that takes only part of the picture (here a limit on the size of
// a file): the write is made again for the rest, fails, and what was
// written is taken back. The program must not take the part for the whole.
TEST_F(Faults, AWriteTheSystemCutsShortLeavesTheOutputEmpty)
{
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "an existing output of 40,000 bytes" : "a new output");
        start_afresh();
        put("s.scr", card);
        if (existing)
            put("out.bmp", Bytes(40000, 0xEE));
        const auto outcome = tavo({"s.scr", "out.bmp"}, {.file_size_limit = 10000});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.output, printed::run(printed::created("out.bmp") + printed::cannot_write, true));
        EXPECT_TRUE(folder::same(now(), {{"s.scr", folder::file(card)}, {"out.bmp", folder::file({})}}));
    }
}

// A FIFO as the output, its reader slow and its buffer small: the program
// waits for the reader, however long, and the reader gets the picture.
TEST_F(Faults, AnOutputFifoWithASlowReaderGetsThePicture)
{
    ASSERT_EQ(::mkfifo(at("out.fifo").c_str(), 0644), 0);
    const int reader = ::open(at("out.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_NE(reader, -1);
    ASSERT_NE(::fcntl(reader, F_SETPIPE_SZ, 4096), -1);

    std::atomic<bool> finished = false;
    Bytes received;
    std::thread slow([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        char buffer[1024];
        while (std::chrono::steady_clock::now() < give_up) {
            pollfd ready{reader, POLLIN, 0};
            ::poll(&ready, 1, 20);
            const ssize_t count = ::read(reader, buffer, sizeof buffer);
            if (count > 0) {
                received.insert(received.end(), buffer, buffer + count);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else if (count == 0 && finished) {
                break;   // the program has closed its end
            } else if (count == -1 && errno != EAGAIN && errno != EINTR) {
                break;
            }
        }
    });
    const auto outcome = tavo({"s.scr", "out.fifo"});
    finished = true;
    slow.join();
    ::close(reader);

    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.output, printed::run(printed::created("out.fifo"), false));
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_TRUE(same::bmp(received, picture_of(testcard::draw())));
}

// A file that holds less than its size says (a file of the kernel's,
// which claims a page and holds a line): what it holds is the screen, and
// the end of the file ends the reading.
TEST_F(Faults, AFileThatHoldsLessThanItsSizeIsReadToItsEnd)
{
    const char* const shorter = "/sys/devices/system/cpu/online";
    const Bytes content = folder::read(shorter);
    std::error_code error;
    const auto claimed = std::filesystem::file_size(shorter, error);
    if (error || content.size() < 2 || content.size() > 6144 || claimed <= content.size())
        GTEST_SKIP() << shorter << " is not here, or holds what its size says";
    const auto outcome = tavo({shorter, "out.bmp"});
    ASSERT_TRUE(outcome.finished) << "still reading at the time limit";
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.output, printed::run(printed::created("out.bmp") + printed::black_white_on, false));
    screen::ScreenImage image;
    std::copy(content.begin(), content.end(), image.memory.begin());
    std::fill(image.memory.begin() + 6144, image.memory.end(), std::uint8_t{7});   // white on black
    EXPECT_TRUE(same::bmp(get("out.bmp"), picture_of(image)));
}

// Standard output as the output: a file or a pipe would get the picture
// mixed into the messages, and is refused; a device takes it.
TEST_F(Faults, StandardOutputAsTheOutputIsRefusedUnlessADevice)
{
    struct Case {
        const char* what;
        Stdout where;
        std::string messages;   // what standard output holds afterwards, when it is read
        int exit_status;
    };
    const Case cases[] = {
        {"a pipe", Stdout::captured, printed::run(printed::cannot_create_named, true), 1},
        {"a file", Stdout::file, printed::run(printed::cannot_create_named, true), 1},
        {"the null device", Stdout::null, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot before = now();
        const auto outcome = tavo({"s.scr", "/dev/stdout"}, {.where = c.where});
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.exit_status, c.exit_status);
        EXPECT_EQ(outcome.output, c.messages);
        EXPECT_TRUE(folder::same(now(), before));
    }
}

// Messages are lost when standard output is closed, full or unread; the
// conversion is not, and the exit status still tells success from failure.
TEST_F(Faults, StandardOutputThatCannotBeWrittenChangesNothingElse)
{
    screen::ScreenImage inverted = testcard::draw();
    for (std::size_t i = 0; i < 6144; ++i)
        inverted.memory[i] = static_cast<std::uint8_t>(~inverted.memory[i]);
    for (const Stdout where : {Stdout::closed, Stdout::also_stdin, Stdout::full, Stdout::broken_pipe}) {
        SCOPED_TRACE(static_cast<int>(where));
        start_afresh();
        put("s.scr", card);
        const auto converted = tavo({"-i", "s.scr", "out.bmp"}, {.where = where});
        ASSERT_TRUE(converted.finished);
        EXPECT_EQ(converted.exit_status, 0);
        const auto plain = tavo({"s.scr"}, {.where = where});
        ASSERT_TRUE(plain.finished);
        EXPECT_EQ(plain.exit_status, 0);
        // An existing output is opened after the input: with the standard
        // descriptors closed it must not take the place of standard output.
        put("old.bmp", Bytes(40000, 0xEE));
        const auto replaced = tavo({"s.scr", "old.bmp"}, {.where = where});
        ASSERT_TRUE(replaced.finished);
        EXPECT_EQ(replaced.exit_status, 0);
        const auto refused = tavo({"-b", "-n", "s.scr", "refused.bmp"}, {.where = where});
        ASSERT_TRUE(refused.finished);
        EXPECT_EQ(refused.exit_status, 1);
        const auto missing = tavo({"nothing.scr"}, {.where = where});
        ASSERT_TRUE(missing.finished);
        EXPECT_EQ(missing.exit_status, 1);
        EXPECT_TRUE(folder::same(now(), {{"s.scr", folder::file(card)},
                                         {"out.bmp", folder::file(picture_of(inverted))},
                                         {"s.scr.bmp", folder::file(picture_of(testcard::draw()))},
                                         {"old.bmp", folder::file(picture_of(testcard::draw()))},
                                         {"refused.bmp", folder::file({})}}));
    }
}

// A program started with no argument vector at all, not even its own name,
// has nothing to do.
TEST_F(Faults, AnEmptyArgumentVectorIsAUsageError)
{
    if (process::emulated())
        GTEST_SKIP() << "an emulator needs the program's name to start it";
    const Snapshot before = now();
    const auto outcome = tavo({}, {.program_name = false});
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.output, printed::run("", true));
    EXPECT_TRUE(folder::same(now(), before));
}

}  // namespace
