// The two level lists: unlocking from the stored counts, the highlights, choosing and starting a
// level; and the unlock records that the levels' complete panels make.
#include "menu_fixture.hpp"

#include "menu/level_lock.hpp"
#include "menu/level_lock_m2.hpp"
#include "platform/runtime/animation.hpp"

namespace kerbside {
namespace {

using namespace testing;

// Checks the two level lists of the menu and the records that unlock further levels. The list
// tests store a count, reopen the menu on one list through open_list(), then read locks and
// highlights or tap buttons and follow the start into the next scene. The record tests set the
// static level index, show a complete panel and read the count back. Buttons are numbered from 1
// while the static indexes start at 0, and the keys "levels" and "Levels" are separate counts for
// the two modes.
std::string level_button(int n) {
    return paths::Levels + "/Buttons/Level" + std::to_string(n);
}
std::string level_button_m2(int n) {
    return paths::LevelsM2 + "/Buttons/Level" + std::to_string(n);
}

class LevelSelectTest : public MenuFixture {
protected:
    // Reopens the whole menu each time, so the list meets whatever count was stored just before
    // the call.
    void open_list(const std::string& list) {
        open_menu();
        obj(paths::Main).hide();
        obj(list).show();
        step();
    }
    bool locked(int n) { return obj(level_button(n) + "/Lock").active(); }
    bool locked_m2(int n) { return obj(level_button_m2(n) + "/Lock").active(); }
    bool highlight(int n) { return obj(level_button(n)).get<Animation>()->enabled(); }
    bool highlight_m2(int n) { return obj(level_button_m2(n)).get<Animation>()->enabled(); }
};

TEST_F(LevelSelectTest, TheModeOneCountUnlocksAndHighlightsThatManyLevelsAfterTheFirst) {
    // Pairs of stored count and levels open beyond the first. The list has five levels, so counts
    // of 5 and 10 both stop at 4. With a count of 3, level 4 is open (4 - 1 = 3) and level 5 is
    // locked (5 - 1 = 4).
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {3, 3}, {5, 4}, {10, 4}};
    for (auto [count, open] : cases) {
        SCOPED_TRACE(count);
        store.set_int("levels", count);
        open_list(paths::Levels);
        EXPECT_TRUE(highlight(1)) << "the first lesson is always open";
        for (int n = 2; n <= 5; ++n) {
            EXPECT_EQ(locked(n), n - 1 > open) << "level " << n;
            EXPECT_EQ(highlight(n), n - 1 <= open) << "only an open lesson plays, level " << n;
        }
    }
}

TEST_F(LevelSelectTest, ALockedLevelTakesNoTouchAndAnOpenOneIsChosen) {
    store.set_int("levels", 1);
    open_list(paths::Levels);
    // A known index, so that a tap on a locked level can be seen to leave it alone.
    MAINMENU::LevelNo = 0;
    tap(level_button(3));
    EXPECT_EQ(MAINMENU::LevelNo, 0);
    EXPECT_FALSE(shown(paths::Levels + "/Start"));

    tap(level_button(2));
    // The index is one less than the button's number.
    EXPECT_EQ(MAINMENU::LevelNo, 1);
    EXPECT_TRUE(shown(paths::Levels + "/Start"));
    for (int n = 1; n <= 5; ++n)
        EXPECT_FALSE(obj(level_button(n)).get<Animation>()->enabled()) << "highlight " << n;
}

TEST_F(LevelSelectTest, TheModeTwoCountUnlocksAndHighlightsTheLevelsReached) {
    store.set_int("Levels", 0);
    open_list(paths::LevelsM2);
    EXPECT_TRUE(highlight_m2(1)) << "a fresh start points at the first level";
    for (int n = 2; n <= 20; ++n) {
        EXPECT_TRUE(locked_m2(n)) << n;
        EXPECT_FALSE(highlight_m2(n)) << n;
    }

    store.set_int("Levels", 20);
    open_list(paths::LevelsM2);
    // Unlike in mode one, the first level loses its highlight once others have been reached.
    EXPECT_FALSE(highlight_m2(1));
    for (int n = 2; n <= 20; ++n) {
        EXPECT_FALSE(locked_m2(n)) << n;
        EXPECT_TRUE(highlight_m2(n)) << n;
    }
}

TEST_F(LevelSelectTest, ChoosingAModeTwoLevelStopsTheFirstFiveHighlightsOnly) {
    // Seven opens levels 2 to 8, so 8 is the last that can be tapped. Choosing it stops the
    // highlights of 2 to 5, while 6 to 8 keep playing.
    store.set_int("Levels", 7);
    open_list(paths::LevelsM2);
    tap(level_button_m2(8));
    EXPECT_EQ(MAINMENU::LevelNoM2, 7);
    for (int n = 2; n <= 5; ++n)
        EXPECT_FALSE(highlight_m2(n)) << n;
    for (int n = 6; n <= 8; ++n)
        EXPECT_TRUE(highlight_m2(n)) << n;
    tap(level_button_m2(9));
    EXPECT_EQ(MAINMENU::LevelNoM2, 7) << "level 9 is still locked";
}

TEST_F(LevelSelectTest, SelectLevelLoadsGamePlayOneAndAHalfSecondsAfterThePress) {
    store.set_int("levels", 4);
    open_list(paths::Levels);
    tap(level_button(5));
    // Called for its side effect: it discards the calls made so far, so the next result holds only
    // those of the press.
    new_ad_calls();
    tap(paths::Levels + "/Start");
    EXPECT_EQ(new_ad_calls(),
              (std::vector<std::string>{"ShowInterstitial", "ShowBottomLeftRectBanner"}));
    EXPECT_TRUE(shown(paths::Loading));
    EXPECT_TRUE(shown(paths::Loading + "/Level"));
    EXPECT_FALSE(shown(paths::Loading + "/Garage"));

    // Stops one frame short of the delay, where the old scene must still be there; the single step
    // after it must bring the change.
    run_for(1.5 - 1.0 / 60);
    EXPECT_EQ(scene().name(), "Garage");
    step();
    EXPECT_EQ(scene().name(), "GamePlay");
    EXPECT_EQ(MAINMENU::LevelNo, 4);
}

TEST_F(LevelSelectTest, SelectLevelM2LoadsTheParkingSceneWithTheChosenLevel) {
    store.set_int("Levels", 2);
    open_list(paths::LevelsM2);
    tap(level_button_m2(3));
    new_ad_calls();
    tap(paths::LevelsM2 + "/Start");
    EXPECT_EQ(new_ad_calls(),
              (std::vector<std::string>{"ShowInterstitial", "ShowBottomLeftRectBanner"}));
    run_for(1.5 - 1.0 / 60);
    EXPECT_EQ(scene().name(), "Garage");
    step();
    EXPECT_EQ(scene().name(), "2ndMode");
    EXPECT_EQ(MAINMENU::LevelNoM2, 2);
}

TEST_F(LevelSelectTest, StartingWithoutChoosingTakesTheLastLevelIndex) {
    MAINMENU::LevelNo = 3;
    open_menu();
    // Called directly because the Start button stays hidden until a level is chosen.
    menu().SelectLevel();
    run_for(1.6);
    EXPECT_EQ(scene().name(), "GamePlay");
    EXPECT_EQ(MAINMENU::LevelNo, 3);
}

// The unlock records sit on the levels' complete panels; here on a panel of a small scene.
class LevelLockTest : public EngineFixture {
protected:
    // Both records sit on one panel that is inactive at load, so a single show() runs the two
    // together.
    void show_complete_panel() {
        load(R"({ "objects": [
            { "name": "Complete", "active": false, "behaviours": [ { "type": "LevelLock" },
                                                                  { "type": "LevelLockM2" } ] } ] })");
        step();
        obj("/Complete").show();
        step();
    }
};

