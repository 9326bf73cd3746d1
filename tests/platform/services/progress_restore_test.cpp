// Damage that SQL cannot read past, restored from the last good copy and a scan of the pages.

#include "platform/services/progress_store.hpp"

#include "file_value.hpp"
#include "temp_dir.hpp"

#include <csignal>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kerbside {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// Enough rows to fill many pages, so that damage can hit some and spare others. Rows 0 to 149 keep
// their first value, rows 150 to 449 get a second one.
constexpr int row_count = 450;

// Adding 1000 gives each key four digits, key1000 to key1449, so text order and number order
// agree.
std::string key_of(int i) {
    return "key" + std::to_string(1000 + i);
}
// The number at the end makes the value unique to its row: row 27 is "first ", forty times 'b',
// then "27".
std::string old_value(int i) {
    return "first " + std::string(40, static_cast<char>('a' + i % 26)) + std::to_string(i);
}
// Another prefix and capital letters keep this apart from old_value(i), so a row that mixes the
// two matches neither.
std::string new_value(int i) {
    return "second " + std::string(40, static_cast<char>('A' + i % 26)) + std::to_string(i);
}

// Works through a plain SQLite connection, so the store under test has no part in preparing the
// file.
void exec(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // Copied before the message is freed, and checked only after the close, because a failing
    // ASSERT_EQ returns at once.
    const std::string text = message != nullptr ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << text;
}

// Gives 0 if the table is not found; a caller has to rule that out before turning the page number
// into an offset.
std::int64_t root_page_of_progress(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'progress'", -1, &stmt,
                       nullptr);
    const std::int64_t root = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return root;
}

class ProgressRestoreTest : public ::testing::Test {
protected:
    // The save as a killed run leaves it: the last good copy (made when the run opened the
    // file) holds the first values; the file holds the second values of the rows after
    // `first_changed` and "Dollars", each written on its own, all folded into the main file.
    void SetUp() override {
        {
            auto store = SqliteProgressStore::open(file);
            store->transaction([&] {
                for (int i = 0; i < row_count; ++i)
                    store->set_text(key_of(i), old_value(i));
            });
        }
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // One commit per value: each stands on its own in a repair (the rows of one
            // transaction are kept or set back together).
            auto store = SqliteProgressStore::open(file);
            for (int i = first_changed; i < row_count; ++i)
                store->set_text(key_of(i), new_value(i));
            store->set_int("Dollars", 15000);
            raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        exec(file, "PRAGMA wal_checkpoint(TRUNCATE)");
        ASSERT_TRUE(std::filesystem::exists(file.string() + ".good"));
    }

    // Overwrites bytes in place and keeps the file's length. A range that ends past the file stops
    // the helper before anything is written.
    void damage(std::size_t offset, std::size_t size, char fill) {
        std::string bytes = read_file(file);
        ASSERT_LE(offset + size, bytes.size());
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), size, fill);
        write_file(file, bytes);
    }

    // Every key holds one of its two values; returns how many hold the second.
    int check_rows(const ProgressStore& store) {
        int newer = 0;
        for (int i = 0; i < row_count; ++i) {
            const std::string value = store.get_text(key_of(i));
            // Rows below first_changed never had a second value, so they must hold the first. A
            // lost row reads as empty, matches neither value and fails in the other branch.
            if (i >= first_changed && value == new_value(i)) {
                ++newer;
            } else {
                EXPECT_EQ(value, old_value(i)) << key_of(i);
            }
        }
        return newer;
    }

    // 450 / 3 = 150, which leaves 300 rows with a second value.
    static constexpr int first_changed = row_count / 3;
    TempDir dir;
    std::filesystem::path file = progress_file(dir.path() / "data");
};

TEST_F(ProgressRestoreTest, DamagedHeaderRestoresEverythingAndTakesTheNewerValues) {
    // SQLite's file header is the first 100 bytes of page 1. With it zeroed the file no longer
    // counts as a database, while the later pages with the rows are untouched.
    damage(0, 100, '\0');
    auto store = SqliteProgressStore::open(file);
    const auto notices = store->take_notices();
    ASSERT_THAT(notices, SizeIs(1));
    // Only the start of the copy's time and its UTC mark are checked, as the rest changes from run
    // to run.
    EXPECT_THAT(notices[0], HasSubstr("restored from the last good copy of 20"));
    EXPECT_THAT(notices[0], HasSubstr(" UTC"));
    EXPECT_EQ(check_rows(*store), row_count - first_changed) << "every page but the header read";
    EXPECT_EQ(store->get_int("Dollars"), 15000);
    store.reset();
    EXPECT_THAT(SqliteProgressStore::open(file)->take_notices(), IsEmpty());
}

