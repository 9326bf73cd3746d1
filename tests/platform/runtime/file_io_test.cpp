// The one reader of the game's files takes regular files of a bounded size and nothing else, and
// never waits on a pipe; the writers say when a write did not reach the disk.
#include "platform/runtime/file_io.hpp"
#include "platform/services/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kerbside {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using ::testing::HasSubstr;

// Puts one path of each kind in a folder and reads them all with a limit of 100 bytes. The limit
// is inclusive: the file of 100 bytes is read and the one of 101 is refused.
TEST(ReadRegularFile, TakesRegularFilesUpToTheLimitAndRefusesEverythingElse) {
    TempDir dir;
    const fs::path pipe = dir.path() / "pipe";
    // Nothing opens the other end, so a plain blocking open for reading would hang the test here
    // instead of failing it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path zero = dir.path() / "zero";
    fs::create_symlink("/dev/zero", zero);
    const fs::path folder = dir.path() / "folder";
    fs::create_directory(folder);
    write_file(dir.path() / "exact", std::string(100, 'x'));
    write_file(dir.path() / "over", std::string(101, 'x'));
    write_file(dir.path() / "empty", "");
    const fs::path through_link = dir.path() / "link";
    // A link to a regular file is read like the file, while the link to /dev/zero is refused as a
    // device: what counts is where the link leads.
    fs::create_symlink(dir.path() / "exact", through_link);

    struct Case {
        fs::path file;
        const char* why; // empty: read
        // Size expected in the buffer afterwards. Refused files expect 0, and so does the empty
        // file that is read, so the size cannot tell success from failure.
        std::size_t size;
    };
    // "exact" / "below" goes through a regular file as if it were a folder, and is expected to
    // give the same answer as a missing file.
    const Case cases[] = {
        {dir.path() / "exact", "", 100},
        {through_link, "", 100},
        {dir.path() / "empty", "", 0},
        {dir.path() / "over", "larger than 100 bytes", 0},
        {dir.path() / "missing", "no such file", 0},
        {dir.path() / "exact" / "below", "no such file", 0},
        {pipe, "a named pipe, not a file", 0},
        {zero, "a device, not a file", 0},
        {"/dev/null", "a device, not a file", 0},
        {folder, "a folder, not a file", 0},
    };
    for (const Case& c : cases) {
        // Starts with 9 bytes of old text to show that the buffer is replaced on success and
        // emptied on refusal; appending would give 109 instead of 100.
        std::string bytes = "left over", why;
        const bool read = read_regular_file(c.file, 100, bytes, why);
        EXPECT_EQ(read, std::string(c.why).empty()) << c.file << ": " << why;
        EXPECT_EQ(why, c.why) << c.file;
        EXPECT_EQ(bytes.size(), c.size) << c.file;
    }
}

TEST(ReadRegularFile, AFileWithoutReadPermissionSaysWhy) {
    // Root is not held back by permission bits, so the read would succeed and the expectation
    // would be wrong.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const fs::path locked = dir.path() / "locked";
    write_file(locked, "{}");
    fs::permissions(locked, fs::perms::none);
    std::string bytes, why;
    EXPECT_FALSE(read_regular_file(locked, 100, bytes, why));
    EXPECT_EQ(why, "cannot be read: Permission denied");
}

TEST(SizeText, NamesWholeMegabytesAndKilobytes) {
    // The units are powers of two: 16u << 20 is 16 * 1024 * 1024 and 64u << 10 is 64 * 1024. 1000
    // is no whole number of kilobytes, so it stays in bytes.
    EXPECT_EQ(size_text(16u << 20), "16 MB");
    EXPECT_EQ(size_text(64u << 10), "64 KB");
    EXPECT_EQ(size_text(1000), "1000 bytes");
}

TEST(WriteWholeFile, WritesTheBytesOrSaysWhyNot) {
    TempDir dir;
    std::string why;
    const fs::path file = dir.path() / "out.txt";
    // The old text is longer than the new one, so leftovers would show if the file were
    // overwritten without being cut short.
    write_file(file, "an older and longer text");
    ASSERT_TRUE(write_whole_file(file, "new", why)) << why;
    EXPECT_EQ(read_file(file), "new");

    const fs::path pipe = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        fs::path file;
        const char* why;
    };
    // /dev/full can be opened but refuses the bytes, so it tests a failure of the write itself;
    // the other paths already fail on opening.
    const Case cases[] = {
        {"/dev/full", "No space left on device"},
        {dir.path(), "Is a directory"},
        {dir.path() / "missing" / "out.txt", "No such file or directory"},
        // Nobody reads the pipe: refused at once instead of waited on.
        {pipe, "No such device or address"},
    };
    for (const Case& c : cases) {
        // Clears the last case's reason, so a call that fails without giving one cannot pass on
        // old text.
        why.clear();
        EXPECT_FALSE(write_whole_file(c.file, "bytes", why)) << c.file;
        EXPECT_EQ(why, c.why) << c.file;
    }
}

TEST(OutputFile, KeepsTheFirstFailureOfAFullDiskUntilItIsClosed) {
    OutputFile out;
    std::string why;
    ASSERT_TRUE(out.open("/dev/full", why)) << why;
    // More than its buffer, so the failure happens while lines are still being written.
    for (int i = 0; i < 10000; ++i)
        out.write("{\"f\":1,\"drive\":[0.5,0,0,false]}\n");
    // The loop wrote 10000 lines of 32 bytes, 320'000 in all, without looking at a result; the
    // failure is collected here.
    EXPECT_FALSE(out.close(why));
    EXPECT_EQ(why, "No space left on device");

    TempDir dir;
    // Reuses the same object, so the failure of the previous file must not carry over into this
    // one.
    ASSERT_TRUE(out.open(dir.path() / "lines", why));
    out.write("one\n");
    out.write("two\n");
    EXPECT_TRUE(out.close(why)) << why;
    // Read after close, since lines may wait in the buffer until then.
    EXPECT_EQ(read_file(dir.path() / "lines"), "one\ntwo\n");
}

} // namespace
} // namespace kerbside
