// The profile panel on the real garage scene: choices stored at once, the first save with its
// reward, the editing path; and the licence card.
#include "menu_fixture.hpp"

#include "menu/getlicense.hpp"
#include "menu/user_info.hpp"

namespace kerbside {
namespace {

using namespace testing;

// Built from paths::Card during static initialisation. Card is an inline variable that the
// included header defines earlier, so it is already filled in here.
const std::string Left = paths::Card + "/Left";

// Rewards are measured against balance_, which open_profile() records. A test that opens the menu
// another way must set balance_ itself before it uses earned().
class ProfileTest : public MenuFixture {
protected:
    // With first_start set, open_menu() leaves GetInfo alone and the panel opens by itself. The
    // balance is read after both frames, so nothing the menu's start puts in the store counts as
    // earned.
    void open_profile() {
        open_menu(/*first_start=*/true);
        step();
        balance_ = store.get_int("Dollars");
    }
    // Replaces the field's text instead of adding to it. The ASSERT only leaves this helper when
    // no field has the focus; the calling test runs on.
    void type_name(const std::string& text) {
        tap(Left + "/NameField");
        TextField* field = ui_of(scene()).focused_field();
        ASSERT_NE(field, nullptr);
        // Emptied directly, so type_name("") leaves an empty field.
        field->text.clear();
        field->type(text);
    }
    // Together with type_name() this gives all four parts that a first save asks for.
    void choose_all_but_name() {
        tap(paths::Card + "/Right/Flags/Country3");
        tap(paths::Card + "/Middle/Pictures/Picture5");
        tap(Left + "/Gender/Female");
    }
    void save() { tap(paths::Card + "/Save"); }
    std::string missing() { return label(paths::Card + "/Missing").text; }
    // Which of the row's marks are shown, by index from 0.
    std::vector<int> marked(const std::string& row, const std::string& prefix, int count) {
        std::vector<int> out;
        // Buttons are numbered from 1 but results from 0, as in the store: i = 9 looks at
        // Country10 and reports 9, the value CountryProfile gets from that button.
        for (int i = 0; i < count; ++i)
            if (shown(paths::Card + row + "/" + prefix + std::to_string(i + 1) + "/Mark"))
                out.push_back(i);
        return out;
    }
    // The counts also give the valid stored indexes: 0 to 7 for pictures and 0 to 15 for
    // countries.
    std::vector<int> marked_pictures() { return marked("/Middle/Pictures", "Picture", 8); }
    std::vector<int> marked_countries() { return marked("/Right/Flags", "Country", 16); }
    // This is the net change of the balance, so spending would lower it.
    std::int32_t earned() { return store.get_int("Dollars") - balance_; }

