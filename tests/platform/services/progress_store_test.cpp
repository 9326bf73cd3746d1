/*
 * Checks the arithmetic and the reading and writing rules that hold whether progress is kept in
 * memory or in SQLite. The saturating sum is tried on its own first, since adding to a stored
 * integer has to give the same clamped results. The contract tests then use only the ProgressStore
 * interface and run once for each kind of store, on a new store in a new folder. The last test
 * sets environment variables to steer the choice of data folder, and each is put back when its
 * scope ends.
 */
#include "platform/services/progress_store.hpp"

#include "temp_dir.hpp"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace kerbside {
namespace {

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t long_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t long_min = std::numeric_limits<std::int64_t>::min();

// The first operand and the result have the width of a stored integer, while the amount added is
// 64 bits wide, as add_int takes it.
struct SumCase {
    std::int32_t a;
    std::int64_t b;
    std::int32_t expected;
};

TEST(SaturatingAdd, StaysInsideThe32BitRange) {
    // The rows go to both limits and just past them. int_min + long_min does not even fit in 64
    // bits, and -1 + 2147483648 is exactly int_max, which comes out right only if the amount is
    // not cut to 32 bits first.
    const SumCase cases[] = {
        {0, 0, 0},
        {100, -250, -150},
        {int_max - 5, 5, int_max},
        {int_max, 1, int_max},
        {int_max, -1, int_max - 1},
        {int_min + 5, -5, int_min},
        {int_min, -1, int_min},
        {int_min, 1, int_min + 1},
        {int_max, long_max, int_max},
        {int_min, long_min, int_min},
        {int_max, long_min, int_min},
        {int_min, long_max, int_max},
        {-1, std::int64_t{int_max} + 1, int_max},
        {1, std::int64_t{int_min} - 1, int_min},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(saturating_add(c.a, c.b), c.expected) << c.a << " + " << c.b;
    }
}

// The same contract holds for the in-memory store and the SQLite one.
struct StoreKind {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // Gets the fixture's temporary folder; the memory store has no use for it.
    std::function<std::unique_ptr<ProgressStore>(const std::filesystem::path& dir)> make;
};

class ProgressStoreContract : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override { store = GetParam().make(dir.path()); }

    // Declared before the store and so destroyed after it: the SQLite store can still close its
    // files in a folder that exists.
    test_support::TempDir dir;
    std::unique_ptr<ProgressStore> store;
};

TEST_P(ProgressStoreContract, NeverWrittenKeysReadAsDefaults) {
    EXPECT_EQ(store->get_int("levels"), 0);
    EXPECT_EQ(store->get_text("levels"), "");
    // An empty key is allowed too and reads like one never written.
    EXPECT_EQ(store->get_int(""), 0);
}

TEST_P(ProgressStoreContract, KeysAreCaseSensitive) {
    store->set_int("levels", 3);
    store->set_text("Name", "Ana");
    EXPECT_EQ(store->get_int("levels"), 3);
    EXPECT_EQ(store->get_int("Levels"), 0);
    EXPECT_EQ(store->get_int("LEVELS"), 0);
    EXPECT_EQ(store->get_text("Name"), "Ana");
    EXPECT_EQ(store->get_text("name"), "");
}

// One key goes from nothing to integer, text, integer and empty text. After each change the getter
// of the other kind must give its default, with no old value showing through.
TEST_P(ProgressStoreContract, AKeyHoldsOneKindAndWritingTheOtherReplacesIt) {
    EXPECT_FALSE(store->holds_text("car"));
    store->set_int("car", 4);
    EXPECT_EQ(store->get_text("car"), "") << "an integer read as text";
    EXPECT_FALSE(store->holds_text("car"));
    store->set_text("car", "red");
    EXPECT_EQ(store->get_text("car"), "red");
    EXPECT_EQ(store->get_int("car"), 0) << "the text replaced the integer";
    EXPECT_TRUE(store->holds_text("car"));
    store->set_int("car", -9);
    EXPECT_EQ(store->get_int("car"), -9);
    EXPECT_EQ(store->get_text("car"), "");
    EXPECT_FALSE(store->holds_text("car"));
    // An empty text and a missing key read the same through both getters; only holds_text tells
    // them apart.
    store->set_text("car", "");
    EXPECT_EQ(store->get_int("car"), 0) << "an empty text still replaces the integer";
    EXPECT_TRUE(store->holds_text("car"));
}

TEST_P(ProgressStoreContract, AddIntWritesBackAndSaturates) {
    EXPECT_EQ(store->add_int("coins", 250), 250);
    EXPECT_EQ(store->add_int("coins", -50), 200);
    EXPECT_EQ(store->get_int("coins"), 200);

    // 200 plus the largest 64-bit number would overflow a plain sum; the result stops at int_max,
    // and that is also what gets stored.
    EXPECT_EQ(store->add_int("coins", long_max), int_max);
    EXPECT_EQ(store->add_int("coins", 1), int_max);
    EXPECT_EQ(store->get_int("coins"), int_max);
    // One step can cross the whole range: int_max plus long_min ends at int_min.
    EXPECT_EQ(store->add_int("coins", long_min), int_min);
    EXPECT_EQ(store->add_int("coins", -1), int_min);
    EXPECT_EQ(store->get_int("coins"), int_min);

    store->set_text("name", "Ana");
    EXPECT_EQ(store->add_int("name", 5), 5) << "a text counts as 0 and is replaced";
    EXPECT_EQ(store->get_text("name"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Stores, ProgressStoreContract,
    ::testing::Values(StoreKind{"Memory",
                                [](const std::filesystem::path&) -> std::unique_ptr<ProgressStore> {
                                    return std::make_unique<MemoryProgressStore>();
                                }},
                      StoreKind{
                          "Sqlite",
                          [](const std::filesystem::path& dir) -> std::unique_ptr<ProgressStore> {
                              // The file goes straight into the fixture's folder, which is new for
                              // each test, so no test sees another's values.
                              return SqliteProgressStore::open(progress_file(dir));
                          }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied into a string, because the pointer from getenv may no longer be valid once the
        // variable is changed.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // A variable that was not set before is unset again and not left empty, as the two are
    // different states for a program that reads it.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would put the old value back a second time, at the end of another scope.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DefaultDataDir, FollowsXdgDataHomeElseHome) {
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    // Only an absolute XDG_DATA_HOME is followed. Unset, empty and relative values all fall back
    // to the folder under HOME.
    const Case cases[] = {
        {"/xdg/data", "/xdg/data/kerbside"},
        {std::nullopt, "/home/ana/.local/share/kerbside"},
        {"", "/home/ana/.local/share/kerbside"},
        {"relative/data", "/home/ana/.local/share/kerbside"},
    };
    // Fixed for the whole test, so the expected paths do not depend on who runs it.
    ScopedEnv home("HOME", "/home/ana");
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(default_data_dir(), std::filesystem::path(c.expected))
            << c.xdg.value_or("(unset)");
    }
    EXPECT_EQ(progress_file("/d"), std::filesystem::path("/d/progress.db"));
}

} // namespace
} // namespace kerbside
