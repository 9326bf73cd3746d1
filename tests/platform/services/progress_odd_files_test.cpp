// Odd files and disks under the save: whatever is at its path, however the disk answers, the
// game plays on, tells the player once and saves everything as soon as it can.

#include "platform/services/progress_store.hpp"

#include "file_size_limit.hpp"
#include "temp_dir.hpp"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kerbside {
namespace {

using test_support::FileSizeLimit;
using test_support::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Each test has a temporary folder of its own and plants the odd file or the failing disk itself
// before, or while, a store runs there.
class ProgressOddFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A store that hangs on a named pipe fails the test instead of hanging it.
        alarm(60);
        // The tests plant entries beside the save before a store has been opened, and
        // directory_iterator in moved_aside() throws if this folder is missing.
        std::filesystem::create_directories(file.parent_path());
    }
    // Cancels the pending alarm; left running, its signal would kill the whole test process during
    // some later test.
    void TearDown() override { alarm(0); }

    // Goes by the mark in the name, so the new save and the files SQLite or the store puts beside
    // it are not counted.
    std::vector<std::filesystem::path> moved_aside() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
            if (entry.path().filename().string().find(".not-a-file-") != std::string::npos)
                found.push_back(entry.path());
        }
        return found;
    }

    TempDir dir;
    std::filesystem::path file = progress_file(dir.path() / "data");
};

TEST_F(ProgressOddFilesTest, ANamedPipeOrAFolderAtTheSavesPathIsMovedAside) {
    struct Case {
        // Used in the trace and also in the expected notice, so it has to match the store's
        // wording after "was ".
        const char* what;
        std::string path;
        std::function<void(const std::string&)> make;
    };
    // The last case blocks only the WAL's path: no save exists yet, and the pipe beside it must be
    // moved away just the same.
    const Case cases[] = {
        {"a named pipe", file.string(), [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
        {"a folder", file.string(),
         [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"a named pipe", file.string() + "-wal",
         [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " as " + c.what);
        // All cases share one fixture. An entry left by the case before would spoil the count of
        // one moved entry below.
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::create_directories(file.parent_path());
        c.make(c.path);
        {
            // The store lives in a block so that it is closed, and its write is on disk, before
            // the folder is searched and the save reopened.
            auto store = SqliteProgressStore::open(file);
            EXPECT_TRUE(store->saving());
            EXPECT_THAT(store->take_notices(),
                        ElementsAre(HasSubstr("was " + std::string(c.what))));
            store->set_int("Dollars", 15000);
        }
        EXPECT_THAT(moved_aside(), SizeIs(1));
        auto reopened = SqliteProgressStore::open(file);
        EXPECT_THAT(reopened->take_notices(), IsEmpty());
        EXPECT_EQ(reopened->get_int("Dollars"), 15000);
    }
}

// A disk full at the start: the game plays on in memory, and once there is room again the file
// is opened after all and takes everything written meanwhile.
TEST_F(ProgressOddFilesTest, AFullDiskAtTheStartIsTriedAgainOnceThereIsRoom) {
    std::unique_ptr<SqliteProgressStore> store;
    {
        // The limit lasts to the end of this block, so the opening, the writes and the first
        // checkpoint all meet it.
        FileSizeLimit full(0);
        store = SqliteProgressStore::open(file);
        EXPECT_FALSE(store->saving());
        store->set_int("Dollars", 15000);
        store->transaction([&] {
            store->add_int("Dollars", -2000);
            store->set_int("car1", 1);
        });
        // This retry fails as well, and it must do so silently: the single notice expected below
        // stands for the opening, the writes and this checkpoint together.
        store->checkpoint();
        EXPECT_FALSE(store->saving());
        EXPECT_THAT(store->take_notices(), ElementsAre(StartsWith("progress could not be saved")));
    }
    store->checkpoint(); // a scene change
    EXPECT_TRUE(store->saving());
    EXPECT_THAT(store->take_notices(), ElementsAre("progress is saved again"));
    store->set_text("UserName", "Ana");
    store.reset();

    auto reopened = SqliteProgressStore::open(file);
    EXPECT_THAT(reopened->take_notices(), IsEmpty());
    // 15000 - 2000, both written while no file was open.
    EXPECT_EQ(reopened->get_int("Dollars"), 13000);
    EXPECT_EQ(reopened->get_int("car1"), 1);
    EXPECT_EQ(reopened->get_text("UserName"), "Ana");
}

TEST_F(ProgressOddFilesTest, AWriteRefusedByAnotherProgramsLockIsSavedAtExit) {
    auto store = SqliteProgressStore::open(file);
    store->set_int("Dollars", 100);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once without changing anything, so the store's next
    // write is refused while the other connection holds it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->add_int("Dollars", 20);
    EXPECT_THAT(store->take_notices(), ElementsAre(StartsWith("progress could not be saved")));
    // The lock has to be gone before the store is destroyed, because the save at exit is what
    // brings the file from 100 to 120.
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    store.reset(); // a normal exit
    EXPECT_EQ(SqliteProgressStore::open(file)->get_int("Dollars"), 120);
}

// Another program (a backup tool, an SQL shell) holding the save locked while the game starts:
// its reads are refused as busy, which says nothing about the save. Nothing is moved aside, the
// game plays on with the values the save holds (its WAL's too), and saves once the lock is gone.
TEST_F(ProgressOddFilesTest, ASaveLockedByAnotherProgramIsNotTakenForDamage) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto store = SqliteProgressStore::open(file);
        store->set_int("Dollars", 15000);
        store->transaction([&] {
            store->add_int("Dollars", -2000);
            store->set_int("car1", 1);
        });
        raise(SIGKILL); // the purchase is only in the WAL
    }
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(std::filesystem::exists(file.string() + "-wal"));

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    auto store = SqliteProgressStore::open(file);
    const auto notices = store->take_notices();
    EXPECT_THAT(notices, ElementsAre(StartsWith("progress could not be saved")));
    EXPECT_EQ(store->get_int("Dollars"), 13000) << "the WAL's values are the save's";
    EXPECT_EQ(store->get_int("car1"), 1);
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".foreign-"), std::string::npos)
            << entry.path();
    store->add_int("Dollars", 20);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    store->checkpoint(); // a scene change: tried again
    EXPECT_TRUE(store->saving());
    store.reset();
    auto reopened = SqliteProgressStore::open(file);
    EXPECT_THAT(reopened->take_notices(), IsEmpty());
    EXPECT_EQ(reopened->get_int("Dollars"), 13020);
    EXPECT_EQ(reopened->get_int("car1"), 1);
}