TEST_F(ProgressRestoreTest, DamagedTableRootPageLosesNothing) {
    const std::int64_t root = root_page_of_progress(file);
    // Page 1 belongs to the schema table, so a larger number also rules out the 0 that means not
    // found.
    ASSERT_GT(root, 1);
    // Pages count from 1, so page 2 starts at byte 4096. Without its root SQL cannot reach the
    // table's leaves, yet their bytes are whole and a scan of the pages can still find the rows.
    damage(static_cast<std::size_t>(root - 1) * 4096, 4096, '\xA5');
    auto store = SqliteProgressStore::open(file);
    ASSERT_THAT(store->take_notices(), SizeIs(1));
    EXPECT_EQ(check_rows(*store), row_count - first_changed);
    EXPECT_EQ(store->get_int("Dollars"), 15000);
}

TEST_F(ProgressRestoreTest, CutFileTakesTheCopyForWhatWasCutAndTheFileForTheRest) {
    // Half of the pages are cut off.
    const auto size = std::filesystem::file_size(file);
    ASSERT_GT(size, 2 * 24576u) << "the cut must lose pages";
    std::filesystem::resize_file(file, size / 2 / 4096 * 4096);
    auto store = SqliteProgressStore::open(file);
    const auto notices = store->take_notices();
    ASSERT_THAT(notices, SizeIs(1));
    EXPECT_THAT(notices[0], HasSubstr("restored from the last good copy"));
    const int newer = check_rows(*store);
    EXPECT_GT(newer, 0) << "the rows on the pages that are left";
    EXPECT_LT(newer, row_count - first_changed) << "the rows on the cut pages are the copy's";
}

// One changed byte in a stored value no longer passes as the value.
TEST_F(ProgressRestoreTest, AFlippedByteInAValueIsCaughtAndTheValueRestored) {
    const std::string bytes = read_file(file);
    const std::string target = new_value(row_count - 1);
    const auto at = bytes.find(target);
    ASSERT_NE(at, std::string::npos);
    // Offset 10 is past the 7 bytes of "second " and inside the run of letters. For row 449 an 'H'
    // becomes 'I': the length and the record's layout stay right, so only the checksum can tell.
    damage(at + 10, 1, static_cast<char>(bytes[at + 10] ^ 0x01));
    auto store = SqliteProgressStore::open(file);
    const auto notices = store->take_notices();
    ASSERT_THAT(notices, SizeIs(1));
    EXPECT_THAT(notices[0], HasSubstr("1 stored value fails its check"));
    EXPECT_EQ(store->get_text(key_of(row_count - 1)), old_value(row_count - 1))
        << "the copy's value, not the damaged one";
    // 300 - 1: the one damaged row falls back to its first value and the others keep their second.
    EXPECT_EQ(check_rows(*store), row_count - first_changed - 1);
}

// A value longer than a page spills onto overflow pages; a repair that can no longer read the
// file by SQL still finds its newest version there, whether the checkpoint moved it into the
// file or it is only in the WAL.
TEST(ProgressLargeValues, TheNewestVersionOfAValueOnOverflowPagesSurvivesARepair) {
    const std::string older(9000, 'o');
    const std::string newer = std::string(12000, 'n') + "end";
    struct Case {
        const char* what;
        bool checkpointed;
        std::function<void(const std::filesystem::path&)> damage;
    };
    // SQL can no longer read the save: only the scan of its pages (and the WAL's) is left.
    const Case cases[] = {
        {"in the file, its header gone", true,
         [](const std::filesystem::path& file) {
             std::string bytes = read_file(file);
             std::fill_n(bytes.begin(), 100, '\0');
             write_file(file, bytes);
         }},
        {"in the WAL, the file gone", false,
         [](const std::filesystem::path& file) { std::filesystem::remove(file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = progress_file(dir.path());
        {
            auto store = SqliteProgressStore::open(file);
            store->set_text("UserName", older);
            store->set_int("Dollars", 100);
        }
        ASSERT_TRUE(std::filesystem::exists(file.string() + ".good"));
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            auto store = SqliteProgressStore::open(file);
            store->set_text("UserName", newer);
            raise(SIGKILL);
        }
        waitpid(child, nullptr, 0);
        if (c.checkpointed) exec(file, "PRAGMA wal_checkpoint(TRUNCATE)");
        c.damage(file);

        auto store = SqliteProgressStore::open(file);
        EXPECT_THAT(store->take_notices(), SizeIs(1));
        EXPECT_EQ(store->get_text("UserName"), newer);
        EXPECT_EQ(store->get_int("Dollars"), 100);
    }
}

// Overwrites page `page` (counted from 1) of a file of 4096-byte pages.
void overwrite_page(const std::filesystem::path& file, std::size_t page) {
    std::string bytes = read_file(file);
    ASSERT_GE(bytes.size(), page * 4096);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>((page - 1) * 4096), 4096, '\xA5');
    write_file(file, bytes);
}

// Opens the save in a child, runs `body` on it and kills the child while the store is still
// open: what it wrote stays in the WAL.
void killed_after(const std::filesystem::path& file,
                  const std::function<void(SqliteProgressStore&)>& body) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto store = SqliteProgressStore::open(file);
        body(*store);
        raise(SIGKILL);
    }
    waitpid(child, nullptr, 0);
}

