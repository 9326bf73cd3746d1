// The main menu on the real garage scene: first start, stored profile, entry flags from the
// levels, navigation with its loading sequence, outside links, exit and the character.
#include "menu_fixture.hpp"

#include "platform/runtime/animation.hpp"
#include "shell/run_wide.hpp"

namespace kerbside {
namespace {

using namespace testing;

// Opens the garage scene with chosen stored values and run-wide flags, works the menu by tapping
// buttons or calling its handlers, and checks panels, advertisement calls, opened addresses and
// stored values. Whatever the menu reads at its start has to be set before open_menu(), while
// reload() starts the scene again with the store and flags kept. Checks of timing run the clock to
// just before and just after the expected moment. Since new_ad_calls() returns only calls made
// since it was last asked, some tests call it once just to drop earlier ones.
class MainMenuTest : public MenuFixture {};

TEST_F(MainMenuTest, TheFirstStartOpensTheProfilePanelOnceEvenIfItIsNeverSaved) {
    open_menu(/*first_start=*/true);
    // Marked as soon as the panel opens and not when a profile is saved, which is why the reload
    // below goes to the main panel.
    EXPECT_EQ(store.get_int("GetInfo"), 1);
    EXPECT_TRUE(shown(paths::Info));
    EXPECT_FALSE(shown(paths::Main));

    reload();
    EXPECT_TRUE(shown(paths::Main));
    EXPECT_FALSE(shown(paths::Info));
}

TEST_F(MainMenuTest, SceneStartResetsOnlyTheTimeScaleAndShowsTheBannersAndTheStoredProfile) {
    engine.set_time_scale(0.01);
    engine.set_master_volume(0.4f); // as a level left it
    store.set_int("UserInfo", 1);
    store.set_text("UserName", "Robin");
    store.set_int("UserProfile", 3);
    open_menu();
    EXPECT_DOUBLE_EQ(engine.time_scale(), 1.0);
    EXPECT_FLOAT_EQ(engine.master_volume(), 0.4f);
    EXPECT_EQ(label(paths::Main + "/Profile/Name").text, "Robin");
    EXPECT_EQ(picture(paths::Main + "/Profile/Picture").name, menu().Pictures.at(3).name);
    auto calls = new_ad_calls();
    // The second search begins at the first banner found, so this checks their order and allows
    // other calls around them.
    auto right = std::find(calls.begin(), calls.end(), "ShowTopRightBanner");
    ASSERT_NE(right, calls.end());
    EXPECT_NE(std::find(right, calls.end(), "ShowTopLeftBanner"), calls.end());
}

TEST_F(MainMenuTest, WithoutASavedProfileTheNameAndPictureStayAsTheSceneHasThem) {
    // UserInfo is not set, so the stored name and picture must have no effect.
    store.set_text("UserName", "Ignored");
    store.set_int("UserProfile", 2);
    open_menu();
    EXPECT_EQ(label(paths::Main + "/Profile/Name").text, "DRIVER");
    EXPECT_EQ(picture(paths::Main + "/Profile/Picture").name, menu().Pictures.at(0).name);
}

TEST_F(MainMenuTest, AStoredPictureOutsideTheListIsIgnored) {
    store.set_int("UserInfo", 1);
    store.set_text("UserName", "Kim");
    // One value lies below the first index and two beyond the last. The name is still applied,
    // while the picture stays as the scene has it.
    for (int bad : {-1, 8, 1000}) {
        SCOPED_TRACE(bad);
        store.set_int("UserProfile", bad);
        open_menu();
        EXPECT_EQ(label(paths::Main + "/Profile/Name").text, "Kim");
        EXPECT_EQ(picture(paths::Main + "/Profile/Picture").name, "menu_avatar_1");
    }
}

TEST_F(MainMenuTest, TheCoinLabelFollowsTheBalanceEveryFrame) {
    open_menu();
    // Changed in the store alone, with no call to the menu, so the label has to read the balance
    // by itself. A debt keeps its sign, and -100 + 2100 gives 2000.
    store.set_int("Dollars", -100);
    step();
    EXPECT_EQ(label(paths::Main + "/Coins/Label").text, "-100");
    store.add_int("Dollars", 2100);
    step();
    EXPECT_EQ(label(paths::Main + "/Coins/Label").text, "2000");
}

// One way of returning to the menu: the run-wide flag that asks for it, the panel it must open,
// and whether that panel's entrance animation is timed.
struct EntryCase {
    const char* name;
    // Points at the static flag itself, so the loop can set it and later see that the menu cleared
    // it.
    bool* flag;
    std::string panel;
    bool entrance;
};

TEST_F(MainMenuTest, EachEntryFlagOpensItsPanelOnceAndIsCleared) {
    const EntryCase cases[] = {
        {"Goto_modes", &run_wide::GameControllerValues::Goto_modes, paths::Mode, false},
        {"Goto_modesM2", &run_wide::GameControllerM2Values::Goto_modesM2, paths::Mode, false},
        {"Gotolevel", &run_wide::GameControllerValues::Gotolevel, paths::Levels, false},
        {"GotolevelM2", &run_wide::GameControllerM2Values::GotolevelM2, paths::LevelsM2, true},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        *c.flag = true;
        open_menu();
        EXPECT_FALSE(*c.flag);
        EXPECT_FALSE(shown(paths::Main));
        EXPECT_TRUE(shown(c.panel));
        if (c.entrance) {
            Animation* a = obj(c.panel).get<Animation>();
            ASSERT_NE(a, nullptr);
            EXPECT_TRUE(a->enabled());
            // Reads the animation at 10.9 and again at 11.1 seconds, so it must switch off at
            // about 11.
            run_for(11.0 - 0.1);
            EXPECT_TRUE(a->enabled());
            run_for(0.2);
            EXPECT_FALSE(a->enabled());
        }
        reload();
        EXPECT_TRUE(shown(paths::Main)) << "the flag acted a second time";
        EXPECT_FALSE(shown(c.panel));
    }
}

TEST_F(MainMenuTest, OnlyAReturnFromALevelSwitchesTheModeTwoEntranceBackOn) {
    run_wide::GameControllerM2Values::GotolevelM2 = true;
    open_menu();
    // The pointer stays valid through the taps below, because they hide and show panels without
    // loading the scene again.
    Animation* entrance = obj(paths::LevelsM2).get<Animation>();
    ASSERT_NE(entrance, nullptr);
    run_for(11.1);
    ASSERT_FALSE(entrance->enabled());
    tap(paths::LevelsM2 + "/Back");
    tap(paths::Mode + "/Cards/Parking");
    EXPECT_TRUE(shown(paths::LevelsM2));
    EXPECT_FALSE(entrance->enabled()) << "the mode button opens the list without its entrance";
}

TEST_F(MainMenuTest, PlayShowsTheGarageThreeAndAHalfSecondsAfterThePressWithTheInterstitialAtTwo) {
    open_menu();
    new_ad_calls();
    tap(paths::Main + "/Play");
    EXPECT_FALSE(shown(paths::Main));
    EXPECT_TRUE(shown(paths::Loading));
    EXPECT_TRUE(shown(paths::Loading + "/Garage"));
    EXPECT_FALSE(shown(paths::Loading + "/Level"));
    EXPECT_EQ(new_ad_calls(), std::vector<std::string>{"ShowBottomLeftRectBanner"});

    // Time since the press: 1.95 seconds here without an interstitial, 2.05 with it, 3.45 with the
    // loading panel still up, and 3.55 with the garage shown.
    run_for(2.0 - 0.05);
    EXPECT_TRUE(new_ad_calls().empty());
    run_for(0.1);
    EXPECT_EQ(new_ad_calls(), std::vector<std::string>{"ShowInterstitial"});
    ads.close_interstitial();

    run_for(1.5 - 0.1);
    EXPECT_FALSE(shown(paths::GaragePanel));
    EXPECT_TRUE(shown(paths::Loading));
    run_for(0.1);
    EXPECT_FALSE(shown(paths::Loading));
    EXPECT_FALSE(shown(paths::Loading + "/Garage"));
    EXPECT_EQ(new_ad_calls(), std::vector<std::string>{"HideBottomLeftBanner"});
    for (const char* p : {"/UI/GaragePanel", "/Hall/Character", "/Hall/GarageCamera",
                          "/Hall/FollowCamera", "/EventSystem", "/UI/Joysticks"})
        EXPECT_TRUE(shown(p)) << p;
}

TEST_F(MainMenuTest, TheGarageGroupComesAndGoesWithShopBackEquipAndModeBack) {
    // These six objects must appear and disappear together; one left behind would show up in the
    // loops below.
    const char* group[] = {"/UI/GaragePanel",    "/Hall/Character", "/Hall/GarageCamera",
                           "/Hall/FollowCamera", "/EventSystem",    "/UI/Joysticks"};
    open_menu();
    tap(paths::Main + "/Garage");
    EXPECT_FALSE(shown(paths::Main));
    for (const char* p : group)
        EXPECT_TRUE(shown(p)) << p;

    menu().gerageback();
    EXPECT_TRUE(shown(paths::Main));
    for (const char* p : group)
        EXPECT_FALSE(shown(p)) << p;

    menu().shop();
    // Equipping leaves the garage for the mode panel, whose entrance animation has ended by 4.1
    // seconds.
    menu().Equip();
    for (const char* p : group)
        EXPECT_FALSE(shown(p)) << p;
    EXPECT_TRUE(shown(paths::Mode));
    Animation* entrance = obj(paths::Mode).get<Animation>();
    ASSERT_NE(entrance, nullptr);
    EXPECT_TRUE(entrance->enabled());
    run_for(4.1);
    EXPECT_FALSE(entrance->enabled());

    // Back from the mode panel leads to the garage and not to the main panel.
    tap(paths::Mode + "/Back");
    EXPECT_FALSE(shown(paths::Mode));
    for (const char* p : group)
        EXPECT_TRUE(shown(p)) << p;
    EXPECT_TRUE(entrance->enabled()) << "the entrance plays again next time";
}

TEST_F(MainMenuTest, ModeButtonsOpenTheListsAndTheirBackButtonsReturn) {
    open_menu();
    // A short way to the mode panel without passing through the garage first.
    menu().Equip();
    tap(paths::Mode + "/Cards/DrivingSchool");
    EXPECT_TRUE(shown(paths::Levels));
    EXPECT_FALSE(shown(paths::Mode));
    tap(paths::Levels + "/Back");
    EXPECT_TRUE(shown(paths::Mode));
    EXPECT_FALSE(shown(paths::Levels));

    tap(paths::Mode + "/Cards/Parking");
    EXPECT_TRUE(shown(paths::LevelsM2));
    tap(paths::LevelsM2 + "/Back");
    EXPECT_TRUE(shown(paths::Mode));
    EXPECT_FALSE(shown(paths::LevelsM2));
}

TEST_F(MainMenuTest, SettingsAndExitDialogsOpenAndClose) {
    open_menu();
    tap(paths::Main + "/Settings");
    EXPECT_TRUE(shown(paths::Settings));
    EXPECT_FALSE(shown(paths::Main));
    tap(paths::Settings + "/Card/Back");
    EXPECT_FALSE(shown(paths::Settings));
    EXPECT_TRUE(shown(paths::Main));

    // Drops the calls made at scene start, so the dialog's own banner is the only one in the next
    // list.
    new_ad_calls();
    tap(paths::Main + "/Exit");
    EXPECT_TRUE(shown(paths::Exit));
    EXPECT_FALSE(shown(paths::Main));
    EXPECT_EQ(new_ad_calls(), std::vector<std::string>{"ShowBottomLeftRectBanner"});
    tap(paths::Exit + "/Card/No");
    EXPECT_FALSE(shown(paths::Exit));
    EXPECT_TRUE(shown(paths::Main));
    EXPECT_EQ(new_ad_calls(), std::vector<std::string>{"HideBottomLeftBanner"});
    // Opening the dialog and answering No must not ask the engine to quit; only Yes below does.
    EXPECT_FALSE(engine.quit_requested());

    tap(paths::Main + "/Exit");
    tap(paths::Exit + "/Card/Yes");
    // Quitting is just a request that the engine records, so the test can read it and end
    // normally.
    EXPECT_TRUE(engine.quit_requested());
}

TEST_F(MainMenuTest, EveryOutsideLinkButtonOpensItsOwnAddress) {
    // Each pair holds a button's path below the main panel and the name its address is stored
    // under.
    const std::pair<const char*, const char*> buttons[] = {
        {"/RateUs", "RateUs"},       {"/MoreGames", "MoreGames"}, {"/Games/Promo1", "Promo1"},
        {"/Games/Promo2", "Promo2"}, {"/Games/Promo3", "Promo3"}, {"/Games/Promo4", "Promo4"}};
    // Set before the menu opens, since both the visible tiles and their captions follow from the
    // addresses found there.
    for (auto [button, name] : buttons)
        links.set_address(name, std::string("https://links.example/") + name,
                          "GAME " + std::string(name));
    open_menu();
    // With promotions available, the tiles that lead into the game give up their places.
    for (const char* own : {"/Games/Lessons", "/Games/Parking", "/Games/Garage", "/Games/Profile"})
        EXPECT_FALSE(shown(paths::Main + own)) << own;
    EXPECT_TRUE(shown(paths::Main + "/Games/Title"));
    EXPECT_FALSE(shown(paths::Main + "/Games/Shortcuts"));
    EXPECT_EQ(label(paths::Main + "/Games/Promo3/Caption").text, "GAME Promo3");
    for (auto [button, name] : buttons) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(shown(paths::Main + button));
        // Emptied for each button, so the comparison finds exactly one address and it belongs to
        // this tap.
        opener.opened.clear();
        tap(paths::Main + button);
        EXPECT_EQ(opener.opened,
                  std::vector<std::string>{std::string("https://links.example/") + name});
    }
}

TEST_F(MainMenuTest, ThePrivacyButtonOpensTheShippedPageAsALocalFile) {
    open_menu();
    ASSERT_TRUE(shown(paths::Main + "/Privacy"));
    tap(paths::Main + "/Privacy");
    // canonical() throws if the page does not exist, so a missing file fails the test here; it
    // also gives the absolute path without symbolic links.
    const auto page = std::filesystem::canonical(source_path("assets/privacy.html"));
    EXPECT_EQ(opener.opened, std::vector<std::string>{file_url(page)});
}

TEST_F(MainMenuTest, EmptyLinksHideTheirButtonsAndTheTilesLeadIntoTheGame) {
    // The only address set, so the other outside buttons have nothing to open and must be hidden.
    links.set_address("MoreGames", "https://links.example/maker");
    open_menu();
    for (const char* hidden : {"/RateUs", "/Games/Promo1", "/Games/Promo2", "/Games/Promo3",
                               "/Games/Promo4", "/Games/Title"})
        EXPECT_FALSE(shown(paths::Main + hidden)) << hidden;
    EXPECT_TRUE(shown(paths::Main + "/Games/Shortcuts"));
    // The row closes up from the right: exit, privacy, more, then settings where rate-us was.
    const auto x = [&](const char* button) {
        return ui_rect_of(obj(paths::Main + button), engine.canvas()).x;
    };
    // The gap between exit and privacy serves as the measure for the rest of the row. With exit at
    // 900 and privacy at 800, more would have to be at 700 and settings at 600.
    EXPECT_FLOAT_EQ(x("/Privacy") - x("/MoreGames"), x("/Exit") - x("/Privacy"));
    EXPECT_FLOAT_EQ(x("/MoreGames") - x("/Settings"), x("/Exit") - x("/Privacy"));

    struct Tile {
        const char* tile;
        std::string opens;
    };
    const Tile tiles[] = {{"/Games/Lessons", paths::Levels},
                          {"/Games/Parking", paths::LevelsM2},
                          {"/Games/Garage", paths::GaragePanel},
                          {"/Games/Profile", paths::Info}};
    for (const auto& t : tiles) {
        SCOPED_TRACE(t.tile);
        // The tap before left the main panel hidden, so each tile starts from a newly loaded menu.
        reload();
        ASSERT_TRUE(shown(paths::Main + t.tile));
        tap(paths::Main + t.tile);
        step();
        EXPECT_TRUE(shown(t.opens));
        EXPECT_FALSE(shown(paths::Main));
    }
    // Checked after all four tiles: none of them may lead outside the game.
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(MainMenuTest, ALinkThatIsNotSetOpensNothingAndSaysSo) {
    open_menu();
    // Called directly because the button is hidden while its address is empty; the last log line
    // must name the missing entry.
    menu().RateUs();
    EXPECT_TRUE(opener.opened.empty());
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines().back().find("RateUs"), std::string::npos);
}

TEST_F(MainMenuTest, TheStoredCharacterIsShownAtStartAndWhenPlayIsPressed) {
    const std::string male = "/Hall/Character/PlayerArmature/Male";
    const std::string female = "/Hall/Character/PlayerArmature/Female";
    // A stored 1 stands for the female character and 0 for the male one.
    store.set_int("getchar", 1);
    open_menu();
    Animation* armature = obj("/Hall/Character/PlayerArmature").get<Animation>();
    ASSERT_NE(armature, nullptr);
    EXPECT_FALSE(obj(male).active());
    EXPECT_TRUE(obj(female).active());
    // Showing the right body is not enough: the parent's animation must also use the rig of that
    // body, and the switch below has to change both.
    EXPECT_EQ(armature->rig(), obj(female).get<Animation>()->rig());

    menu().Change_Characters_F_To_M();
    EXPECT_EQ(store.get_int("getchar"), 0);
    EXPECT_EQ(armature->rig(), obj(male).get<Animation>()->rig());
    store.set_int("getchar", 1); // chosen on the profile panel meanwhile
    // Only the store was changed, so the female body can appear here only if the press reads the
    // choice again.
    tap(paths::Main + "/Play");
    EXPECT_TRUE(obj(female).active());
    EXPECT_FALSE(obj(male).active());
}

TEST_F(MainMenuTest, AStoredCharacterOutsideMaleAndFemaleChangesNothing) {
    // Neither 0 nor 1: the scene's own male body stays, and the stored value is not rewritten to a
    // valid one.
    store.set_int("getchar", 4);
    open_menu();
    EXPECT_TRUE(obj("/Hall/Character/PlayerArmature/Male").active());
    EXPECT_FALSE(obj("/Hall/Character/PlayerArmature/Female").active());
    EXPECT_EQ(store.get_int("getchar"), 4);
}

} // namespace
} // namespace kerbside
