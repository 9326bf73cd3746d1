/*
 * Runs the SQLite progress store on real files in a temporary folder and checks that values
 * outlive a reopening, a SIGKILL, a damaged file and a disk that refuses writes. The usual path is
 * to prepare a file with plain SQL, raw bytes or a forked child that gets killed, open the store
 * on it, and compare its values, its notices and the files left beside it. Taking the notices also
 * empties them, so they are taken right at the step they belong to. A store is destroyed, by its
 * scope or by reset(), before the same path is opened again as the next run of the game.
 */
#include "platform/services/progress_store.hpp"

#include "file_size_limit.hpp"
#include "file_value.hpp"
#include "temp_dir.hpp"

#include <csignal>
#include <ctime>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kerbside {
namespace {

using test_support::FileSizeLimit;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Builds a fixture file with plain SQL, the way a hand edit or an older build would leave it.
void make_database(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // SQLite leaves `message` null when the statements succeed, and a std::string must not be
    // built from null. The text is copied because the next line frees it.
    const std::string text = message != nullptr ? message : "";
    sqlite3_free(message);
    // Closed before the result is asserted: a failing ASSERT_EQ returns from this function at once
    // and would leave the connection open. It ends only this helper, not the calling test.
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << text;
}

// Lists the damaged files that were moved aside in `dir`. Names ending in "-wal" are left out, so
// a WAL kept together with its damaged file does not raise the count.
std::vector<std::filesystem::path> kept_aside_files(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto name = entry.path().filename().string();
        if (name.find(".damaged-") != std::string::npos && !name.ends_with("-wal")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Arms a kill of this process (SIGKILL: no handler runs, nothing is flushed) for when it has
// used `microseconds` of CPU time. The moment is picked by how far the work has got, not by the
// clock, so a busy machine does not move it.
void kill_self_after_cpu(long microseconds) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGKILL;
    // Must run in the child itself: timers made by timer_create are not inherited through fork.
    // The exit code 3 on failure keeps a child without a timer from passing for a killed one.
    timer_t timer{};
    if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer) != 0) _exit(3);
    itimerspec when{};
    // Splits the time into seconds and nanoseconds: 1500000 microseconds give 1 s and 500000001
    // ns. The largest remainder, 999999, gives 999999001 ns, still below the 1000000000 that
    // timer_settime would refuse.
    when.it_value.tv_sec = microseconds / 1000000;
    when.it_value.tv_nsec = (microseconds % 1000000) * 1000 + 1; // never 0, which disarms
    if (timer_settime(timer, 0, &when, nullptr) != 0) _exit(3);
}

class SqliteProgressStoreTest : public ::testing::Test {
protected:
    // Declared before `file`, whose initializer reads it. The data folder is not made here, so
    // tests that put a file in place by hand create the folder first.
    TempDir dir;
    std::filesystem::path file = progress_file(dir.path() / "data");
};