TEST_F(LevelLockTest, ShowingTheCompletePanelRaisesTheCountButNeverLowersItOrPassesTheLimit) {
    struct Case {
        int stored, level, expected;
    };
    // Each row holds the stored count, the level index and the expected count. The result is the
    // larger of the stored count and index + 1: {4, 1} stays 4 and {3, 3} becomes 4. Index 9 still
    // reaches the limit of 10, but index 10 would give 11 and is ignored, not cut down to 10.
    const Case mode_one[] = {{0, 0, 1},  {0, 4, 5},  {4, 1, 4}, {3, 3, 4},
                             {9, 9, 10}, {0, 10, 0}, {2, 12, 2}};
    for (const Case& c : mode_one) {
        SCOPED_TRACE(::testing::Message() << "levels " << c.stored << ", level " << c.level);
        store.set_int("levels", c.stored);
        store.set_int("Levels", 0);
        MAINMENU::LevelNo = c.level;
        // Past the limit of the other mode, so its record on the same panel writes nothing and
        // "Levels" must stay 0.
        MAINMENU::LevelNoM2 = 50;
        show_complete_panel();
        EXPECT_EQ(store.get_int("levels"), c.expected);
        EXPECT_EQ(store.get_int("Levels"), 0);
    }
    // The same rule with a limit of 20: index 19 gives 20 and index 20 is ignored.
    const Case mode_two[] = {{0, 0, 1}, {5, 2, 5}, {19, 19, 20}, {0, 20, 0}};
    for (const Case& c : mode_two) {
        SCOPED_TRACE(::testing::Message() << "Levels " << c.stored << ", level " << c.level);
        store.set_int("Levels", c.stored);
        MAINMENU::LevelNoM2 = c.level;
        // Keeps the mode one record out of these cases in the same way.
        MAINMENU::LevelNo = 99;
        show_complete_panel();
        EXPECT_EQ(store.get_int("Levels"), c.expected);
    }
}

TEST_F(LevelLockTest, ItRecordsAgainEachTimeThePanelIsShown) {
    show_complete_panel();
    EXPECT_EQ(store.get_int("levels"), 1);
    MAINMENU::LevelNo = 1;
    obj("/Complete").hide();
    // A step while hidden makes the next show() a separate activation; index 1 then raises the
    // count from 1 to 2.
    step();
    obj("/Complete").show();
    step();
    EXPECT_EQ(store.get_int("levels"), 2);
}

} // namespace
} // namespace kerbside