// A WAL that is not this save's latest beside a damaged save is never replayed into it: not one
// of another save, nor an earlier one of this save. The save's own values come back, and the
// last good copy is not overwritten with the WAL's.
TEST(ProgressForeignWal, IsNotReplayedIntoADamagedSave) {
    struct Case {
        const char* what;
        // Leaves the WAL to be tried beside the save of `file` (which holds Dollars 500).
        std::function<void(const TempDir&, const std::filesystem::path&)> make_wal;
    };
    const Case cases[] = {
        {"another save's WAL",
         [](const TempDir& dir, const std::filesystem::path& file) {
             const auto other = progress_file(dir.path() / "other");
             killed_after(other, [](SqliteProgressStore& store) {
                 store.set_int("Dollars", 99999);
                 store.set_int("car4", 1);
                 store.set_text("UserName", "Bo");
             });
             std::filesystem::copy_file(other.string() + "-wal", file.string() + "-wal");
         }},
        {"an earlier WAL of this save",
         [](const TempDir& dir, const std::filesystem::path& file) {
             write_file(file.string() + "-wal", read_file(dir.path() / "earlier-wal"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = progress_file(dir.path() / "data");
        SqliteProgressStore::open(file)->set_text("UserName", "Ana");
        killed_after(file, [](SqliteProgressStore& store) { store.set_int("Dollars", 300); });
        write_file(dir.path() / "earlier-wal", read_file(file.string() + "-wal"));
        SqliteProgressStore::open(file)->set_int("Dollars", 500); // folded in at exit
        ASSERT_FALSE(std::filesystem::exists(file.string() + "-wal"));
        c.make_wal(dir, file);
        overwrite_page(file, 2); // the table's page: the WAL holds a version of it

        {
            auto store = SqliteProgressStore::open(file);
            EXPECT_THAT(store->take_notices(), Not(IsEmpty()));
            EXPECT_EQ(store->get_int("Dollars"), 500);
            EXPECT_EQ(store->get_text("UserName"), "Ana");
            EXPECT_EQ(store->get_int("car4"), 0);
        }
        EXPECT_EQ(test_support::value_in_file(file.string() + ".good", "Dollars"), "500");
        EXPECT_EQ(test_support::value_in_file(file.string() + ".good", "car4"), std::nullopt);
        bool kept_aside = false;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
            const auto name = entry.path().filename().string();
            kept_aside =
                kept_aside || (name.find("-wal") != std::string::npos && name != "progress.db-wal");
        }
        EXPECT_TRUE(kept_aside) << "the WAL is kept aside, not thrown away";
    }
}

// A purchase is two values in one transaction; when a repair can read only one of them (the
// other's page is lost), both come from the last good copy: never coins taken without the car.
TEST(ProgressWholeActions, ARepairRestoresOrDropsAGameActionsValuesTogether) {
    TempDir dir;
    const auto file = progress_file(dir.path());
    {
        auto store = SqliteProgressStore::open(file);
        store->set_int("Dollars", 20000);
        // Enough values between the two that they sit on different pages.
        for (int i = 0; i < 200; ++i)
            store->set_text("pad" + std::to_string(1000 + i), std::string(100, 'p'));
        store->set_int("car1", 0);
    }
    killed_after(file, [](SqliteProgressStore& store) {
        store.transaction([&] {
            store.add_int("Dollars", -2000);
            store.set_int("car1", 1);
        });
    });
    exec(file, "PRAGMA wal_checkpoint(TRUNCATE)");
    // The table page that holds the car's row (the key's index page holds the key too).
    const std::string bytes = read_file(file);
    std::size_t car_page = 0;
    for (std::size_t page = 1; page * 4096 < bytes.size() && car_page == 0; ++page) {
        const std::string_view content(bytes.data() + page * 4096, 4096);
        // The coins' row names the car in its batch too; the car's own page is a later one.
        if (content[0] == '\x0D' && content.find("car1") != std::string_view::npos &&
            content.find("pad1000") == std::string_view::npos)
            car_page = page + 1;
    }
    ASSERT_GT(car_page, 0u) << "the car's row must be on a page of its own, away from the coins";
    overwrite_page(file, car_page);

    auto store = SqliteProgressStore::open(file);
    EXPECT_THAT(store->take_notices(), SizeIs(1));
    const auto pair = std::make_pair(store->get_int("Dollars"), store->get_int("car1"));
    EXPECT_TRUE(pair == std::make_pair(20000, 0) || pair == std::make_pair(18000, 1))
        << "Dollars " << pair.first << ", car1 " << pair.second;
    EXPECT_EQ(store->get_text("pad1100"), std::string(100, 'p'));
}

// The save itself gone or emptied (a sync tool, a crash of the disk) beside a last good copy
// that holds the player's values: restored from the copy with one notice, and the copy is never
// replaced by the emptier state.
TEST(ProgressGoodCopy, AMissingOrEmptySaveIsRestoredFromTheLastGoodCopy) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> lose;
    };
    const Case cases[] = {
        {"missing", [](const std::filesystem::path& f) { std::filesystem::remove(f); }},
        {"empty", [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = progress_file(dir.path());
        {
            auto store = SqliteProgressStore::open(file);
            store->set_int("Dollars", 13000);
            store->set_int("car1", 1);
            store->set_text("UserName", "Ana");
        }
        ASSERT_TRUE(std::filesystem::exists(file.string() + ".good"));
        ASSERT_FALSE(std::filesystem::exists(file.string() + "-wal"));
        c.lose(file);
        {
            auto store = SqliteProgressStore::open(file);
            const auto notices = store->take_notices();
            ASSERT_THAT(notices, SizeIs(1));
            EXPECT_THAT(notices[0], HasSubstr("restored from the last good copy"));
            EXPECT_EQ(store->get_int("Dollars"), 13000);
            EXPECT_EQ(store->get_int("car1"), 1);
            EXPECT_EQ(store->get_text("UserName"), "Ana");
            EXPECT_TRUE(store->saving());
        }
        auto reopened = SqliteProgressStore::open(file);
        EXPECT_THAT(reopened->take_notices(), IsEmpty());
        EXPECT_EQ(reopened->get_int("Dollars"), 13000);
    }
}

TEST(ProgressGoodCopy, IsNeverReplacedByAFileHoldingLess) {
    TempDir dir;
    const auto file = progress_file(dir.path());
    {
        auto store = SqliteProgressStore::open(file);
        store->set_int("Dollars", 13000);
        store->set_int("car1", 1);
    }
    const std::string copy = read_file(file.string() + ".good");
    // A save with fewer values put in the save's place (an old backup, another player's start).
    std::filesystem::remove(file);
    SqliteProgressStore::open(dir.path() / "other" / "progress.db")->set_int("Steer", 1);
    std::filesystem::copy_file(dir.path() / "other" / "progress.db", file);
    {
        auto store = SqliteProgressStore::open(file);
        store->set_int("Music", 1);
        store->checkpoint();
        store->settle();
    }
    EXPECT_EQ(read_file(file.string() + ".good"), copy);
}

TEST(ProgressMigration, AFileWithoutChecksumsIsReadAndGivenThem) {
    TempDir dir;
    const auto file = dir.path() / "progress.db";
    // A table with nothing but key and value, so no row has a checksum until the store has opened
    // the file.
    exec(file, "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, value NOT NULL);"
               "INSERT INTO progress VALUES('Dollars', 15000), ('UserName', 'Ana'), ('car1', 1);");
    {
        auto store = SqliteProgressStore::open(file);
        EXPECT_THAT(store->take_notices(), IsEmpty());
        EXPECT_EQ(store->get_int("Dollars"), 15000);
        EXPECT_EQ(store->get_text("UserName"), "Ana");
        store->set_int("car2", 1);
    }
    // Makes sure the main file holds the rows as the store rewrote them before its bytes are
    // searched and changed.
    exec(file, "PRAGMA wal_checkpoint(TRUNCATE)");
    std::string bytes = read_file(file);
    const auto at = bytes.find("Ana");
    ASSERT_NE(at, std::string::npos);
    // "Ena" is as good a text as "Ana" and just as long, so SQLite reads it without complaint and
    // only the row's checksum gives it away.
    bytes[at] = 'E';
    write_file(file, bytes);
    // With no copy to restore from, the damaged value can only be dropped and read as the default,
    // while the other keys keep theirs.
    std::filesystem::remove(file.string() + ".good");
    auto store = SqliteProgressStore::open(file);
    EXPECT_THAT(store->take_notices(), ElementsAre(HasSubstr("fails its check")));
    EXPECT_EQ(store->get_text("UserName"), "") << "a damaged value is not passed off as saved";
    EXPECT_EQ(store->get_int("Dollars"), 15000);
    EXPECT_EQ(store->get_int("car1"), 1);
    EXPECT_EQ(store->get_int("car2"), 1);
}

} // namespace
} // namespace kerbside
