// One game at a time on a save: a second copy of the game started on a save that another one has
// open is refused with a message and a failing exit, instead of playing on and writing back
// values the first one has changed since.
#include "platform/services/progress_store.hpp"
#include "support/run_program.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kerbside {
namespace {

using ::testing::HasSubstr;

struct Folder {
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kerbside-lock-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

TEST(SaveLock, ASecondGameOnTheSameSaveIsRefused) {
    Folder data;
    ASSERT_FALSE(data.path.empty());
    const std::string run = "--headless --no-ads --data-dir " + data.path.string() + " --seconds 1";
    {
        // The first game: the save is open in this process.
        auto first = SqliteProgressStore::open(progress_file(data.path));
        first->set_int("Dollars", 13000);
        const auto second = testing::run_kerbside(run);
        EXPECT_NE(second.status, 0);
        EXPECT_THAT(second.output, HasSubstr("in use by another copy of the game"));
        EXPECT_EQ(first->get_int("Dollars"), 13000);
    }
    const auto after = testing::run_kerbside(run);
    EXPECT_EQ(after.status, 0) << after.output;
}

// The store itself: a second store on a save another holds reads its values and saves nothing.
TEST(SaveLock, AStoreOnASaveInUseReadsItAndWritesNothing) {
    Folder data;
    const auto file = progress_file(data.path);
    auto first = SqliteProgressStore::open(file);
    first->transaction([&] {
        first->set_int("Dollars", 13000);
        first->set_int("car1", 1);
    });
    auto second = SqliteProgressStore::open(file);
    EXPECT_TRUE(second->in_use_elsewhere());
    EXPECT_FALSE(second->saving());
    EXPECT_EQ(second->get_int("Dollars"), 13000);
    EXPECT_EQ(second->get_int("car1"), 1);
    second->add_int("Dollars", -2000);
    second->checkpoint();
    second.reset();
    first->add_int("Dollars", 20);
    first.reset();
    auto reopened = SqliteProgressStore::open(file);
    EXPECT_FALSE(reopened->in_use_elsewhere());
    EXPECT_EQ(reopened->get_int("Dollars"), 13020);
}

} // namespace
} // namespace kerbside
