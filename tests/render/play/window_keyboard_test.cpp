// The game played with the keyboard alone, in a real window: Tab and Enter pick and press the
// buttons, Escape goes back through every panel of the menu and pauses and resumes a lesson,
// the game's action keys start the engine, fasten the belt and work the indicators, the driving
// keys go by their place on the keyboard, and a key bound on the settings panel is saved and
// drives after a restart.
#include "window_game.hpp"

#include "lessons/game_controller.hpp"
#include "lessons/player_script.hpp"
#include "parking/game_controller_m2.hpp"
#include "platform/physics/vehicle.hpp"
#include "props/light_system.hpp"
#include "shell/key_bindings.hpp"
#include "shell/run_wide.hpp"

#include <functional>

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

template <class B>
B& behaviour_of(WindowGame& g, const std::string& path) {
    for (Behaviour* b : g.target(path).behaviours())
        if (auto* found = dynamic_cast<B*>(b)) return *found;
    ADD_FAILURE() << "no such behaviour on " << path;
    throw std::runtime_error("no behaviour on " + path);
}

// Escape on each screen a lesson's end brings up: the screen's way back where it has one (the
// end panels go home, the drive's details close, the licence card is accepted); nothing on a
// screen that is on its way elsewhere (the advertisement, the loading screen), where a pause
// would only stall what the player waits for; and while the car parks itself the level still
// runs, so Escape pauses it as the pause button would, and the parking goes on once resumed.
TEST(WindowKeyboard, EscapeOnTheScreensOfALessonsEnd) {
    using Open = std::function<void(WindowGame&)>;
    auto finish = [](WindowGame& g) {
        behaviour_of<GameController>(g, "/GameController").LevelComplete();
    };
    auto fail = [](WindowGame& g) {
        behaviour_of<GameController>(g, "/GameController").Wait_for_advpanl_failpanl();
    };
    // Each screen opens from where the one before left the game; a fresh lesson where it went
    // home.
    struct Case {
        const char* screen;
        Open open;
        const char* shown_before; // what the screen is
        const char* shown_after;  // what Escape leaves shown ("" for the screen itself)
        double settle;            // the time the game then has to move on
        const char* scene_after;  // the scene it is in then
        const char* shown_at_end; // and what shows there
        bool pauses = false;      // Escape pauses the level, and Escape again resumes it
    };
    const Case cases[] = {
        {"the parking",
         [](WindowGame& g) {
             for (Behaviour* b :
                  VehicleController::driven_vehicle(*g.engine().scene())->object().behaviours())
                 if (auto* p = dynamic_cast<PlayerScript*>(b)) p->parking_button();
             g.seconds(1);
         },
         "/UI/HUD", "/UI/PausePanel", 6, "GamePlay", "/UI/CompletePanel", true},
        {"the drive's details",
         [](WindowGame& g) {
             ASSERT_TRUE(g.tab_and_enter("/UI/CompletePanel/Card/DetailsButton"));
             g.turns(2);
         },
         "/UI/CompletePanel/Details", "/UI/CompletePanel/Card", 0.5, "GamePlay",
         "/UI/CompletePanel"},
        {"the complete panel", [](WindowGame&) {}, "/UI/CompletePanel", "/UI/LoadingPanel", 3,
         "Garage", "MAINMENU.Manupanel"},
        {"the advertisement before the complete panel",
         [&](WindowGame& g) {
             finish(g);
             g.turns(3);
         },
         "/UI/AdPanels/AdvComplete", "/UI/AdPanels/AdvComplete", 2.5, "GamePlay",
         "/UI/CompletePanel"},
        {"the loading screen of the next lesson",
         [](WindowGame& g) {
             run_wide::MainMenuValues::LevelNo = 0;
             behaviour_of<GameController>(g, "/GameController").next();
             g.turns(2);
         },
         "/UI/LoadingPanel", "/UI/LoadingPanel", 12, "GamePlay", "/UI/EngineButton"},
        {"the fail panel",
         [&](WindowGame& g) {
             fail(g);
             g.seconds(2.2);
         },
         "/UI/FailPanel", "/UI/LoadingPanel", 3, "Garage", "MAINMENU.Manupanel"},
        {"the licence card", // after the fifth lesson; its OK asks for the menu at once
         [](WindowGame& g) {
             run_wide::MainMenuValues::LevelNo = 4;
             behaviour_of<GameController>(g, "/GameController").next();
             g.turns(2);
         },
         "/UI/LicencePanel", "", 1.5, "Garage", "MAINMENU.modepanel"},
    };
    WindowGame g(GameSetup{.width = 640, .height = 360});
    g.seconds(1.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        if (g.script("print scene") != "scene GamePlay\n") start_first_lesson(g);
        c.open(g);
        ASSERT_EQ(shown(g, c.shown_before), "shown");
        escape(g);
        if (*c.shown_after) {
            EXPECT_EQ(shown(g, c.shown_after), "shown");
        }
        if (std::string_view(c.shown_before) == "/UI/CompletePanel/Details") {
            EXPECT_EQ(shown(g, c.shown_before), "hidden");
        }
        if (c.pauses) {
            EXPECT_LT(g.engine().time_scale(), 0.1);
            g.seconds(8);
            EXPECT_EQ(shown(g, c.shown_at_end), "hidden") << "the game went on while paused";
            escape(g);
            EXPECT_EQ(g.engine().time_scale(), 1);
        } else if (g.script("print scene") == "scene GamePlay\n") {
            EXPECT_EQ(shown(g, "/UI/PausePanel"), "hidden") << "Escape paused";
            EXPECT_EQ(g.engine().time_scale(), 1);
        }
        g.seconds(c.settle);
        ASSERT_EQ(g.script("print scene"), std::string("scene ") + c.scene_after + "\n");
        EXPECT_EQ(shown(g, c.shown_at_end), "shown");
    }
}

