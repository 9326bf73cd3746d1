// The menu that plays itself: when it starts, what it may touch, and how it gives the menu back.
#include "app/core/attract.hpp"
#include "app/core/game_host.hpp"
#include "menu/mainmenu.hpp"
#include "platform/services/temp_dir.hpp"
#include "shell/progress.hpp"
#include "shell/run_wide.hpp"
#include "support/run_program.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace kerbside {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Drives whole GameHosts in steps of a sixtieth of a second and judges the attract mode from
// outside: by its state, the scene's name, the store the engine uses and the bytes in the save
// folder. A test fills a temporary data folder with seed_player, starts a second host on it, steps
// to the menu and on from there, then checks what came of it. The run_wide values are shared by
// the hosts of this process, so a test that starts a host ends with reset_run_wide. The last test
// runs the program as a process of its own and reads its output and its save.
constexpr double kStep = 1.0 / 60;

Options options_for(const fs::path& data) {
    Options o;
    o.assets = fs::path(KERBSIDE_SOURCE_DIR) / "assets";
    o.data_dir = data;
    o.headless = true;
    return o;
}

// A returning player: the profile panel was seen, some coins, a car bought and chosen.
void seed_player(const fs::path& data) {
    // The host is never started; only its store is used. It is gone when this function returns, so
    // the test can then open its own host on the same folder.
    std::ostringstream out;
    GameHost host(options_for(data), out);
    ProgressStore& s = host.store();
    s.transaction([&] {
        s.set_int(keys::GetInfo, 1);
        s.set_int(keys::Once, 1); // the starting bonus was paid
        s.set_int(keys::Dollars, 730);
        s.set_int(keys::LevelsModeOne, 2);
        s.set_int(keys::LevelsModeTwo, 3);
        s.set_int(keys::Car2, 1);
        s.set_int(keys::GetChar, 1);
    });
}

std::map<std::string, std::string> save_bytes(SqliteProgressStore& store) {
    // Settling first waits for work the store still has on its own thread, so no file is read half
    // written. The whole folder is read because a write may land in the WAL alone and leave the
    // main file's bytes as they were.
    store.settle();
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(store.file().parent_path())) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// The files of the two snapshots whose bytes differ, or that only one has ("": none).
std::string files_changed(const std::map<std::string, std::string>& before,
                          const std::map<std::string, std::string>& after) {
    std::string changed;
    // The first pass finds changed and vanished files, the second only new ones, so no name comes
    // twice: {a:1, b:2} against {a:1, b:3, c:4} gives "b c ".
    for (const auto& [name, bytes] : before)
        if (auto it = after.find(name); it == after.end() || it->second != bytes)
            changed += name + " ";
    for (const auto& [name, bytes] : after)
        if (!before.count(name)) changed += name + " ";
    return changed;
}

// Steps until the garage's main menu is up (past the splash); false if it never comes.
bool reach_menu(GameHost& host) {
    // At most 1200 steps, 20 seconds of game time. The check comes before the step, so the idle
    // count has hardly begun when this returns true.
    for (int i = 0; i < 20 * 60; ++i) {
        if (AttractMode::on_main_menu(host.engine())) return true;
        host.frame(kStep);
    }
    return false;
}

void steps(GameHost& host, double seconds) {
    // Rounded, not truncated: 29.5 s must be 1770 steps even if the division lands just below a
    // whole number.
    for (long i = 0, n = std::lround(seconds / kStep); i < n; ++i)
        host.frame(kStep);
}

