// Sound, music, the look of the 3D world and the four control layouts on the settings panel, and
// their restoring when the menu starts.
#include "menu_fixture.hpp"

#include "platform/physics/vehicle.hpp"
#include "platform/runtime/components.hpp"

namespace kerbside {
namespace {

using namespace testing;

// Both path prefixes end in a slash, so a button's path is the prefix plus its name, and adding
// "/Mark" to that gives its mark.
const std::string Controls = paths::Settings + "/Card/Controls/";
// The position of a name here is the value its button stores under "Steer". The tests index the
// result of marks() with that value, so reordering these names breaks them.
const char* const kChoices[] = {"SteerLeft", "SteerRight", "ArrowsLeft", "ArrowsRight"};
const std::string Quality = paths::Settings + "/Card/QualityRow/";
const char* const kQualities[] = {"Auto", "Low", "High"}; // in the order of the saved value

// The tests write to the store, start the menu through open_settings() and compare the store, the
// engine's control mode and the visible marks. Both mark helpers return one flag for each button,
// so a single comparison shows that the right mark is on and the others are off.
class SettingsTest : public MenuFixture {
protected:
    // Values meant to be restored must be in the store before this call, because the menu applies
    // them when it starts. Loops call it again on the same store to get a new start for each case.
    void open_settings() {
        open_menu();
        tap(paths::Main + "/Settings");
    }
    // Which layout marks are shown, in the order of kChoices.
    std::vector<bool> marks() {
        std::vector<bool> out;
        for (const char* c : kChoices)
            out.push_back(shown(Controls + c + "/Mark"));
        return out;
    }
    std::vector<bool> quality_marks() {
        std::vector<bool> out;
        for (const char* q : kQualities)
            out.push_back(shown(Quality + q + "/Mark"));
        return out;
    }
};

// The stored value is inverted: 0 means sound on and 1 means off. The test goes through both
// directions and checks the store, the "/Sound" object and the two marks each time.
TEST_F(SettingsTest, TheSoundButtonTogglesTheEffectsAndTheirMarks) {
    const std::string toggle = paths::Settings + "/Card/SoundRow/Toggle";
    open_settings();
    EXPECT_TRUE(shown("/Sound"));
    EXPECT_TRUE(shown(toggle + "/SoundOn"));
    EXPECT_FALSE(shown(toggle + "/SoundOff"));

    tap(toggle);
    EXPECT_EQ(store.get_int("Sound"), 1);
    EXPECT_FALSE(obj("/Sound").active());
    EXPECT_FALSE(shown(toggle + "/SoundOn"));
    EXPECT_TRUE(shown(toggle + "/SoundOff"));
    // The result is dropped on purpose: the call uses up the clicks counted so far, so that the
    // next count covers the tap on Back alone.
    clips_played("click");
    tap(paths::Settings + "/Card/Back");
    EXPECT_EQ(clips_played("click"), 0) << "buttons are silent with sound off";

    tap(paths::Main + "/Settings");
    tap(toggle);
    EXPECT_EQ(store.get_int("Sound"), 0);
    EXPECT_TRUE(shown("/Sound"));
    EXPECT_TRUE(shown(toggle + "/SoundOn"));
    EXPECT_FALSE(shown(toggle + "/SoundOff"));
    clips_played("click");
    tap(paths::Settings + "/Card/Back");
    EXPECT_EQ(clips_played("click"), 1);
}

TEST_F(SettingsTest, TheMusicButtonTogglesTheMenuMusic) {
    const std::string toggle = paths::Settings + "/Card/MusicRow/Toggle";
    open_settings();
    AudioSource* music = obj("/UIMusic").get<AudioSource>();
    // Ends the test here if the source is missing, since every later check reads through this
    // pointer.
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->clip, "music_menu");
    EXPECT_TRUE(music->is_playing());

    tap(toggle);
    EXPECT_EQ(store.get_int("Music"), 1);
    EXPECT_FALSE(music->is_playing());
    EXPECT_FALSE(shown(toggle + "/MusicOn"));
    EXPECT_TRUE(shown(toggle + "/MusicOff"));