// A course's end panels go home with Escape as a lesson's do, and its drive's details close.
TEST(WindowKeyboard, EscapeOnTheScreensOfACoursesEnd) {
    WindowGame g(GameSetup{.width = 640, .height = 360});
    g.seconds(1.5);
    auto start_first_course = [&g] {
        ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.shop"));
        g.script("place GaragePlayer at tagged:StopGarage:1");
        g.seconds(0.5);
        ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.Equip"));
        g.seconds(0.5);
        ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.modetwo"));
        ASSERT_TRUE(g.tab_and_enter("MAINMENU.L1buttonM1"));
        ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.SelectLevelM2"));
        g.seconds(12);
        ASSERT_EQ(g.script("print scene"), "scene 2ndMode\n");
    };
    struct Case {
        const char* screen;
        void (GameControllerM2::*end)();
        bool details; // open the drive's details first
    };
    const Case cases[] = {
        {"the complete panel's details", &GameControllerM2::LevelCompleteM2, true},
        {"the fail panel", &GameControllerM2::Wait_for_advpanl_failpanl, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        start_first_course();
        (behaviour_of<GameControllerM2>(g, "/GameController").*c.end)();
        g.seconds(2.5);
        const std::string panel = c.details ? "/UI/CompletePanel" : "/UI/FailPanel";
        ASSERT_EQ(shown(g, panel), "shown");
        if (c.details) {
            ASSERT_TRUE(g.tab_and_enter(panel + "/Card/DetailsButton"));
            g.turns(2);
            ASSERT_EQ(shown(g, panel + "/Details"), "shown");
            escape(g);
            EXPECT_EQ(shown(g, panel + "/Details"), "hidden");
            EXPECT_EQ(shown(g, panel + "/Card"), "shown");
        }
        escape(g);
        EXPECT_EQ(shown(g, "/UI/PausePanel"), "hidden");
        EXPECT_EQ(shown(g, "/UI/LoadingPanel"), "shown");
        g.seconds(3);
        ASSERT_EQ(g.script("print scene"), "scene Garage\n");
        EXPECT_EQ(shown(g, "MAINMENU.Manupanel"), "shown");
    }
}

TEST(WindowKeyboard, EscapeOnTheProfilePanelOfAFirstStartLeavesItOpen) {
    WindowGame g(GameSetup{.profile_filled = false});
    g.seconds(1.5);
    ASSERT_EQ(shown(g, "MAINMENU.InfoPanel"), "shown");
    escape(g);
    EXPECT_EQ(shown(g, "MAINMENU.InfoPanel"), "shown");
    EXPECT_EQ(shown(g, "MAINMENU.exitpanel"), "hidden") << "the question to leave, behind it";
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