TEST_F(SqliteProgressStoreTest, WrittenValuesAreThereAfterReopening) {
    {
        auto store = SqliteProgressStore::open(file);
        EXPECT_TRUE(store->saving());
        // The two keys differ only in case and must stay two values.
        store->set_int("coins", 1200);
        store->set_int("Coins", -7);
        store->set_int("best", std::numeric_limits<std::int32_t>::min());
        store->set_text("name", "Ana \xC3\xA9");
        store->set_text("blank", "");
        // The same key is written with one type and then the other, in both orders. The last write
        // must replace the earlier one whole, so reading "car" as a number later gives 0 and
        // reading "paint" as text gives "".
        store->set_int("car", 3);
        store->set_text("car", "red");
        store->set_text("paint", "blue");
        store->set_int("paint", 5);
        store->checkpoint();
        // Comes after the checkpoint, so it cannot have been folded in by it and has to be kept on
        // its own.
        store->set_int("after_checkpoint", 1);
        EXPECT_THAT(store->take_notices(), IsEmpty());
    }
    auto store = SqliteProgressStore::open(file);
    EXPECT_THAT(store->take_notices(), IsEmpty());
    EXPECT_EQ(store->get_int("coins"), 1200);
    EXPECT_EQ(store->get_int("Coins"), -7);
    EXPECT_EQ(store->get_int("best"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(store->get_text("name"), "Ana \xC3\xA9");
    EXPECT_EQ(store->get_text("blank"), "");
    EXPECT_EQ(store->get_text("car"), "red");
    EXPECT_EQ(store->get_int("car"), 0);
    EXPECT_EQ(store->get_int("paint"), 5);
    EXPECT_EQ(store->get_text("paint"), "");
    EXPECT_EQ(store->get_int("after_checkpoint"), 1);
}

TEST_F(SqliteProgressStoreTest, AWriteSurvivesTheProcessBeingKilledRightAfterIt) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto store = SqliteProgressStore::open(file);
        store->set_int("coins", 4321);
        store->set_text("car", "red");
        raise(SIGKILL);
        // Not reached when the signal lands. Otherwise it stops the child from running on through
        // the rest of the test as a second copy of it.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An exit for some other reason would also end the child, and the checks below would then say
    // nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The WAL is still there: the store was not closed, the writes were never checkpointed.
    EXPECT_TRUE(std::filesystem::exists(file.string() + "-wal"));

    auto store = SqliteProgressStore::open(file);
    EXPECT_THAT(store->take_notices(), IsEmpty());
    EXPECT_EQ(store->get_int("coins"), 4321);
    EXPECT_EQ(store->get_text("car"), "red");
}

using test_support::value_in_file;

// Runs `body` in a child process that is killed with SIGKILL when it returns.
void in_killed_child(const std::function<void()>& body) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Locals of `body` are destroyed when it returns, so a store opened in it is closed before
        // the kill below. A body that needs the store killed while open raises SIGKILL itself.
        body();
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(SqliteProgressStoreTest, AKillInsideAGroupLeavesNoneOfItsWritesAndAfterItAll) {
    in_killed_child([&] {
        auto store = SqliteProgressStore::open(file);
        store->set_int("Dollars", 20000);
        store->transaction([&] {
            store->add_int("Dollars", -15000);
            store->set_int("car2", 1);
            raise(SIGKILL); // between the group's writes and its end
        });
    });
    {
        auto store = SqliteProgressStore::open(file);
        EXPECT_THAT(store->take_notices(), IsEmpty());
        // The first write was a commit of its own and stays, while the unfinished group is gone:
        // neither the 15000 taken nor the car shows.
        EXPECT_EQ(store->get_int("Dollars"), 20000);
        EXPECT_EQ(store->get_int("car2"), 0);
    }
    // Starts from the 20000 the first child left behind, so a whole group ends at 20000 - 15000 =
    // 5000 with car2 set.
    in_killed_child([&] {
        auto store = SqliteProgressStore::open(file);
        store->transaction([&] {
            store->add_int("Dollars", -15000);
            // The end of the inner group must not commit by itself: the check two lines down still
            // finds no car2 in the file.
            store->transaction([&] { store->set_int("car2", 1); }); // joins the outer group
            EXPECT_EQ(store->get_int("Dollars"), 5000) << "reads see the group's writes";
            EXPECT_EQ(value_in_file(file, "car2"), std::nullopt) << "nothing before the end";
        });
    });
    auto store = SqliteProgressStore::open(file);
    EXPECT_EQ(store->get_int("Dollars"), 5000);
    EXPECT_EQ(store->get_int("car2"), 1);
}

// A purchase-like pair of writes, run in a loop and killed at random moments of its work: whenever
// the kill lands, the file holds both halves of every group or neither.
TEST_F(SqliteProgressStoreTest, RandomKillsNeverSplitAGroup) {
    // A fixed seed gives the same list of CPU budgets on every run, though the exact instruction a
    // kill hits can still differ.
    std::srand(12345);
    int groups = 0;
    for (int trial = 0; trial < 25; ++trial) {
        // From 0 to 19999 microseconds of CPU time, counted from the moment the timer is armed.
        const long cpu = std::rand() % 20000;
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            auto store = SqliteProgressStore::open(file);
            // The kills are meant for the writes, so the count starts once the file is open.
            kill_self_after_cpu(cpu);
            // Has no exit of its own; only the timer's SIGKILL ends it.
            for (;;) {
                store->transaction([&] {
                    // The group keeps a rule the parent can check: after three groups Dollars is
                    // -3, cars is 3 and last is "3". The text is built from a read inside the
                    // group, so it already includes the car just added.
                    store->add_int("Dollars", -1);
                    store->add_int("cars", 1);
                    store->set_text("last", std::to_string(store->get_int("cars")));
                });
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "trial " << trial;

        // Closed at the end of the trial, before the next fork, because an SQLite connection must
        // not be carried into a child process.
        auto store = SqliteProgressStore::open(file);
        ASSERT_THAT(store->take_notices(), IsEmpty()) << "trial " << trial;
        const int cars = store->get_int("cars");
        ASSERT_EQ(store->get_int("Dollars"), -cars) << "trial " << trial;
        // A kill before the first commit leaves no "last" at all, which reads as "" and not as
        // "0".
        ASSERT_EQ(store->get_text("last"), cars == 0 ? "" : std::to_string(cars));
        // The trials share one file, so the count runs on from child to child, and the final value
        // is the total of all groups committed.
        groups = cars;
    }
    EXPECT_GT(groups, 25) << "the children got to write";
}

TEST_F(SqliteProgressStoreTest, AnExceptionInsideAGroupPutsItsValuesBack) {
    auto store = SqliteProgressStore::open(file);
    store->set_int("Dollars", 300);
    // The transaction must undo its writes and still pass the exception on to the caller.
    EXPECT_THROW(store->transaction([&] {
        store->add_int("Dollars", -100);
        store->set_int("car1", 1);
        throw std::runtime_error("refused");
    }),
                 std::runtime_error);
    EXPECT_EQ(store->get_int("Dollars"), 300);
    // The key did not exist before the group, so undoing it means it reads as missing again, which
    // gives 0.
    EXPECT_EQ(store->get_int("car1"), 0);
    // The checks above saw the values in memory; closing and reopening shows that the file was not
    // changed either.
    store.reset();
    auto reopened = SqliteProgressStore::open(file);
    EXPECT_EQ(reopened->get_int("Dollars"), 300);
    EXPECT_EQ(reopened->get_int("car1"), 0);
}

TEST_F(SqliteProgressStoreTest, HandEditedValuesAreReadAsTheGameWouldStoreThem) {
    std::filesystem::create_directories(file.parent_path());
    make_database(file,
                  "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, value NOT NULL);"
                  "INSERT INTO progress VALUES('big', 5000000000), ('small', -5000000000),"
                  "('edge', 2147483647), ('real', 3.75), ('huge_real', 1e300), ('blob', x'6869');");
    auto store = SqliteProgressStore::open(file);
    EXPECT_THAT(store->take_notices(), IsEmpty());
    // 5000000000 does not fit in 32 bits and is held at the limit, 2147483647, instead of wrapping
    // round. The negative value and the huge real are held the same way.
    EXPECT_EQ(store->get_int("big"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(store->get_int("small"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(store->get_int("edge"), 2147483647);
    // The fraction is cut off, not rounded: 3.75 gives 3 and not 4.
    EXPECT_EQ(store->get_int("real"), 3);
    EXPECT_EQ(store->get_int("huge_real"), std::numeric_limits<std::int32_t>::max());
    // The blob's bytes 68 and 69 in hex are the letters h and i, taken as text as they stand.
    EXPECT_EQ(store->get_text("blob"), "hi");
    // Adding stops at the limit as well: 2147483647 + 1 stays 2147483647.
    EXPECT_EQ(store->add_int("big", 1), std::numeric_limits<std::int32_t>::max());
}

// A damaged file is kept aside untouched, whatever can be read is carried over into a fresh
// file, and the game is told where the old one went.
struct DamageCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    // What must survive the repair. The notice has to give its size as the count of values, so an
    // empty list means a notice of 0 values.
    std::vector<std::pair<std::string, ProgressValue>> carried;
};

class DamagedFile : public SqliteProgressStoreTest,
                    public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFile, IsKeptAsideWithReadableKeysCarriedOver) {
    std::filesystem::create_directories(file.parent_path());
    GetParam().make(file);
    // Read before the store is opened, because opening moves this file away and puts a fresh one
    // at its path.
    const std::string original = read_file(file);

    auto store = SqliteProgressStore::open(file);
    const auto notices = store->take_notices();
    const auto aside = kept_aside_files(file.parent_path());
    ASSERT_THAT(aside, SizeIs(1));
    EXPECT_THAT(aside[0].filename().string(), StartsWith("progress.db.damaged-"));
    EXPECT_EQ(read_file(aside[0]), original) << "the damaged file is kept as it was";
    ASSERT_THAT(notices, SizeIs(1));
    EXPECT_THAT(notices[0], HasSubstr(aside[0].string()));
    // Stops before the plural ending, so the same check fits "1 value" and "2 values".
    EXPECT_THAT(notices[0], HasSubstr(std::to_string(GetParam().carried.size()) + " value"));
    EXPECT_TRUE(store->saving());

    // Serves as the model: both stores get the same values, so reads with the other type, such as
    // "name" as a number, are compared without spelling out the answers here.
    MemoryProgressStore expected;
    for (const auto& [key, value] : GetParam().carried)
        expected.set(key, value);
    const auto check = [&](const ProgressStore& actual) {
        for (const auto& [key, value] : GetParam().carried) {
            EXPECT_EQ(actual.get_int(key), expected.get_int(key)) << key;
            EXPECT_EQ(actual.get_text(key), expected.get_text(key)) << key;
        }
    };
    check(*store);
    store->set_int("after", 1);
    store.reset();

    // A second opening without a notice shows that the repair is done once and not repeated at
    // each start.
    auto reopened = SqliteProgressStore::open(file);
    EXPECT_THAT(reopened->take_notices(), IsEmpty()) << "the fresh file is sound";
    check(*reopened);
    EXPECT_EQ(reopened->get_int("after"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedFile,
    ::testing::Values(
        DamageCase{"GarbageBytes",
                   [](const std::filesystem::path& file) {
                       // The bytes run 3, 10, 17 and so on, wrapping at 256, so the file does not
                       // begin with the header text of an SQLite database.
                       std::string bytes(6000, '\0');
                       for (std::size_t i = 0; i < bytes.size(); ++i)
                           bytes[i] = static_cast<char>(i * 7 + 3);
                       write_file(file, bytes);
                   },
                   {}},
        DamageCase{"SomeoneElsesDatabase",
                   [](const std::filesystem::path& file) {
                       // A sound database, but with no progress table: nothing can be carried
                       // over, yet the file must still be kept aside.
                       make_database(file, "CREATE TABLE scores(name TEXT, points INTEGER);"
                                           "INSERT INTO scores VALUES('ana', 10), ('bo', 20);");
                   },
                   {}},
        DamageCase{"ProgressTableWithOtherColumns",
                   [](const std::filesystem::path& file) {
                       // The key and value columns are readable in spite of the extra one. Of the
                       // four rows, the one without a key and the one without a value are dropped,
                       // which leaves two.
                       make_database(
                           file,
                           "CREATE TABLE progress(key TEXT, value, note TEXT);"
                           "INSERT INTO progress VALUES('coins', 50, 'x'), ('name', 'Ana', 'y'),"
                           "(NULL, 3, 'z'), ('lost', NULL, 'w');");
                   },
                   {{"coins", std::int32_t{50}}, {"name", std::string("Ana")}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A real progress file with two table pages overwritten: the rows on every other page, also
// those between the bad ones, are carried over with their values.
TEST_F(SqliteProgressStoreTest, CorruptPagesLoseOnlyTheRowsOnThem) {
    constexpr int row_count = 400;
    // Counting from 1000 keeps the keys at one length and in the same order as the numbers,
    // key1000 to key1399.
    const auto key_of = [](int i) { return "key" + std::to_string(1000 + i); };
    // The row's number at the end ties a value to its key, so a repair that mixed up rows would be
    // noticed.
    const auto value_of = [](int i) {
        return std::string(100, static_cast<char>('a' + i % 26)) + std::to_string(i);
    };
    std::filesystem::create_directories(file.parent_path());
    // The page size has to be set before the first table is made; the search for leaves below
    // relies on 4096.
    std::string sql = "PRAGMA page_size=4096; CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, "
                      "value NOT NULL);"
                      "BEGIN;";
    for (int i = 0; i < row_count; ++i)
        sql += "INSERT INTO progress VALUES('" + key_of(i) + "', '" + value_of(i) + "');";
    sql += "COMMIT;";
    make_database(file, sql);

    // Table leaf pages start with 0x0D; page 1 is the schema.
    std::string bytes = read_file(file);
    constexpr std::size_t page_size = 4096;
    std::vector<std::size_t> leaves;
    // Pages are counted from 0 here, so starting at 1 skips the schema page. Leaves of the key's
    // index start with 0x0A and are not picked, so only pages with whole rows are damaged.
    for (std::size_t page = 1; (page + 1) * page_size <= bytes.size(); ++page) {
        if (bytes[page * page_size] == '\x0D') leaves.push_back(page);
    }
    // With at least 8 leaves the two picks are apart and have sound leaves on both sides: for 8
    // they are numbers 2 and 5, with 3 and 4 between them.
    ASSERT_GE(leaves.size(), 8u);
    for (const std::size_t bad : {leaves[leaves.size() / 3], leaves[leaves.size() * 2 / 3]}) {
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(bad * page_size), page_size,
                    '\xFF');
    }
    write_file(file, bytes);

    auto store = SqliteProgressStore::open(file);
    ASSERT_THAT(store->take_notices(), SizeIs(1));
    int carried = 0;
    for (int i = 0; i < row_count; ++i) {
        const std::string text = store->get_text(key_of(i));
        // No stored value is empty, so an empty text means the row was lost. A row that did come
        // through must hold its exact value.
        if (text.empty()) continue;
        ++carried;
        EXPECT_EQ(text, value_of(i));
    }
    EXPECT_FALSE(store->get_text(key_of(0)).empty()) << "rows before the bad pages";
    EXPECT_FALSE(store->get_text(key_of(row_count - 1)).empty()) << "rows after the bad pages";
    EXPECT_LT(carried, row_count);
    // Rows are spread evenly over the leaves; allow one leaf's worth of slack beyond the two lost.
    const auto per_leaf = static_cast<int>((row_count + leaves.size() - 1) / leaves.size());
    // With 12 leaves, for example, a leaf holds at most 34 rows on average, rounded up, so at
    // least 400 - 102 = 298 rows must be left.
    EXPECT_GE(carried, row_count - 3 * per_leaf) << leaves.size() << " leaves";
}

// A progress file of `rows` text values ("key1000"...) with one table leaf in the middle
// overwritten, as a disk fault would leave it.
void make_damaged_file(const std::filesystem::path& file, int rows) {
    std::filesystem::create_directories(file.parent_path());
    std::string sql = "PRAGMA page_size=4096; CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, "
                      "value NOT NULL); BEGIN;";
    for (int i = 0; i < rows; ++i)
        sql += "INSERT INTO progress VALUES('key" + std::to_string(1000 + i) + "', '" +
               std::string(60, 'v') + std::to_string(i) + "');";
    sql += "COMMIT;";
    make_database(file, sql);
    std::string bytes = read_file(file);
    std::vector<std::size_t> leaves;
    for (std::size_t page = 1; (page + 1) * 4096 <= bytes.size(); ++page) {
        if (bytes[page * 4096] == '\x0D') leaves.push_back(page);
    }
    // With three or more leaves the middle one has a sound leaf on either side, so rows before and
    // after the damage can still be read.
    ASSERT_GE(leaves.size(), 3u);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(leaves[leaves.size() / 2] * 4096), 4096,
                '\xFF');
    write_file(file, bytes);
}

// Counts the rows that still have a text. It relies on make_damaged_file storing no empty value,
// and it does not compare the contents.
int readable_rows(const ProgressStore& store, int rows) {
    int found = 0;
    for (int i = 0; i < rows; ++i)
        found += store.get_text("key" + std::to_string(1000 + i)).empty() ? 0 : 1;
    return found;
}

// A kill at any moment of a repair leaves either the damaged file, repaired again at the next
// start, or the finished repair: never an empty or half-written file in the save's place.
TEST_F(SqliteProgressStoreTest, ARepairKilledAtAnyMomentLosesNothingItCouldKeep) {
    constexpr int rows = 3000;
    make_damaged_file(file, rows);
    const std::string damaged = read_file(file);
    int expected = 0;
    {
        // An undisturbed repair of the same bytes in a folder of its own sets the number of rows
        // that the killed repairs must reach too.
        TempDir other;
        const auto copy = other.path() / "progress.db";
        write_file(copy, damaged);
        // The store is a temporary and closes at the end of this statement, before its folder is
        // removed.
        expected = readable_rows(*SqliteProgressStore::open(copy), rows);
    }
    ASSERT_GT(expected, rows / 2);

    std::srand(777);
    int killed = 0;
    for (int trial = 0; trial < 12; ++trial) {
        // Clears everything the last trial left, kept files and copies included, so that no trial
        // can gain rows from an earlier one.
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            std::filesystem::remove(entry.path());
        write_file(file, damaged);
        const long cpu = std::rand() % 40000;
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // Killed part-way through the repair, or done with it before the kill was due.
            kill_self_after_cpu(cpu);
            SqliteProgressStore::open(file);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Adds 1 only for a child ended by the signal; one that finished its repair in time exits
        // with 0 and adds nothing.
        killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;

        auto store = SqliteProgressStore::open(file);
        // Exactly the number of the undisturbed repair, whether this opening found the repair
        // finished or had to do it again.
        EXPECT_EQ(readable_rows(*store, rows), expected) << "trial " << trial;
        EXPECT_TRUE(store->saving());
        EXPECT_FALSE(std::filesystem::exists(file.string() + ".repair"));
        EXPECT_FALSE(std::filesystem::exists(file.string() + ".repaired"));
    }
    // Together with the next check this shows that the CPU budgets fall on both sides of the
    // repair's end. If all fell on one side, the trials would test only half of the promise.
    EXPECT_GT(killed, 0) << "some kills land inside the repair";
    EXPECT_LT(killed, 12) << "and some after it";
}

// The three states a killed repair can leave, set up by hand.
TEST_F(SqliteProgressStoreTest, WhatAKilledRepairLeftIsCleanedUpOrFinished) {
    std::filesystem::create_directories(file.parent_path());
    const std::string repaired = file.string() + ".repaired";
    const std::string garbage(5000, '\x5A');
    // Makes a sound progress file under the name of a finished repair, closed when the lambda
    // returns. The value 777 is stored nowhere else, so reading it back shows that this file was
    // moved in.
    const auto make_repaired = [&] {
        auto store = SqliteProgressStore::open(repaired);
        store->set_int("Dollars", 777);
    };

    // An unfinished repair beside the damaged file: thrown away, the repair is done again.
    write_file(file, garbage);
    write_file(file.string() + ".repair", "half a file");
    auto store = SqliteProgressStore::open(file);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".repair"));
    EXPECT_THAT(kept_aside_files(file.parent_path()), SizeIs(1));
    EXPECT_TRUE(store->saving());
    // Closed first, since the next step deletes the files under it.
    store.reset();

    // A finished repair with the damaged file (and its WAL) still in place: moved in.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        std::filesystem::remove(entry.path());
    make_repaired();
    write_file(file, garbage);
    write_file(file.string() + "-wal", garbage);
    store = SqliteProgressStore::open(file);
    EXPECT_EQ(store->get_int("Dollars"), 777);
    EXPECT_THAT(store->take_notices(), ElementsAre(HasSubstr("repair was interrupted")));
    const auto aside = kept_aside_files(file.parent_path());
    // One file and not two, because the WAL made of garbage is left out of this list by its name.
    ASSERT_THAT(aside, SizeIs(1));
    EXPECT_EQ(read_file(aside[0]), garbage);
    EXPECT_FALSE(std::filesystem::exists(repaired));
    store.reset();

    // A finished repair, the damaged file already moved aside.
    std::filesystem::remove(file);
    // The file kept aside in the step before stays in the folder, so it looks as it would with the
    // damaged save already moved and nothing yet at its path.
    make_repaired();
    store = SqliteProgressStore::open(file);
    EXPECT_EQ(store->get_int("Dollars"), 777);
    EXPECT_TRUE(store->saving());
}

TEST_F(SqliteProgressStoreTest, ARepairTheDiskRefusesLeavesTheDamagedFileInPlace) {
    constexpr int rows = 300;
    make_damaged_file(file, rows);
    const std::string damaged = read_file(file);
    int kept = 0;
    {
        // Declared before the store, so it is destroyed after it: the disk still refuses writes
        // while the store closes.
        FileSizeLimit full(4096);
        auto store = SqliteProgressStore::open(file);
        kept = readable_rows(*store, rows);
        EXPECT_FALSE(store->saving());
        const auto notices = store->take_notices();
        // The first notice tells what became of the damaged file, the second why nothing is being
        // saved; their order is part of the check.
        ASSERT_THAT(notices, SizeIs(2));
        EXPECT_THAT(notices[0], HasSubstr("but not saved again"));
        EXPECT_THAT(notices[1], StartsWith("progress could not be saved: "));
    }
    EXPECT_GT(kept, rows / 2) << "the game plays on with what could be read";
    EXPECT_EQ(read_file(file), damaged);
    EXPECT_THAT(kept_aside_files(file.parent_path()), IsEmpty());

    auto store = SqliteProgressStore::open(file);
    EXPECT_TRUE(store->saving());
    // With room on the disk the repair is done from the untouched file and yields the same number
    // of rows as the refused one.
    EXPECT_EQ(readable_rows(*store, rows), kept);
}

TEST_F(SqliteProgressStoreTest, KeepingAsideNeverReplacesAnEarlierKeptFile) {
    std::filesystem::create_directories(file.parent_path());
    // Whatever second the store picks for its name, an earlier file already holds it.
    std::vector<std::filesystem::path> earlier;
    const std::time_t now = std::time(nullptr);
    // Takes the names for this second and the next two, in UTC, so the store meets a taken name
    // even if the clock moves on before it opens the file.
    for (int second = 0; second < 3; ++second) {
        const std::time_t when = now + second;
        std::tm parts{};
        gmtime_r(&when, &parts);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
        earlier.push_back(file.string() + ".damaged-" + stamp);
        write_file(earlier.back(), "earlier " + std::to_string(second));
    }
    write_file(file, "not a database, not at all, not even close to one............");

    auto store = SqliteProgressStore::open(file);
    ASSERT_THAT(store->take_notices(), SizeIs(1));
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        EXPECT_EQ(read_file(earlier[i]), "earlier " + std::to_string(i));
    }
    // The three earlier files and the new one, which therefore got a name of its own.
    EXPECT_THAT(kept_aside_files(file.parent_path()), SizeIs(earlier.size() + 1));
}

TEST_F(SqliteProgressStoreTest, FailedWritesGiveOneNoticeAndAreSavedOnceWritingWorksAgain) {
    {
        auto store = SqliteProgressStore::open(file);
        store->set_int("coins", 1);
        ASSERT_THAT(store->take_notices(), IsEmpty());

        std::vector<std::string> first;
        std::vector<std::string> second;
        {
            // Makes the writes in this block fail. The first failure must give the notice; the
            // later write and the checkpoint must add none.
            FileSizeLimit full(0);
            store->set_int("coins", 2);
            first = store->take_notices();
            store->set_text("car", "blue");
            store->checkpoint();
            second = store->take_notices();
        }
        ASSERT_THAT(first, SizeIs(1));
        EXPECT_THAT(first[0], StartsWith("progress could not be saved: "));
        EXPECT_THAT(second, IsEmpty());
        EXPECT_EQ(store->get_int("coins"), 2);
        EXPECT_EQ(store->get_text("car"), "blue");

        // The first write after the disk works again. It has to bring along coins and car, which
        // so far are only in memory, and it does so without a notice.
        store->set_int("level", 3);
        EXPECT_THAT(store->take_notices(), IsEmpty());
    }
    auto store = SqliteProgressStore::open(file);
    EXPECT_THAT(store->take_notices(), IsEmpty());
    EXPECT_EQ(store->get_int("coins"), 2);
    EXPECT_EQ(store->get_text("car"), "blue");
    EXPECT_EQ(store->get_int("level"), 3);
}

TEST_F(SqliteProgressStoreTest, AGroupTheDiskRefusesStaysWholeInMemoryAndIsSavedWhole) {
    auto store = SqliteProgressStore::open(file);
    store->set_int("Dollars", 20000);
    {
        FileSizeLimit full(0);
        store->transaction([&] {
            store->add_int("Dollars", -2000);
            store->set_int("car1", 1);
        });
        EXPECT_THAT(store->take_notices(), ElementsAre(StartsWith("progress could not be saved")));
        EXPECT_EQ(store->get_int("Dollars"), 18000);
        EXPECT_EQ(store->get_int("car1"), 1);
        // The file still holds the state before the group, with neither the price taken nor the
        // car added, while memory already has both.
        EXPECT_EQ(value_in_file(file, "Dollars"), "20000");
        EXPECT_EQ(value_in_file(file, "car1"), std::nullopt);
    }
    store->set_int("Steer", 2); // the next write that works takes the whole group with it
    EXPECT_EQ(value_in_file(file, "Dollars"), "18000");
    EXPECT_EQ(value_in_file(file, "car1"), "1");
    EXPECT_EQ(value_in_file(file, "Steer"), "2");
}

TEST_F(SqliteProgressStoreTest, UnopenablePathGoesOnInMemoryWithOneNotice) {
    // The data folder's parent is a regular file, so the folder cannot be made (even by root).
    write_file(dir.path() / "data", "a file, not a folder");
    auto store = SqliteProgressStore::open(file);
    EXPECT_FALSE(store->saving());
    EXPECT_THAT(store->take_notices(), ElementsAre(StartsWith("progress could not be saved: ")));

    store->set_int("coins", 10);
    store->set_text("name", "Ana");
    store->add_int("coins", 5);
    store->checkpoint();
    // The one notice was taken right after opening; three more writes and a checkpoint must not
    // repeat it.
    EXPECT_THAT(store->take_notices(), IsEmpty());
    EXPECT_EQ(store->get_int("coins"), 15);
    EXPECT_EQ(store->get_text("name"), "Ana");
}

TEST_F(SqliteProgressStoreTest, ReadOnlyFolderKeepsSavedValuesAndGivesOneNotice) {
    // The temporary store closes at the end of this statement, so the 7 is in the file before the
    // folder becomes read-only.
    SqliteProgressStore::open(file)->set_int("coins", 7);
    ASSERT_EQ(chmod(file.parent_path().c_str(), 0555), 0);
    // Tries a real write instead of asking for the user id, so the test is skipped wherever the
    // permissions do not stop writing.
    const auto probe = file.parent_path() / "probe";
    write_file(probe, "x");
    if (std::filesystem::exists(probe)) {
        GTEST_SKIP() << "running as root: a read-only folder does not stop writes here";
    }

    auto store = SqliteProgressStore::open(file);
    EXPECT_EQ(store->get_int("coins"), 7);
    store->set_int("coins", 8);
    store->set_int("level", 2);
    // Two refused writes give one notice between them, and both values can still be read from
    // memory.
    EXPECT_THAT(store->take_notices(), ElementsAre(StartsWith("progress could not be saved: ")));
    EXPECT_EQ(store->get_int("coins"), 8);
    EXPECT_EQ(store->get_int("level"), 2);
}

} // namespace
} // namespace kerbside