    tap(toggle);
    EXPECT_EQ(store.get_int("Music"), 0);
    EXPECT_TRUE(music->is_playing());
    EXPECT_TRUE(shown(toggle + "/MusicOn"));
    EXPECT_FALSE(shown(toggle + "/MusicOff"));
}

// Both keys are written before the menu opens, so the objects can be off only because the start
// read the store; no toggle is tapped.
TEST_F(SettingsTest, StoredAudioSettingsAreAppliedAtStart) {
    store.set_int("Sound", 1);
    store.set_int("Music", 5); // anything but 0 is off
    open_settings();
    EXPECT_FALSE(obj("/Sound").active());
    EXPECT_FALSE(obj("/UIMusic").active());
    EXPECT_TRUE(shown(paths::Settings + "/Card/SoundRow/Toggle/SoundOff"));
    EXPECT_TRUE(shown(paths::Settings + "/Card/MusicRow/Toggle/MusicOff"));
    EXPECT_FALSE(shown(paths::Settings + "/Card/MusicRow/Toggle/MusicOn"));
}

// One row ties a button to the two values it stores and the mode it sets. Steer 0 and 1 are the
// wheel with Control 0; 2 and 3 are the touch buttons with Control 1.
struct LayoutCase {
    const char* choice;
    int steer;
    int control;
    ControlMode mode;
};
const LayoutCase kLayouts[] = {
    {"SteerLeft", 0, 0, ControlMode::SteeringWheel},
    {"SteerRight", 1, 0, ControlMode::SteeringWheel},
    {"ArrowsLeft", 2, 1, ControlMode::TouchButtons},
    {"ArrowsRight", 3, 1, ControlMode::TouchButtons},
};

TEST_F(SettingsTest, EachLayoutButtonStoresItsLayoutSetsTheControlModeAndMovesTheMark) {
    open_settings();
    // Start from the other mode so that every case has to change it.
    for (const LayoutCase& c : {kLayouts[3], kLayouts[0], kLayouts[2], kLayouts[1]}) {
        SCOPED_TRACE(c.choice);
        tap(Controls + c.choice);
        EXPECT_EQ(store.get_int("Steer"), c.steer);
        EXPECT_EQ(store.get_int("Control"), c.control);
        EXPECT_EQ(VehicleController::control_mode(engine), c.mode);
        // The expected marks follow from the stored number: ArrowsLeft has steer 2, which gives
        // {false, false, true, false}. A mark left behind by the previous case would fail the
        // comparison.
        std::vector<bool> expected(4, false);
        expected[static_cast<std::size_t>(c.steer)] = true;
        EXPECT_EQ(marks(), expected);
        EXPECT_TRUE(shown(Controls + c.choice));
    }
}

TEST_F(SettingsTest, TheStoredLayoutIsRestoredAtStartAndControlFollowsIt) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.choice);
        store.set_int("Steer", c.steer);
        // Stores the opposite control: SteerRight expects 0, so 1 is written. The check below then
        // passes only if the start derives Control from Steer and overwrites it.
        store.set_int("Control", 1 - c.control); // switched inside a level
        // The engine's mode is set wrong as well, so a start that corrected the store but not the
        // engine would fail.
        VehicleController::set_control_mode(engine, c.mode == ControlMode::SteeringWheel
                                                        ? ControlMode::TouchButtons
                                                        : ControlMode::SteeringWheel);
        open_settings();
        EXPECT_EQ(store.get_int("Steer"), c.steer);
        EXPECT_EQ(store.get_int("Control"), c.control);
        EXPECT_EQ(VehicleController::control_mode(engine), c.mode);
        std::vector<bool> expected(4, false);
        expected[static_cast<std::size_t>(c.steer)] = true;
        EXPECT_EQ(marks(), expected);
    }
}

TEST_F(SettingsTest, AFreshInstallSelectsTheWheelOnTheLeftAndWritesControl) {
    open_settings();
    EXPECT_EQ(marks(), (std::vector<bool>{true, false, false, false}));
    // Looks for the key itself, because reading a 0 does not by itself show that the start wrote
    // one.
    EXPECT_EQ(store.values().count("Control"), 1u);
    EXPECT_EQ(store.get_int("Control"), 0);
    EXPECT_EQ(VehicleController::control_mode(engine), ControlMode::SteeringWheel);
}

// Layout 7 is outside 0 to 3: no button gets a mark, Control is not written, and the stored 7 is
// kept instead of being replaced by a default.
TEST_F(SettingsTest, AnUnknownStoredLayoutLeavesTheSceneAsItIs) {
    store.set_int("Steer", 7);
    open_settings();
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(store.values().count("Control"), 0u);
    EXPECT_EQ(store.get_int("Steer"), 7);
}

// The quality row: each button saves its value and moves the one mark; what was saved is marked
// when the menu starts; a value the game never writes marks nothing and stays as it is.

TEST_F(SettingsTest, EachQualityButtonSavesItsChoiceAndMovesTheMark) {
    open_settings();
    EXPECT_EQ(quality_marks(), (std::vector<bool>{true, false, false})) << "fresh: auto";
    // A fresh store is at 0, so each tap in this order changes the value, and every button is
    // tapped once while another one holds the mark.
    for (int choice : {2, 1, 0, 2}) {
        SCOPED_TRACE(kQualities[choice]);
        tap(Quality + kQualities[choice]);
        EXPECT_EQ(store.get_int("Quality"), choice);
        std::vector<bool> expected(3, false);
        expected[static_cast<std::size_t>(choice)] = true;
        EXPECT_EQ(quality_marks(), expected);
    }
}

// Value 9 has no button, so all three marks stay off. The last check shows that the start does not
// rewrite what was saved, known or unknown.
TEST_F(SettingsTest, TheSavedQualityIsMarkedAtStart) {
    const std::pair<int, std::vector<bool>> cases[] = {
        {1, {false, true, false}}, {2, {false, false, true}}, {9, {false, false, false}}};
    for (const auto& [saved, expected] : cases) {
        SCOPED_TRACE(saved);
        store.set_int("Quality", saved);
        open_settings();
        EXPECT_EQ(quality_marks(), expected);
        EXPECT_EQ(store.get_int("Quality"), saved);
    }
}

} // namespace
} // namespace kerbside