TEST(Attract, ADemoEarnsOnlyOnItsCopyAndAnyInputGivesTheMenuBackAsItWas) {
    test_support::TempDir dir;
    seed_player(dir.path());
    std::ostringstream out;
    GameHost host(options_for(dir.path()), out);
    host.start();
    ASSERT_TRUE(reach_menu(host));
    ASSERT_NE(host.attract(), nullptr);
    AttractMode& attract = *host.attract();
    // The player's own choices for the next START.
    run_wide::MainMenuValues::LevelNo = 1;
    run_wide::MainMenuValues::LevelNoM2 = 2;
    // A second on the menu lets the garage set the car before it is read as the value to come back
    // to.
    steps(host, 1);
    const int car_no = run_wide::StoreValues::CarNo; // as the garage set it
    const int dollars = host.store().get_int(keys::Dollars);

    // The demo comes after about 30 idle seconds; the rest of the 40 leaves room for its scene to
    // load.
    for (int i = 0; i < 40 * 60 && attract.state() != AttractMode::State::Playing; ++i)
        host.frame(kStep);
    ASSERT_EQ(attract.state(), AttractMode::State::Playing);
    ASSERT_NE(attract.scratch_store(), nullptr);
    // Addresses are compared, not values: a fresh copy holds the same numbers as the player's
    // store.
    EXPECT_EQ(&host.engine().store(), attract.scratch_store());
    const auto before = save_bytes(host.saved_progress());

    // Drive until the demo has earned something on its copy.
    bool earned = false;
    // The copy is fetched anew after each frame and the state checked again, because that frame
    // may have ended the demo and taken the copy with it.
    for (int i = 0; i < 200 * 60 && attract.state() == AttractMode::State::Playing; ++i) {
        host.frame(kStep);
        ProgressStore* scratch = attract.scratch_store();
        if (scratch && attract.state() == AttractMode::State::Playing &&
            scratch->get_int(keys::Dollars) != host.store().get_int(keys::Dollars)) {
            earned = true;
            break;
        }
    }
    // Without a change on the copy, the comparison of the save files below would pass and prove
    // nothing.
    ASSERT_TRUE(earned) << "the demo drive never changed its coins";
    EXPECT_EQ(files_changed(before, save_bytes(host.saved_progress())), "")
        << "the player's save was written";

    // A key: the menu at once, on the player's store, with the player's choices.
    EXPECT_TRUE(host.player_input()) << "the demo takes the input that ends it";
    host.frame(kStep);
    EXPECT_EQ(host.engine().scene()->name(), "Garage");
    EXPECT_EQ(attract.state(), AttractMode::State::Waiting);
    EXPECT_EQ(&host.engine().store(), &host.store());
    EXPECT_EQ(attract.scratch_store(), nullptr);
    host.frame(kStep);
    EXPECT_TRUE(AttractMode::on_main_menu(host.engine()));
    const ProgressStore& s = host.store();
    // Compared with the coins read on the menu before the demo, so it holds whatever the garage
    // did at its start.
    EXPECT_EQ(s.get_int(keys::Dollars), dollars);
    EXPECT_EQ(s.get_int(keys::LevelsModeOne), 2);
    EXPECT_EQ(s.get_int(keys::LevelsModeTwo), 3);
    EXPECT_EQ(s.get_int(keys::Car2), 1);
    EXPECT_EQ(s.get_int(keys::GetChar), 1);
    EXPECT_EQ(run_wide::MainMenuValues::LevelNo, 1);
    EXPECT_EQ(run_wide::MainMenuValues::LevelNoM2, 2);
    EXPECT_EQ(run_wide::StoreValues::CarNo, car_no);
    host.engine().registry().reset_run_wide();
}

// The idle count runs on the game's steps, only while the main menu is up, and starts again
// with every input.
TEST(Attract, TheIdleCountFollowsTheStepsAndStartsAgainOnInput) {
    struct Case {
        const char* what;
        double input_at; // seconds into the menu; negative: none
        double run_for;
        bool demo;
    };
    // The rows lie close on both sides of 30 seconds. With a key at 20 s, 45 s leaves 25 idle and
    // 51 s leaves 31; a count that ignored the key would start a demo in the 45 s row too.
    const Case cases[] = {
        {"29.5 s alone", -1, 29.5, false},
        {"30.5 s alone", -1, 30.5, true},
        {"a key at 20 s, 45 s in all", 20, 45, false},
        {"a key at 20 s, 51 s in all", 20, 51, true},
    };
    for (const Case& c : cases) {
        test_support::TempDir dir;
        seed_player(dir.path());
        std::ostringstream out;
        GameHost host(options_for(dir.path()), out);
        host.start();
        ASSERT_TRUE(reach_menu(host)) << c.what;
        if (c.input_at >= 0) {
            steps(host, c.input_at);
            EXPECT_FALSE(host.player_input()) << c.what << ": on the menu the input is the game's";
            EXPECT_EQ(host.attract()->idle_seconds(), 0) << c.what;
            steps(host, c.run_for - c.input_at);
        } else {
            steps(host, c.run_for);
        }
        // Any state but Waiting counts as a demo, so one that is still starting half a second past
        // the limit is enough.
        EXPECT_EQ(host.attract()->state() != AttractMode::State::Waiting, c.demo) << c.what;
        host.engine().registry().reset_run_wide();
    }
}

