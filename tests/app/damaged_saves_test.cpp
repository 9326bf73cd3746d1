// A corpus of damaged saves, made from a good save the game wrote (its main file, its WAL with the
// newer values, its last good copy): cut short, bytes flipped, a header wiped, a WAL of another
// save, an empty file, a folder, another program's database, an older layout. With each one the
// game starts and plays, keeps every value that can be kept, and says so once (or not at all
// when nothing was lost).
#include "app/core/game_host.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

namespace kerbside {
namespace {

namespace fs = std::filesystem;

struct SaveFiles {
    std::optional<std::string> main, wal, good;
};

std::optional<std::string> slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put(const fs::path& p, const std::optional<std::string>& bytes) {
    if (bytes) std::ofstream(p, std::ios::binary) << *bytes;
}

ProgressValue value_of(const ProgressStore& s, const std::string& key) {
    if (s.holds_text(key)) return s.get_text(key);
    return s.get_int(key);
}

void write(ProgressStore& s, const std::string& key, const ProgressValue& v) {
    if (auto* i = std::get_if<std::int32_t>(&v))
        s.set_int(key, *i);
    else
        s.set_text(key, std::get<std::string>(v));
}

// A database of another program at `file`, or of this game's first layout (key, value).
void sqlite_file(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class DamagedSaves : public ::testing::Test {
protected:
    static constexpr int kKeys = 200;

    DamagedSaves() {
        root_ = fs::temp_directory_path() / ("kerbside-damaged-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (int i = 0; i < kKeys; ++i) {
            std::string key = "Key" + std::to_string(i);
            older_[key] =
                i % 4 ? ProgressValue(i * 100 - 3001) : ProgressValue("name " + std::to_string(i));
            newest_[key] = i % 2 ? older_[key] : ProgressValue(100'000 + i);
        }
        good_ = make_save("good", older_, newest_);
        std::map<std::string, ProgressValue> theirs;
        for (int i = 0; i < 50; ++i)
            theirs["Theirs" + std::to_string(i)] = 7;
        foreign_ = make_save("foreign", theirs, theirs);
        later_ = go_on_with(good_, "later");
    }
    ~DamagedSaves() override { fs::remove_all(root_); }

    // The files of a save written by the game's store, taken while it is open: the main file and
    // the copy hold `older`, the WAL the newer values of `newest`.
    SaveFiles make_save(const std::string& name, const std::map<std::string, ProgressValue>& older,
                        const std::map<std::string, ProgressValue>& newest) {
        fs::path dir = root_ / name;
        fs::create_directories(dir);
        auto store = SqliteProgressStore::open(dir / "progress.db");
        for (auto& [k, v] : older)
            write(*store, k, v);
        store->checkpoint();
        store->settle(); // the checkpoint and the copy are made on the store's own thread
        for (auto& [k, v] : newest)
            if (v != older.at(k)) write(*store, k, v);
        return {slurp(dir / "progress.db"), slurp(dir / "progress.db-wal"),
                slurp(dir / "progress.db.good")};
    }

    // The save `files` played on: more values written and everything moved into the main file
    // (so that the WAL taken with `files` is an earlier one of this save).
    SaveFiles go_on_with(const SaveFiles& files, const std::string& name) {
        fs::path dir = root_ / name;
        fs::create_directories(dir);
        put(dir / "progress.db", files.main);
        put(dir / "progress.db-wal", files.wal);
        put(dir / "progress.db.good", files.good);
        auto store = SqliteProgressStore::open(dir / "progress.db");
        for (int i = 0; i < 20; ++i)
            store->set_int("Extra" + std::to_string(i), i + 1);
        store->checkpoint();
        store->settle();
        return {slurp(dir / "progress.db"), std::nullopt, slurp(dir / "progress.db.good")};
    }

    struct Outcome {
        int newest = 0, older = 0, lost = 0; // of the save's keys
        int foreign = 0;                     // keys of the other save that turned up
        int notices = 0;
        std::string told;
        bool saved_before = false; // what the run before wrote is there
    };

    // Starts the game on the damaged files and plays three seconds; `setup` may change the folder.
    Outcome play(const SaveFiles& files, const std::function<void(const fs::path&)>& setup) {
        fs::path data = root_ / "play";
        fs::remove_all(data);
        fs::create_directories(data);
        put(data / "progress.db", files.main);
        put(data / "progress.db-wal", files.wal);
        put(data / "progress.db.good", files.good);
        if (setup) setup(data);
        return start_again();
    }

    // Starts the game on what the run before left in the folder (and writes once more).
    Outcome start_again() {
        fs::path data = root_ / "play";
        Options o;
        o.headless = true;
        o.log = true;
        o.data_dir = data;
        o.assets = fs::path(KERBSIDE_SOURCE_DIR) / "assets";
        std::ostringstream out;
        Outcome r;
        GameHost host(o, out);
        host.start();
        for (int i = 0; i < 180; ++i)
            host.frame(1.0 / 60);
        for (auto& [key, v] : newest_) {
            ProgressValue now = value_of(host.store(), key);
            if (now == v)
                ++r.newest;
            else if (now == older_.at(key))
                ++r.older;
            else
                ++r.lost;
        }
        for (int i = 0; i < 50; ++i)
            r.foreign += host.store().get_int("Theirs" + std::to_string(i)) != 0;
        // Every notice about the save names its file; nothing else the game logs does.
        for (auto& line : host.log().lines())
            if (line.find(data.string()) != std::string::npos) {
                ++r.notices;
                r.told += line + "\n";
            }
        r.saved_before = host.store().get_int("Runs") == runs_;
        host.store().set_int("Runs", ++runs_);
        return r;
    }

    enum Kept { AllNewest, AllKept, Some };
    struct Case {
        const char* what;
        SaveFiles files;
        Kept kept;
        int notices;
        std::function<void(const fs::path&)> setup = nullptr;
    };

    void check(const Case& c) {
        SCOPED_TRACE(c.what);
        runs_ = 0;
        Outcome r = play(c.files, c.setup);
        EXPECT_EQ(r.foreign, 0);
        EXPECT_EQ(r.notices, c.notices) << r.told;
        // The next run finds the save whole, saving again, and has nothing more to tell.
        Outcome next = start_again();
        EXPECT_TRUE(next.saved_before) << next.told;
        EXPECT_EQ(next.notices, 0) << next.told;
        EXPECT_EQ(next.newest, r.newest);
        EXPECT_EQ(next.older, r.older);
        switch (c.kept) {
        case AllNewest:
            EXPECT_EQ(r.newest, kKeys) << r.told;
            break;
        case AllKept:
            EXPECT_EQ(r.lost, 0) << r.told;
            break;
        case Some:
            EXPECT_GT(r.newest + r.older, 0) << r.told;
            EXPECT_LT(r.newest + r.older, kKeys) << r.told;
            break;
        }
    }

    static std::string header_byte(std::string s, std::size_t at, char v) {
        s[at] = v;
        return s;
    }
    static std::string cut(const std::string& s, std::size_t n) {
        return s.substr(0, std::min(n, s.size()));
    }

    fs::path root_;
    int runs_ = 0;
    std::map<std::string, ProgressValue> older_, newest_;
    SaveFiles good_, foreign_, later_;
};

TEST_F(DamagedSaves, TheGameStartsKeepsWhatCanBeKeptAndSaysSoOnce) {
    auto flip_each_page = [](std::string s) {
        for (std::size_t at = 4096 + 2000; at < s.size(); at += 4096)
            s[at] = static_cast<char>(s[at] ^ 0x5a);
        return s;
    };
    auto zero_header = [](std::string s) {
        std::fill(s.begin(), s.begin() + std::min<std::size_t>(100, s.size()), '\0');
        return s;
    };
    const SaveFiles& g = good_;
    const std::size_t half = g.main->size() / 2;
    const std::string garbage(g.main->size(), '\x6b');
    const Case cases[] = {
        {"untouched", g, AllNewest, 0},
        // A kill in the middle of a commit leaves this; the commit is simply not there.
        {"the WAL's last frame torn",
         {g.main, cut(*g.wal, g.wal->size() - 1000), g.good},
         AllKept,
         0},
        {"cut in half", {cut(*g.main, half), g.wal, g.good}, AllKept, 1},
        {"cut inside a page, no WAL",
         {cut(*g.main, half + 1000), std::nullopt, g.good},
         AllKept,
         1},
        {"a byte flipped in every page", {flip_each_page(*g.main), g.wal, g.good}, AllKept, 1},
        {"the header wiped", {zero_header(*g.main), g.wal, g.good}, AllNewest, 1},
        {"garbage of the same size, no WAL", {garbage, std::nullopt, g.good}, AllKept, 1},
        {"another program's database",
         {std::nullopt, std::nullopt, g.good},
         AllKept,
         1,
         [](const fs::path& d) {
             sqlite_file(d / "progress.db", "CREATE TABLE scores(player TEXT, points INT);"
                                            "INSERT INTO scores VALUES ('Ann', 12);");
         }},
        {"the first layout of the save, without checksums",
         {std::nullopt, std::nullopt, std::nullopt},
         AllNewest,
         0,
         [this](const fs::path& d) {
             std::string sql = "CREATE TABLE progress(key TEXT PRIMARY KEY, value);";
             for (auto& [k, v] : newest_) {
                 std::string value = std::holds_alternative<std::int32_t>(v)
                                         ? std::to_string(std::get<std::int32_t>(v))
                                         : "'" + std::get<std::string>(v) + "'";
                 sql += "INSERT INTO progress VALUES ('" + k + "', " + value + ");";
             }
             sqlite_file(d / "progress.db", sql.c_str());
         }},
        {"cut to three quarters with no copy and no WAL",
         {cut(*g.main, g.main->size() * 3 / 4), std::nullopt, std::nullopt},
         Some,
         1},
    };
    for (const Case& c : cases)
        check(c);
}

// Damage that SQLite by itself does not see or takes for something else: an empty file beside
// its WAL (SQLite would delete the WAL), a WAL of another save (SQLite would replay it into this
// one), a folder where the save belongs, and a header of a file format no version of this game
// writes (SQLite refuses the file, which is no reason never to save again).
TEST_F(DamagedSaves, DamageSQLiteDoesNotSeeOrTakesForSomethingElse) {
    const SaveFiles& g = good_;
    const Case cases[] = {
        {"zero length, beside its WAL", {std::string(), g.wal, g.good}, AllKept, 1},
        {"the WAL of another save", {g.main, foreign_.wal, g.good}, AllKept, 1},
        // A save put back from a backup beside the WAL of its earlier state.
        {"an earlier WAL of the same save", {later_.main, g.wal, later_.good}, AllNewest, 1},
        {"a folder in its place",
         {std::nullopt, g.wal, g.good},
         AllKept,
         1,
         [](const fs::path& d) { fs::create_directories(d / "progress.db" / "inside"); }},
        // Taken for a disk that refuses the file: nothing is saved again in any later run.
        {"a header naming a schema format of a later SQLite",
         {header_byte(*g.main, 47, 34), g.wal, g.good},
         AllKept,
         1},
        // SQLite opens such a file read-only, which is no reason never to save again either.
        {"a header naming a write format of a later SQLite",
         {header_byte(*g.main, 18, 3), g.wal, g.good},
         AllKept,
         1},
    };
    for (const Case& c : cases)
        check(c);
}

} // namespace
} // namespace kerbside
