// The store's own thread: the WAL checkpoint and the last good copy happen there, not inside a
// write on the game thread, and the writes made meanwhile are all kept.
#include "platform/services/progress_store.hpp"

#include "file_value.hpp"
#include "temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace kerbside {
namespace {

using test_support::TempDir;
using ::testing::IsEmpty;

// A key's value in a database file read on its own, without any WAL beside it: what the main
// file (or a copy) itself holds.
std::optional<std::string> value_alone(const TempDir& dir, const std::filesystem::path& file,
                                       const std::string& key) {
    const auto alone = dir.path() / "alone.db";
    std::filesystem::remove(alone);
    std::filesystem::copy_file(file, alone);
    return test_support::value_in_file(alone, key);
}

class ProgressKeeperTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path file = progress_file(dir.path() / "data");
    std::filesystem::path good = file.string() + ".good";
};

TEST_F(ProgressKeeperTest, ASceneChangeFoldsTheWalIntoTheFileAndRefreshesTheCopy) {
    auto store = SqliteProgressStore::open(file);
    store->set_int("Dollars", 15000);
    store->set_text("UserName", "Ana");
    EXPECT_EQ(value_alone(dir, file, "Dollars"), std::nullopt) << "still only in the WAL";
    EXPECT_EQ(value_alone(dir, good, "Dollars"), std::nullopt);

    store->checkpoint();
    store->settle();
    EXPECT_EQ(value_alone(dir, file, "Dollars"), "15000");
    EXPECT_EQ(value_alone(dir, file, "UserName"), "Ana");
    EXPECT_EQ(value_alone(dir, good, "Dollars"), "15000");
    EXPECT_THAT(store->take_notices(), IsEmpty());
}

TEST_F(ProgressKeeperTest, ALongRunWithoutASceneChangeIsCheckpointedAsItGoes) {
    auto store = SqliteProgressStore::open(file);
    for (int i = 1; i <= 1500; ++i)
        store->set_int("n", i);
    store->settle();
    const auto in_file = value_alone(dir, file, "n");
    ASSERT_TRUE(in_file.has_value()) << "no checkpoint ran in 1500 commits";
    EXPECT_GE(std::stoi(*in_file), 1000);
}

TEST_F(ProgressKeeperTest, WritesMadeWhileTheThreadWorksAreAllKept) {
    {
        auto store = SqliteProgressStore::open(file);
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 50; ++i) {
                store->add_int("Dollars", 1);
                store->transaction([&] {
                    store->add_int("Dollars", 1);
                    store->set_text("last", std::to_string(round * 50 + i));
                });
            }
            store->checkpoint(); // not waited for: the next writes run alongside
        }
        EXPECT_THAT(store->take_notices(), IsEmpty());
    }
    auto store = SqliteProgressStore::open(file);
    EXPECT_THAT(store->take_notices(), IsEmpty());
    EXPECT_EQ(store->get_int("Dollars"), 2000);
    EXPECT_EQ(store->get_text("last"), "999");
    // The copy made at exit holds the end of the run.
    EXPECT_EQ(value_alone(dir, good, "Dollars"), "2000");
}

} // namespace
} // namespace kerbside