    std::int32_t balance_ = 0;
};

// No save is tapped here: each tap has to reach the store and the labels by itself.
TEST_F(ProfileTest, EveryChoiceIsStoredAndShownAtOnce) {
    open_profile();
    tap(paths::Card + "/Right/Flags/Country10");
    EXPECT_EQ(store.get_int("CountryProfile"), 9);
    EXPECT_EQ(store.get_text("CountryName"), "Japan");
    EXPECT_EQ(label(paths::Card + "/Chosen/Name").text, "Japan");
    EXPECT_EQ(picture(paths::Card + "/Chosen/Flag").name, "menu_flag_japan");

    EXPECT_EQ(marked_countries(), std::vector<int>{9});
    tap(paths::Card + "/Right/Flags/Country2");
    EXPECT_EQ(marked_countries(), std::vector<int>{1}) << "one country is marked at a time";

    // A missing number reads as 0, which is also the index of the first picture, so an untouched
    // profile must not show that picture as chosen.
    EXPECT_EQ(marked_pictures(), std::vector<int>{});
    tap(paths::Card + "/Middle/Pictures/Picture4");
    EXPECT_EQ(store.get_int("UserProfile"), 3);
    EXPECT_EQ(picture(Left + "/Picture").name, "menu_avatar_4");
    EXPECT_EQ(picture(paths::Main + "/Profile/Picture").name, "menu_avatar_4");
    EXPECT_EQ(marked_pictures(), std::vector<int>{3});

    // The gender also switches the garage's character model, so the garage entered right
    // after shows the chosen one.
    tap(Left + "/Gender/Female");
    EXPECT_EQ(store.get_int("getchar"), 1);
    EXPECT_TRUE(shown(Left + "/Gender/Ticks/Tick1"));
    EXPECT_FALSE(shown(Left + "/Gender/Ticks/Tick0"));
    EXPECT_TRUE(obj("/Hall/Character/PlayerArmature/Female").active());
    EXPECT_FALSE(obj("/Hall/Character/PlayerArmature/Male").active());
    // Female goes first because Male is stored as 0, the same as a missing value; going back then
    // proves that the ticks and models switch both ways.
    tap(Left + "/Gender/Male");
    EXPECT_EQ(store.get_int("getchar"), 0);
    EXPECT_TRUE(shown(Left + "/Gender/Ticks/Tick0"));
    EXPECT_FALSE(shown(Left + "/Gender/Ticks/Tick1"));
    EXPECT_TRUE(obj("/Hall/Character/PlayerArmature/Male").active());
    EXPECT_FALSE(obj("/Hall/Character/PlayerArmature/Female").active());
}

TEST_F(ProfileTest, AnIncompleteFirstProfileIsRefusedAndSaysWhatIsMissing) {
    open_profile();
    EXPECT_EQ(missing(), "");
    save();
    // The test goes from four missing parts to one, so the sentence takes each form: commas with a
    // final "and", a lone "and", and no joining word.
    EXPECT_EQ(missing(), "Still missing: your name, a picture, a country and your gender");
    type_name("Alex");
    save();
    EXPECT_EQ(missing(), "Still missing: a picture, a country and your gender");
    tap(paths::Card + "/Right/Flags/Country1");
    EXPECT_EQ(missing(), "Still missing: a picture and your gender") << "a choice updates it";
    tap(paths::Card + "/Middle/Pictures/Picture1");
    save(); // no gender yet
    EXPECT_EQ(missing(), "Still missing: your gender");
    // Longer than the two-second wait for the reward, so a payment started by a refused save would
    // have shown by now.
    run_for(3);
    EXPECT_EQ(store.get_int("UserInfo"), 0);
    EXPECT_TRUE(shown(paths::Info));
    EXPECT_FALSE(shown(paths::Congo));
    EXPECT_FALSE(shown(paths::Main));
    EXPECT_EQ(earned(), 0);
}

TEST_F(ProfileTest, ACompleteFirstSaveCongratulatesAndPaysAHundredTwoSecondsLater) {
    open_profile();
    type_name("Alex");
    choose_all_but_name();
    save();
    EXPECT_EQ(store.get_int("UserInfo"), 1);
    EXPECT_EQ(store.get_text("UserName"), "Alex");
    EXPECT_EQ(label(paths::Main + "/Profile/Name").text, "Alex");
    EXPECT_TRUE(shown(paths::Congo));
    // The profile panel stays open together with the congratulation; both close when the reward is
    // paid.
    EXPECT_TRUE(shown(paths::Info));

    EXPECT_EQ(missing(), "");
    // The checks fall at about 1.95 and 2.05 seconds, on both sides of the two-second mark and off
    // the exact frame.
    run_for(2.0 - 0.05);
    EXPECT_EQ(earned(), 0);
    EXPECT_TRUE(shown(paths::Congo));
    run_for(0.1);
    EXPECT_EQ(earned(), 100);
    EXPECT_EQ(store.get_int("ProfileReward"), 0);
    EXPECT_FALSE(shown(paths::Congo));
    EXPECT_FALSE(shown(paths::Info));
    EXPECT_TRUE(shown(paths::Main));
}

// The debt lives in the store as ProfileReward: the save sets it to 1 and the payment puts it back
// to 0. That is why losing the scene neither loses the reward nor pays it twice.
TEST_F(ProfileTest, TheRewardIsOwedFromTheSaveAndPaidOnceEvenWhenTheMenuGoesInsideTheWait) {
    open_profile();
    type_name("Alex");
    choose_all_but_name();
    save();
    EXPECT_EQ(store.get_int("ProfileReward"), 1) << "owed together with the saved profile";
    run_for(1);
    EXPECT_EQ(earned(), 0);
    // The scene goes before the reward came: the menu built again pays it.
    reload();
    // reload() runs just two frames, so the payment comes with the menu's start and not after
    // another two-second wait.
    EXPECT_EQ(earned(), 100);
    EXPECT_EQ(store.get_int("ProfileReward"), 0);
    // Neither the time that passes nor one more start of the menu may pay again.
    run_for(3);
    reload();
    run_for(3);
    EXPECT_EQ(earned(), 100) << "paid once";
}

// What counts is that a name was given, not what the field holds at the save. The first save fails
// for the missing choices; the second passes and stores an empty name.
TEST_F(ProfileTest, ANameTypedOnceCountsEvenWhenTheFieldIsEmptiedBeforeSaving) {
    open_profile();
    type_name("Alex");
    save();
    EXPECT_EQ(store.get_int("UserInfo"), 0);
    type_name("");
    choose_all_but_name();
    save();
    EXPECT_EQ(store.get_int("UserInfo"), 1);
    EXPECT_EQ(store.get_text("UserName"), "");
    EXPECT_EQ(label(paths::Main + "/Profile/Name").text, "");
}

// The panel tracks the choices made since it was built, apart from the stored values, so a country
// already in the store does not complete a first profile.
TEST_F(ProfileTest, ChoicesMadeBeforeAReloadMustBeMadeAgain) {
    open_profile();
    tap(paths::Card + "/Right/Flags/Country2");
    reload();
    // The panel opens by itself once per installation, so after the reload it is shown by hand.
    obj(paths::Info).show();
    step();
    type_name("Alex");
    tap(paths::Card + "/Middle/Pictures/Picture1");
    tap(Left + "/Gender/Male");
    // Name, picture and gender are given again, which leaves the country as the sole reason for
    // the refusal.
    save();
    EXPECT_EQ(store.get_int("UserInfo"), 0);
    EXPECT_EQ(store.get_int("CountryProfile"), 1) << "the stored choice stays";
    tap(paths::Card + "/Right/Flags/Country2");
    save();
    EXPECT_EQ(store.get_int("UserInfo"), 1);
}

TEST_F(ProfileTest, EditingASavedProfileClosesAtOnceWithoutAReward) {
    // UserInfo = 1 marks the profile as saved. All values go in before open_menu() so that the
    // starting menu and panel find them.
    store.set_int("UserInfo", 1);
    store.set_text("UserName", "Sam");
    store.set_int("CountryProfile", 4);
    store.set_text("CountryName", "Belgium");
    store.set_int("UserProfile", 2);
    store.set_int("getchar", 1);
    open_menu();
    balance_ = store.get_int("Dollars");
    tap(paths::Main + "/Profile");
    ASSERT_TRUE(shown(paths::Info));
    step(); // the panel reads the store when it starts
    EXPECT_EQ(label(Left + "/SavedName").text, "Sam");
    EXPECT_EQ(label(paths::Card + "/Chosen/Name").text, "Belgium");
    EXPECT_EQ(picture(paths::Card + "/Chosen/Flag").name, "menu_flag_belgium");
    EXPECT_EQ(picture(Left + "/Picture").name, "menu_avatar_3");
    EXPECT_TRUE(shown(Left + "/Gender/Ticks/Tick1"));
    EXPECT_EQ(marked_pictures(), std::vector<int>{2});
    EXPECT_EQ(marked_countries(), std::vector<int>{4});

    // The name field was not touched, and the save must keep "Sam" rather than store an empty
    // name.
    save();
    EXPECT_FALSE(shown(paths::Info));
    EXPECT_TRUE(shown(paths::Main));
    EXPECT_EQ(store.get_text("UserName"), "Sam");

    tap(paths::Main + "/Profile");
    type_name("Samantha");
    save();
    EXPECT_EQ(store.get_text("UserName"), "Samantha");
    EXPECT_EQ(label(paths::Main + "/Profile/Name").text, "Samantha");
    tap(paths::Main + "/Profile");
    EXPECT_EQ(label(Left + "/SavedName").text, "Samantha") << "reopened in the same run";
    save();
    run_for(3);
    EXPECT_EQ(earned(), 0);
    EXPECT_FALSE(shown(paths::Congo));
}

TEST_F(ProfileTest, TheNameFieldTakesAtMostTwentyCharacters) {
    open_profile();
    // Of the 26 letters typed the first 20 stay, A to T; the rest are dropped.
    type_name("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(obj(Left + "/NameField").get<TextField>()->text, "ABCDEFGHIJKLMNOPQRST");
}

// 16 is one past the last country, -2 lies below the list and 2 is neither gender. The country's
// name is stored apart from its index, so it still shows.
TEST_F(ProfileTest, StoredIndexesOutsideTheListsAreIgnored) {
    store.set_int("UserInfo", 1);
    store.set_text("UserName", "Lee");
    store.set_text("CountryName", "Atlantis");
    store.set_int("CountryProfile", 16);
    store.set_int("UserProfile", -2);
    store.set_int("getchar", 2);
    open_menu();
    tap(paths::Main + "/Profile");
    step();
    EXPECT_EQ(label(Left + "/SavedName").text, "Lee");
    EXPECT_EQ(label(paths::Card + "/Chosen/Name").text, "Atlantis");
    EXPECT_EQ(picture(paths::Card + "/Chosen/Flag").name, "menu_flag_germany");
    EXPECT_EQ(picture(Left + "/Picture").name, "menu_avatar_1");
    EXPECT_FALSE(shown(Left + "/Gender/Ticks/Tick0"));
    EXPECT_FALSE(shown(Left + "/Gender/Ticks/Tick1"));

    // A button passing an index past the lists stores it but shows nothing new.
    UserInfo& info = behaviour<UserInfo>(paths::Info);
    // Called directly, since no button of the rows passes 40. The index is stored but the name is
    // not, so the two can disagree afterwards.
    info.SelectCountry(40);
    info.SelectProfile(40);
    EXPECT_EQ(store.get_int("CountryProfile"), 40);
    EXPECT_EQ(store.get_text("CountryName"), "Atlantis");
    EXPECT_EQ(picture(Left + "/Picture").name, "menu_avatar_1");
}

// Needs no garage: a small scene holds just the card's template.
class LicenceCardTest : public EngineFixture {
protected:
    void show_card() {
        // The loop below calls this several times, and the engine is started only the first time.
        if (engine.scene_list().empty()) engine.start(); // reads the pictures
        load(R"({ "objects": [ { "name": "UI", "ui": { "anchor": "stretch" }, "children": [
                   { "template": "menu_licence_card" } ] } ] })");
        // The card fills itself in during this frame, so a test has to write the store before it
        // calls show_card().
        step();
    }
    std::string text(const std::string& path) {
        return obj("/UI/LicenceCard/" + path).get<Label>()->text;
    }
};

TEST_F(LicenceCardTest, TheCardShowsTheStoredProfile) {
    store.set_text("UserName", "Robin");
    store.set_text("CountryName", "Ireland");
    store.set_int("UserProfile", 5);
    // The card takes 3 as Female, while the profile panel ticks neither gender for a 2.
    for (auto [getchar, gender] : {std::pair{0, "Male"}, {1, "Female"}, {3, "Female"}}) {
        SCOPED_TRACE(getchar);
        store.set_int("getchar", getchar);
        show_card();
        EXPECT_EQ(text("Name/Value"), "Robin");
        EXPECT_EQ(text("Country/Value"), "Ireland");
        EXPECT_EQ(text("Gender/Value"), gender);
        EXPECT_EQ(obj("/UI/LicenceCard/Picture").get<Image>()->picture.name, "menu_avatar_6");
    }
}

TEST_F(LicenceCardTest, AStoredPictureOutsideTheListKeepsTheCardsPicture) {
    store.set_int("UserProfile", 99);
    show_card();
    EXPECT_EQ(obj("/UI/LicenceCard/Picture").get<Image>()->picture.name, "menu_avatar_1");
    EXPECT_EQ(text("Name/Value"), "");
}

} // namespace
} // namespace kerbside