// A run on a read-only save (its file's permissions taken away) leaves files this run may not
// write, made with the file's permissions; once the permissions are put right, the next run
// must save again. Played as a user other than root (root writes read-only files anyway).
TEST_F(ProgressOddFilesTest, AfterARunOnAReadOnlySaveTheNextRunSavesAgain) {
    const uid_t player = geteuid() == 0 ? 65534 : geteuid();
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.path().c_str(), player, player), 0);
        ASSERT_EQ(chown(file.parent_path().c_str(), player, player), 0);
    }
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(player) != 0 || setuid(player) != 0)) _exit(10);
        SqliteProgressStore::open(file)->set_int("Dollars", 5);
        if (chmod(file.c_str(), 0444) != 0) _exit(11);
        {
            auto read_only = SqliteProgressStore::open(file);
            if (read_only->saving() || read_only->get_int("Dollars") != 5) _exit(12);
        }
        if (chmod(file.c_str(), 0644) != 0) _exit(13);
        {
            auto store = SqliteProgressStore::open(file);
            if (!store->saving()) _exit(14);
            if (!store->take_notices().empty()) _exit(15);
            store->set_int("Dollars", 6);
            if (!store->take_notices().empty()) _exit(16);
        }
        _exit(SqliteProgressStore::open(file)->get_int("Dollars") == 6 ? 0 : 17);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: cannot become the player, 12: the read-only run, 14-16: not saving after the "
           "permissions were put right, 17: the value was not saved";
}

TEST_F(ProgressOddFilesTest, AReadOnlyShmLeftByAnEarlierRunDoesNotBlockSaving) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files anyway";
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The store is a temporary, destroyed at the end of this statement, so it is closed
        // properly before _exit ends the child without running the test program's own exit steps.
        SqliteProgressStore::open(file)->set_int("Dollars", 5);
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    // What a read-only run leaves: a -shm file this run may not write.
    const std::string shm = file.string() + "-shm";
    test_support::write_file(shm, std::string(32768, '\0'));
    // The mode comes after the content, since it takes away the permission needed to write it.
    ASSERT_EQ(chmod(shm.c_str(), 0444), 0);
    {
        auto store = SqliteProgressStore::open(file);
        EXPECT_TRUE(store->saving());
        EXPECT_THAT(store->take_notices(), IsEmpty());
        store->set_int("Dollars", 6);
    }
    // Read through a new store, so the 6 comes from disk and not from the memory of the store that
    // wrote it.
    EXPECT_EQ(SqliteProgressStore::open(file)->get_int("Dollars"), 6);
}

} // namespace
} // namespace kerbside