// Only the main panel with nothing over it is the menu that plays itself.
TEST(Attract, NoDemoOverAnotherPanelOrTheFirstStartsProfile) {
    struct Case {
        const char* what;
        bool returning_player;
        // Null opens nothing: the panel that comes up by itself is the one under test.
        void (MAINMENU::*open)();
    };
    const Case cases[] = {
        {"the first start's profile panel", false, nullptr},
        {"the settings panel", true, &MAINMENU::setting},
        {"the exit dialog", true, &MAINMENU::exit},
        {"the garage", true, &MAINMENU::shop},
    };
    for (const Case& c : cases) {
        test_support::TempDir dir;
        if (c.returning_player) seed_player(dir.path());
        std::ostringstream out;
        GameHost host(options_for(dir.path()), out);
        host.start();
        // Waits for the scene by name, since reach_menu waits for the bare main menu and the first
        // row expects a panel over it.
        for (int i = 0; i < 5 * 60 && host.engine().scene()->name() != "Garage"; ++i)
            host.frame(kStep);
        ASSERT_EQ(host.engine().scene()->name(), "Garage") << c.what;
        host.frame(kStep);
        if (c.open) {
            MAINMENU* menu = nullptr;
            for (Behaviour* b : host.engine().scene()->behaviours_in_order())
                if (auto* m = dynamic_cast<MAINMENU*>(b)) menu = m;
            ASSERT_NE(menu, nullptr);
            (menu->*c.open)();
        }
        // Well past the 30 seconds that start a demo on the bare menu.
        steps(host, 40);
        EXPECT_EQ(host.attract()->state(), AttractMode::State::Waiting) << c.what;
        EXPECT_EQ(host.engine().scene()->name(), "Garage") << c.what;
        host.engine().registry().reset_run_wide();
    }
}

TEST(Attract, OnInAPlayersRunAndAPlainHeadlessOneOffWhereARunPlaysAsWritten) {
    struct Case {
        const char* what;
        void (*set)(Options&);
        bool on;
    };
    // Each row changes one thing in default options, so a wrong answer points at that option
    // alone. No host is needed, as attract_enabled decides from the options.
    const Case cases[] = {
        {"a player's window", [](Options&) {}, true},
        {"headless", [](Options& o) { o.headless = true; }, true},
        {"a script", [](Options& o) { o.script = "s.txt"; }, false},
        {"a replay", [](Options& o) { o.replay = "r.jsonl"; }, false},
        {"a recording", [](Options& o) { o.record = "r.jsonl"; }, false},
        {"the autopilot", [](Options& o) { o.autoplay = {"all"}; }, false},
    };
    for (const Case& c : cases) {
        Options o;
        c.set(o);
        EXPECT_EQ(attract_enabled(o), c.on) << c.what;
    }
}

TEST(Attract, AHeadlessRunLeftOnTheMenuForFortySecondsPlaysADemo) {
    test_support::TempDir dir;
    seed_player(dir.path());
    // About 30 of the 40 seconds pass idle; the splash and the start of the demo must fit in the
    // rest.
    auto r = testing::run_kerbside("--headless --log --data-dir " + dir.path().string() +
                                   " --seconds 40");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("log attract: a demo of lesson 1"));
    EXPECT_THAT(r.output, HasSubstr("scene GamePlay"));
    // The run ended inside the demo: nothing of it reaches the player's save.
    EXPECT_THAT(r.output, ::testing::Not(HasSubstr("attract: back to the menu")));
    // Opened once the process has ended, and compared by value with what seed_player wrote: 730
    // coins and level 2.
    auto saved = SqliteProgressStore::open(dir.path() / "progress.db");
    EXPECT_EQ(saved->get_int(keys::Dollars), 730);
    EXPECT_EQ(saved->get_int(keys::LevelsModeOne), 2);
}

} // namespace
} // namespace kerbside
