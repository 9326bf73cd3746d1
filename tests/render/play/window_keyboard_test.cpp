// The game played with the keyboard alone, in a real window: Tab and Enter pick and press the
// buttons, Escape goes back through every panel of the menu and pauses and resumes a lesson,
// the game's action keys start the engine, fasten the belt and work the indicators, the driving
// keys go by their place on the keyboard, and a key bound on the settings panel is saved and
// drives after a restart.
#include "window_game.hpp"

#include "platform/physics/vehicle.hpp"
#include "props/light_system.hpp"
#include "shell/key_bindings.hpp"

namespace kerbside::testing {
namespace {

std::string shown(WindowGame& g, const std::string& what) {
    std::string line = g.script("print shown " + what);
    return line.substr(line.find_last_of(' ') + 1, 4) == "true" ? "shown" : "hidden";
}

void escape(WindowGame& g) {
    g.tap_key(SDL_SCANCODE_ESCAPE);
    g.turns(2);
}

// From the main panel to a lesson's start line with the keyboard (the walk to the car is a
// placement, as the garage tests make it).
void start_first_lesson(WindowGame& g) {
    ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.shop"));
    g.script("place GaragePlayer at tagged:StopGarage:1");
    g.seconds(0.5);
    ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.Equip"));
    g.seconds(0.5);
    ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.modeone"));
    ASSERT_TRUE(g.tab_and_enter("MAINMENU.L1button"));
    ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.SelectLevel"));
    g.seconds(12);
    ASSERT_EQ(g.script("print scene"), "scene GamePlay\n");
}

LightSystem* lights_of(VehicleController& car) {
    Object* l = car.object().find_child("Lights");
    if (!l) return nullptr;
    for (Behaviour* b : l->behaviours())
        if (auto* s = dynamic_cast<LightSystem*>(b)) return s;
    return nullptr;
}

TEST(WindowKeyboard, EscapeGoesBackFromEveryPanelOfTheMenu) {
    WindowGame g;
    g.seconds(1.5);
    // The main panel: Escape asks whether to leave; Escape again stays.
    escape(g);
    EXPECT_EQ(shown(g, "MAINMENU.exitpanel"), "shown");
    EXPECT_EQ(shown(g, "MAINMENU.Manupanel"), "hidden");
    escape(g);
    EXPECT_EQ(shown(g, "MAINMENU.exitpanel"), "hidden");
    EXPECT_EQ(shown(g, "MAINMENU.Manupanel"), "shown");

    struct Step {
        const char* press;   // the button Tab and Enter press
        const char* opens;   // what it shows
        const char* back_to; // what Escape shows again
    };
    const Step steps[] = {
        {"button:MAINMENU.setting", "MAINMENU.settingpannel", "MAINMENU.Manupanel"},
        {"/UI/SettingsPanel/Card/Keys", "/UI/KeysPanel", "MAINMENU.settingpannel"},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(g.tab_and_enter(s.press)) << s.press;
        g.turns(2);
        EXPECT_EQ(shown(g, s.opens), "shown") << s.press;
        escape(g);
        EXPECT_EQ(shown(g, s.opens), "hidden") << s.opens;
        EXPECT_EQ(shown(g, s.back_to), "shown") << s.opens;
        ASSERT_TRUE(g.tab_and_enter(s.press)) << s.press; // and on, one panel deeper
        g.turns(2);
    }
    escape(g);
    escape(g);
    ASSERT_EQ(shown(g, "MAINMENU.Manupanel"), "shown");

    // The garage, the mode panel and the level list, each back to the one before.
    ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.shop"));
    EXPECT_EQ(shown(g, "MAINMENU.geragepanel"), "shown");
    escape(g);
    EXPECT_EQ(shown(g, "MAINMENU.Manupanel"), "shown");
    EXPECT_EQ(shown(g, "MAINMENU.geragepanel"), "hidden");
    ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.shop"));
    g.script("place GaragePlayer at tagged:StopGarage:1");
    g.seconds(0.5);
    ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.Equip"));
    g.seconds(0.5);
    EXPECT_EQ(shown(g, "MAINMENU.modepanel"), "shown");
    ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.modeone"));
    EXPECT_EQ(shown(g, "MAINMENU.levelpanel"), "shown");
    escape(g);
    EXPECT_EQ(shown(g, "MAINMENU.levelpanel"), "hidden");
    EXPECT_EQ(shown(g, "MAINMENU.modepanel"), "shown");
    escape(g);
    EXPECT_EQ(shown(g, "MAINMENU.modepanel"), "hidden");
    EXPECT_EQ(shown(g, "MAINMENU.geragepanel"), "shown");
    escape(g);
    EXPECT_EQ(shown(g, "MAINMENU.Manupanel"), "shown");
    EXPECT_TRUE(g.input().keys.empty()) << "Escape, Tab and Enter hold nothing";
}

TEST(WindowKeyboard, EscapeClosesTheInterstitial) {
    WindowGame g(GameSetup{.ads = true});
    g.seconds(1.5);
    ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.play")); // the garage, through an interstitial
    for (int i = 0; i < 300 && !g.host().ads().interstitial_showing(); ++i)
        g.turns(1);
    ASSERT_TRUE(g.host().ads().interstitial_showing());
    escape(g);
    EXPECT_FALSE(g.host().ads().interstitial_showing());
    EXPECT_EQ(shown(g, "MAINMENU.Manupanel"), "hidden") << "the Escape went to the ad alone";
}

TEST(WindowKeyboard, ALessonStartedAndDrivenWithKeysPausesAndResumesWithEscape) {
    WindowGame g(GameSetup{.width = 640, .height = 360});
    g.seconds(1.5);
    start_first_lesson(g);
    VehicleController* car = VehicleController::driven_vehicle(*g.engine().scene());
    ASSERT_NE(car, nullptr);

    // Before the engine runs, the accelerator does nothing.
    g.key_at(SDL_SCANCODE_W, SDLK_w, 0, true);
    g.seconds(1);
    g.key_at(SDL_SCANCODE_W, SDLK_w, 0, false);
    g.turns(2);
    EXPECT_LT(VehicleController::current_speed_kmh(g.engine()), 1);

    g.tap_key(SDL_SCANCODE_I); // the engine
    g.turns(5);
    g.tap_key(SDL_SCANCODE_B); // the seat belt
    EXPECT_FALSE(g.target("/UI/HUD/Buttons/Seatbelt").get<Button>()->interactable)
        << "the belt is fastened";
    EXPECT_TRUE(g.target("/UI/HUD/Buttons/Seatbelt/Fastened").active()) << "and shows it";
    EXPECT_FALSE(g.target("/UI/HUD/Buttons/Seatbelt/Icon").active());
    LightSystem* lights = lights_of(*car);
    ASSERT_NE(lights, nullptr);
    ASSERT_GE(lights->IndicatorLights.size(), 2u);
    g.tap_key(SDL_SCANCODE_Q); // left indicator on
    EXPECT_TRUE(lights->IndicatorLights[0]->active());
    EXPECT_FALSE(lights->IndicatorLights[1]->active());
    // Its button blinks with the car's lamp (a frame behind at most), over two blinks; the
    // other button stays dark.
    Object& left_lamp = g.target("/UI/HUD/Buttons/IndicatorLeft/Lamp");
    Object& right_lamp = g.target("/UI/HUD/Buttons/IndicatorRight/Lamp");
    Object* car_lamp = lights->IndicatorLights[0]->child(0);
    ASSERT_NE(car_lamp, nullptr);
    int lit = 0, dark = 0;
    for (int i = 0; i < 120; ++i) {
        const bool before = car_lamp->active();
        g.turns(1);
        EXPECT_TRUE(left_lamp.active() == car_lamp->active() || left_lamp.active() == before)
            << "turn " << i;
        EXPECT_FALSE(right_lamp.active());
        (left_lamp.active() ? lit : dark)++;
    }
    EXPECT_GT(lit, 20);
    EXPECT_GT(dark, 20);
    g.tap_key(SDL_SCANCODE_E); // right instead
    EXPECT_FALSE(lights->IndicatorLights[0]->active());
    EXPECT_TRUE(lights->IndicatorLights[1]->active());
    g.tap_key(SDL_SCANCODE_E); // and off
    EXPECT_FALSE(lights->IndicatorLights[1]->active());
    g.turns(1);
    EXPECT_FALSE(left_lamp.active());
    EXPECT_FALSE(right_lamp.active());

    // The horn sounds through the effects' object.
    Object& horn = g.target("/Sound/Horn");
    horn.hide();
    g.tap_key(SDL_SCANCODE_H);
    EXPECT_TRUE(horn.active());

    // C steps the driving camera, as the CAMERA button does, and the choice is kept.
    const int camera_before = g.host().store().get_int("Camera");
    g.tap_key(SDL_SCANCODE_C);
    g.turns(2);
    EXPECT_EQ(g.host().store().get_int("Camera"), (camera_before + 1) % 3);
    g.tap_key(SDL_SCANCODE_C);
    g.tap_key(SDL_SCANCODE_C);
    g.turns(2);
    EXPECT_EQ(g.host().store().get_int("Camera"), camera_before);

    // An AZERTY keyboard prints Z where QWERTY has W: the key in that place accelerates.
    g.key_at(SDL_SCANCODE_W, SDLK_z, 0, true);
    g.seconds(1.5);
    EXPECT_GT(VehicleController::current_speed_kmh(g.engine()), 5);
    g.key_at(SDL_SCANCODE_W, SDLK_z, 0, false);
    g.turns(2);
    EXPECT_EQ(car->applied_inputs().throttle, 0);

    // Escape pauses: the pause panel, and the game's clock all but stopped.
    escape(g);
    EXPECT_EQ(shown(g, "/UI/PausePanel"), "shown");
    EXPECT_LT(g.engine().time_scale(), 0.1);
    escape(g);
    EXPECT_EQ(shown(g, "/UI/PausePanel"), "hidden");
    EXPECT_EQ(g.engine().time_scale(), 1);
}

TEST(WindowKeyboard, AKeyBoundInTheSettingsIsSavedAndDrivesAfterARestart) {
    const fs::path data = fresh_dir("keys");
    {
        WindowGame g(GameSetup{.data_dir = data});
        g.seconds(1.5);
        ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.setting"));
        ASSERT_TRUE(g.tab_and_enter("/UI/SettingsPanel/Card/Keys"));
        ASSERT_TRUE(g.tab_and_enter("/UI/KeysPanel/Card/Rows/Accelerate"));
        EXPECT_EQ(g.script("print text /UI/KeysPanel/Card/Rows/Accelerate/Key"),
                  "text /UI/KeysPanel/Card/Rows/Accelerate/Key PRESS A KEY\n");
        // Escape while it waits keeps the key it has, and leaves the panel open.
        escape(g);
        EXPECT_EQ(shown(g, "/UI/KeysPanel"), "shown");
        EXPECT_EQ(bound_key(g.host().store(), KeyAction::Accelerate), "W");
        // U for accelerate; then I for the horn, which the engine had: the engine takes the
        // horn's H, so that no key does two things.
        ASSERT_TRUE(g.tab_and_enter("/UI/KeysPanel/Card/Rows/Accelerate"));
        g.tap_key(SDL_SCANCODE_U);
        g.turns(2);
        EXPECT_EQ(g.script("print text /UI/KeysPanel/Card/Rows/Accelerate/Key"),
                  "text /UI/KeysPanel/Card/Rows/Accelerate/Key U\n");
        ASSERT_TRUE(g.tab_and_enter("/UI/KeysPanel/Card/Rows/Horn"));
        g.tap_key(SDL_SCANCODE_I);
        g.turns(2);
        EXPECT_EQ(g.script("print text /UI/KeysPanel/Card/Rows/Engine/Key"),
                  "text /UI/KeysPanel/Card/Rows/Engine/Key H\n");
    }
    WindowGame g(GameSetup{.width = 640, .height = 360, .data_dir = data});
    g.seconds(1.5);
    start_first_lesson(g);
    VehicleController* car = VehicleController::driven_vehicle(*g.engine().scene());
    ASSERT_NE(car, nullptr);
    g.tap_key(SDL_SCANCODE_H); // the engine, bound to H now
    g.turns(5);
    // W no longer accelerates; U does.
    g.key_at(SDL_SCANCODE_W, SDLK_w, 0, true);
    g.turns(20);
    EXPECT_EQ(car->applied_inputs().throttle, 0);
    g.key_at(SDL_SCANCODE_W, SDLK_w, 0, false);
    g.key_at(SDL_SCANCODE_U, SDLK_u, 0, true);
    g.seconds(1.5);
    EXPECT_EQ(car->applied_inputs().throttle, 1);
    EXPECT_GT(VehicleController::current_speed_kmh(g.engine()), 5) << "the engine started with H";
    g.key_at(SDL_SCANCODE_U, SDLK_u, 0, false);
    g.turns(2);
    std::error_code ec;
    fs::remove_all(data, ec);
}

} // namespace
} // namespace kerbside::testing
