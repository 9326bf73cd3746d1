// Mouse, fingers, keys, typing and the window's own events, pushed onto SDL's queue and played by
// the window's loop, in the menus, the garage and a lesson.
#include "window_game.hpp"

#include "platform/physics/vehicle.hpp"
#include "platform/ui/controls.hpp"

#include <cmath>

namespace kerbside::testing {
namespace {

constexpr float kPi = 3.14159265f;

Object* shown_with_pedal(Scene& scene, Pedal::Kind kind) {
    for (Pedal* p : controls_of(scene).pedals)
        if (p->kind == kind && p->object().shown()) return &p->object();
    return nullptr;
}

SteeringWheel* shown_wheel(Scene& scene) {
    for (SteeringWheel* w : controls_of(scene).wheels)
        if (w->object().shown()) return w;
    return nullptr;
}

// --- The menus ---------------------------------------------------------------------------------

TEST(WindowMenu, AClickOpensItsPanelAndAPressSlidOffClicksNothing) {
    WindowGame g;
    g.script("wait 1.5");
    ASSERT_EQ(g.script("print scene"), "scene Garage\n");
    ASSERT_EQ(g.script("print shown MAINMENU.settingpannel"),
              "shown MAINMENU.settingpannel false\n");

    g.click(g.centre_on_screen("button:MAINMENU.setting"));
    EXPECT_EQ(g.script("print shown MAINMENU.settingpannel"),
              "shown MAINMENU.settingpannel true\n");

    // The back button pressed, then the pointer slides off it before letting go: nothing.
    Vec2 back = g.centre_on_screen("button:MAINMENU.settingback");
    g.mouse(SDL_MOUSEBUTTONDOWN, back);
    g.turns(1);
    EXPECT_TRUE(g.target("button:MAINMENU.settingback").get<Button>()->pressed());
    Vec2 away{back.x, back.y + 300};
    g.mouse(SDL_MOUSEMOTION, away, away - back);
    g.turns(1);
    g.mouse(SDL_MOUSEBUTTONUP, away);
    g.turns(2);
    EXPECT_EQ(g.script("print shown MAINMENU.settingpannel"),
              "shown MAINMENU.settingpannel true\n");

    // A finger's tap does what the click did.
    g.finger(SDL_FINGERDOWN, 7, back);
    g.turns(1);
    g.finger(SDL_FINGERUP, 7, back);
    g.turns(1);
    EXPECT_EQ(g.script("print shown MAINMENU.settingpannel"),
              "shown MAINMENU.settingpannel false\n");
    EXPECT_EQ(g.script("print shown MAINMENU.Manupanel"), "shown MAINMENU.Manupanel true\n");
}

TEST(WindowMenu, TypingFillsTheFocusedNameAndDrivesNothing) {
    WindowGame g(GameSetup{.profile_filled = false});
    g.script("wait 1.5");
    ASSERT_EQ(g.script("print shown MAINMENU.InfoPanel"), "shown MAINMENU.InfoPanel true\n");
    g.click(g.centre_on_screen("UserInfo.Nameholder"));
    g.turns(1); // the window turns text input on for the focused field
    EXPECT_TRUE(SDL_IsTextInputActive());
    g.text("Zo");
    g.text("\xc3\xab"); // ë
    g.key(SDLK_w, true);
    g.turns(1);
    EXPECT_TRUE(g.input().keys.empty()) << "a typed letter is not a held key";
    g.key(SDLK_w, false);
    g.key(SDLK_BACKSPACE, true);
    g.key(SDLK_BACKSPACE, false);
    g.turns(1);
    g.text("e");
    g.turns(1);
    EXPECT_EQ(g.script("print text UserInfo.Nameholder"), "text UserInfo.Nameholder Zoe\n");
    // Enter leaves the field; the window stops text input.
    g.key(SDLK_RETURN, true);
    g.key(SDLK_RETURN, false);
    g.turns(2);
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST(WindowMenu, F11FlipsFullscreenAndF3TheFrameFigures) {
    WindowGame g;
    g.turns(2);
    ASSERT_FALSE(g.window().fullscreen());
    g.key(SDLK_F11, true);
    g.key(SDLK_F11, false);
    g.turns(2);
    EXPECT_TRUE(g.window().fullscreen());
    g.key(SDLK_F11, true);
    g.key(SDLK_F11, false);
    g.turns(2);
    EXPECT_FALSE(g.window().fullscreen());
    EXPECT_FALSE(g.window().overlay_shown());
    g.key(SDLK_F3, true);
    g.key(SDLK_F3, false);
    g.turns(1);
    EXPECT_TRUE(g.window().overlay_shown());
    EXPECT_TRUE(g.input().keys.empty()) << "the window's own keys reach no game";
}

TEST(WindowMenu, AwayFromTheWindowTheGameWaitsAndComesBackWithoutAJump) {
    WindowGame g;
    g.script("wait 1.5");
    g.turns(3);
    ASSERT_TRUE(g.loop().played());
    double before = g.engine().game_time();
    g.window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    g.turns(1);
    EXPECT_FALSE(g.loop().played());
    g.clock() += 30; // half a minute in another window
    g.turns(5);
    EXPECT_FALSE(g.loop().played());
    EXPECT_DOUBLE_EQ(g.engine().game_time(), before);

    g.window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    g.turns(1);
    EXPECT_TRUE(g.loop().played());
    EXPECT_NEAR(g.engine().game_time(), before + WindowGame::step, 1e-9);

    // Minimised is away too.
    g.window_event(SDL_WINDOWEVENT_MINIMIZED);
    g.clock() += 10;
    g.turns(2);
    EXPECT_NEAR(g.engine().game_time(), before + WindowGame::step, 1e-9);
    g.window_event(SDL_WINDOWEVENT_RESTORED);
    g.turns(1);
    EXPECT_NEAR(g.engine().game_time(), before + 2 * WindowGame::step, 1e-9);

    // A button held when the player leaves is let go, not clicked.
    Vec2 setting = g.centre_on_screen("button:MAINMENU.setting");
    g.mouse(SDL_MOUSEBUTTONDOWN, setting);
    g.turns(1);
    g.window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    g.turns(1);
    g.window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    g.mouse(SDL_MOUSEBUTTONUP, setting); // let go in another window: SDL sends it anyway
    g.turns(2);
    EXPECT_FALSE(g.target("button:MAINMENU.setting").get<Button>()->pressed());
    EXPECT_EQ(g.script("print shown MAINMENU.settingpannel"),
              "shown MAINMENU.settingpannel false\n");
}

// Every button a player sees on the menu takes a press at the middle of where it is drawn: by
// mouse and by finger, in the window's first shape and after it has been made 4:3.
TEST(WindowMenu, EveryTouchLandsOnTheButtonUnderItAfterAResizeTo4By3) {
    WindowGame g;
    g.script("wait 1.5");
    auto check_every_button = [&](const char* shape) {
        Scene& scene = *g.engine().scene();
        Vec2 canvas = g.engine().canvas();
        int checked = 0;
        long finger = 100;
        for (Object* o : scene.objects_in_order()) {
            auto* b = o->get<Button>();
            if (!b || !o->shown() || !b->interactable) continue;
            Vec2 centre = ui_rect_of(*o, canvas).centre();
            // Only the one a player can reach there: not covered by another element.
            if (ui_of(scene).button_at(centre, canvas) != b) continue;
            Vec2 at = g.to_window(centre);
            bool by_finger = checked % 2 == 1;
            if (by_finger)
                g.finger(SDL_FINGERDOWN, ++finger, at);
            else
                g.mouse(SDL_MOUSEBUTTONDOWN, at);
            g.turns(1);
            EXPECT_TRUE(b->pressed()) << shape << ": " << o->path() << " at " << at.x << "," << at.y
                                      << (by_finger ? " (finger)" : " (mouse)");
            // Let go off the screen's buttons, so that nothing is clicked.
            Vec2 off = g.to_window({canvas.x / 2, canvas.y + 200});
            if (by_finger) {
                g.finger(SDL_FINGERMOTION, finger, off, off - at);
                g.finger(SDL_FINGERUP, finger, off);
            } else {
                g.mouse(SDL_MOUSEMOTION, off, off - at);
                g.mouse(SDL_MOUSEBUTTONUP, off);
            }
            g.turns(1);
            ++checked;
        }
        EXPECT_GE(checked, 5) << shape;
        EXPECT_EQ(g.script("print shown MAINMENU.Manupanel"), "shown MAINMENU.Manupanel true\n");
    };
    check_every_button("16:9");

    SDL_SetWindowSize(g.window().handle(), 1024, 768);
    g.settle();
    g.turns(2);
    ASSERT_EQ(g.window_size().x, 1024);
    ASSERT_EQ(g.window_size().y, 768);
    Vec2 canvas = g.engine().canvas();
    EXPECT_NEAR(canvas.x / canvas.y, 4.0f / 3, 0.01f) << "the canvas follows the window's shape";
    check_every_button("4:3");
}

// --- The garage -------------------------------------------------------------------------------

TEST(WindowGarage, TheJoystickAndTheArrowKeysWalkTheCharacter) {
    WindowGame g(GameSetup{.width = 640, .height = 360});
    g.script("wait 1.5");
    g.script("tap button:MAINMENU.play");
    g.script("wait 3.5");
    ASSERT_EQ(g.script("print shown MAINMENU.geragepanel"), "shown MAINMENU.geragepanel true\n");
    Object& player = g.target("GaragePlayer");
    auto* stick = g.target("/UI/Joysticks/Move").get<Joystick>();
    ASSERT_NE(stick, nullptr);

    // A finger on the stick, pushed up to its rim: the character walks forward, the knob with it.
    Vec3 start = player.world_position();
    Vec2 centre = g.centre_on_screen("/UI/Joysticks/Move");
    Vec2 up = g.to_window({0, -stick->radius});
    g.finger(SDL_FINGERDOWN, 3, centre);
    g.turns(1);
    for (int i = 1; i <= 4; ++i) {
        g.finger(SDL_FINGERMOTION, 3, centre + up * (i / 4.0f), up * 0.25f);
        g.turns(1);
    }
    EXPECT_GT(stick->value().y, 0.9f);
    g.seconds(1);
    Vec3 walked = player.world_position();
    EXPECT_GT(std::hypot(walked.x - start.x, walked.z - start.z), 1.0f);

    // Let go: the stick is back in the middle and the character stops.
    g.finger(SDL_FINGERUP, 3, centre + up);
    g.turns(2);
    EXPECT_EQ(stick->value().y, 0.0f);
    g.seconds(0.3);
    Vec3 stopped = player.world_position();
    g.seconds(0.5);
    EXPECT_NEAR(player.world_position().x, stopped.x, 0.01f);
    EXPECT_NEAR(player.world_position().z, stopped.z, 0.01f);

    // The down arrow walks it back; WASD as well.
    for (SDL_Keycode k : {SDLK_DOWN, SDLK_s}) {
        Vec3 from = player.world_position();
        g.key(k, true);
        g.seconds(0.8);
        g.key(k, false);
        g.turns(1);
        Vec3 to = player.world_position();
        EXPECT_GT(std::hypot(to.x - from.x, to.z - from.z), 0.5f) << SDL_GetKeyName(k);
    }
}

// --- Driving a lesson --------------------------------------------------------------------------

class WindowDriving : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A small window: the lesson's city costs the software renderer less to draw.
        game_ = new WindowGame(GameSetup{.width = 640, .height = 360});
        WindowGame& g = *game_;
        for (const char* line :
             {"wait 1.5", "tap button:MAINMENU.play", "wait 3.5",
              "place GaragePlayer at tagged:StopGarage:1", "wait 0.5", "tap button:MAINMENU.Equip",
              "wait 0.5", "tap button:MAINMENU.modeone", "tap MAINMENU.L1button",
              "tap button:MAINMENU.SelectLevel", "wait 12", "tap /UI/EngineButton", "wait 0.5"})
            g.script(line);
    }
    static void TearDownTestSuite() {
        delete game_;
        game_ = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(g().script("print scene"), "scene GamePlay\n");
        car_ = VehicleController::driven_vehicle(*g().engine().scene());
        ASSERT_NE(car_, nullptr);
        // Each case starts at the start line, at rest.
        g().script("place \"" + car_->object().path() + "\" at \"" + start_path() + "\"");
        g().turns(3);
    }
    static WindowGame& g() { return *game_; }
    static std::string start_path() {
        for (Object* o : g().engine().scene()->objects_in_order())
            if (o->name() == "Start" && o->shown()) return o->path();
        return "Start";
    }
    float heading() const { return car_->object().world().rotation.yaw_degrees(); }

    static WindowGame* game_;
    VehicleController* car_ = nullptr;
};
WindowGame* WindowDriving::game_ = nullptr;

TEST_F(WindowDriving, TheWheelTurnsWithTheFingerAndSpringsBack) {
    Scene& scene = *g().engine().scene();
    SteeringWheel* wheel = shown_wheel(scene);
    ASSERT_NE(wheel, nullptr);
    Rect r = ui_rect_of(wheel->object(), g().engine().canvas());
    Vec2 c = r.centre();
    float radius = r.h * 0.4f;
    // Grab the rim at the top and drag a quarter turn clockwise.
    auto rim = [&](float degrees) {
        float a = degrees * kPi / 180;
        return g().to_window({c.x + radius * std::sin(a), c.y - radius * std::cos(a)});
    };
    g().finger(SDL_FINGERDOWN, 11, rim(0));
    g().turns(1);
    for (int d = 10; d <= 90; d += 10) {
        g().finger(SDL_FINGERMOTION, 11, rim(static_cast<float>(d)), rim(d) - rim(d - 10));
        g().turns(1);
    }
    EXPECT_NEAR(wheel->degrees(), 90, 1);
    EXPECT_GT(car_->applied_inputs().steer, 0.15f) << "the car steers right";
    EXPECT_NEAR(wheel->object().get<UiRect>()->rotation_degrees, 90, 1) << "drawn turned";

    // Let go: back to straight within a second, the car's steer with it.
    g().finger(SDL_FINGERUP, 11, rim(90));
    g().seconds(0.5);
    EXPECT_EQ(wheel->degrees(), 0);
    EXPECT_EQ(car_->applied_inputs().steer, 0);
}

TEST_F(WindowDriving, GasHeldByOneFingerWhileAnotherTurnsTheWheelDrivesRoundACorner) {
    Scene& scene = *g().engine().scene();
    Object* gas = shown_with_pedal(scene, Pedal::Kind::Throttle);
    SteeringWheel* wheel = shown_wheel(scene);
    ASSERT_NE(gas, nullptr);
    ASSERT_NE(wheel, nullptr);
    Vec3 start = car_->object().world_position();
    float start_heading = heading();

    Vec2 pedal = g().to_window(ui_rect_of(*gas, g().engine().canvas()).centre());
    g().finger(SDL_FINGERDOWN, 21, pedal);
    g().seconds(1.5);
    EXPECT_GT(VehicleController::current_speed_kmh(g().engine()), 5);

    Rect r = ui_rect_of(wheel->object(), g().engine().canvas());
    Vec2 c = r.centre();
    float radius = r.h * 0.4f;
    auto rim = [&](float degrees) {
        float a = degrees * kPi / 180;
        return g().to_window({c.x + radius * std::sin(a), c.y - radius * std::cos(a)});
    };
    g().finger(SDL_FINGERDOWN, 22, rim(0));
    g().turns(1);
    for (int d = 15; d <= 180; d += 15) {
        g().finger(SDL_FINGERMOTION, 22, rim(static_cast<float>(d)), rim(d) - rim(d - 15));
        g().turns(1);
    }
    EXPECT_TRUE(g().target(gas->path()).get<Button>()->pressed()) << "the gas is still held";
    g().seconds(1.5);
    EXPECT_GT(VehicleController::current_speed_kmh(g().engine()), 5);
    Vec3 now = car_->object().world_position();
    EXPECT_GT(std::hypot(now.x - start.x, now.z - start.z), 3);
    float turned = heading() - start_heading;
    while (turned > 180)
        turned -= 360;
    while (turned < -180)
        turned += 360;
    EXPECT_GT(turned, 10) << "turned right";

    g().finger(SDL_FINGERUP, 22, rim(180));
    g().finger(SDL_FINGERUP, 21, pedal);
    g().turns(2);
    EXPECT_EQ(car_->applied_inputs().throttle, 0);
}

TEST_F(WindowDriving, ArrowsWasdAndSpaceDrive) {
    struct Case {
        SDL_Keycode key;
        float DriveControls::*axis;
        float expected;
    };
    for (Case c :
         {Case{SDLK_UP, &DriveControls::throttle, 1}, Case{SDLK_w, &DriveControls::throttle, 1},
          Case{SDLK_RIGHT, &DriveControls::steer, 1}, Case{SDLK_a, &DriveControls::steer, -1},
          Case{SDLK_DOWN, &DriveControls::brake, 1}}) {
        // The keyboard's steer eases in and out over a fraction of a second.
        g().key(c.key, true);
        g().turns(20);
        EXPECT_NEAR(car_->applied_inputs().*c.axis, c.expected, 1e-3) << SDL_GetKeyName(c.key);
        g().key(c.key, false);
        g().turns(20);
        EXPECT_NEAR(car_->applied_inputs().*c.axis, 0, 1e-3) << SDL_GetKeyName(c.key) << " let go";
    }

    // Up held: the car gets going; space holds the handbrake and it slows down.
    g().key(SDLK_UP, true);
    g().seconds(1.5);
    float fast = VehicleController::current_speed_kmh(g().engine());
    EXPECT_GT(fast, 8);
    g().key(SDLK_UP, false);
    g().key(SDLK_SPACE, true);
    g().turns(2);
    EXPECT_TRUE(car_->applied_inputs().handbrake);
    g().seconds(1);
    EXPECT_LT(VehicleController::current_speed_kmh(g().engine()), fast - 3);
    g().key(SDLK_SPACE, false);
    g().turns(2);
    EXPECT_FALSE(car_->applied_inputs().handbrake);
}

TEST_F(WindowDriving, LosingFocusWithTheGasHeldLetsGoAndStopsTheClock) {
    Object* gas = shown_with_pedal(*g().engine().scene(), Pedal::Kind::Throttle);
    ASSERT_NE(gas, nullptr);
    Vec2 pedal = g().to_window(ui_rect_of(*gas, g().engine().canvas()).centre());
    g().mouse(SDL_MOUSEBUTTONDOWN, pedal);
    g().key(SDLK_RIGHT, true);
    g().seconds(1);
    ASSERT_EQ(car_->applied_inputs().throttle, 1);
    Vec3 at = car_->object().world_position();
    double time = g().engine().game_time();

    g().window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    g().clock() += 20;
    g().turns(10);
    EXPECT_DOUBLE_EQ(g().engine().game_time(), time);
    EXPECT_EQ(car_->object().world_position().z, at.z) << "nothing moves while away";

    // Back: the pedal and the key are no longer held (their releases went to another window).
    g().window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    g().turns(1);
    EXPECT_NEAR(g().engine().game_time(), time + WindowGame::step, 1e-9);
    g().turns(1);
    EXPECT_EQ(car_->applied_inputs().throttle, 0);
    EXPECT_EQ(car_->applied_inputs().steer, 0);
    EXPECT_FALSE(gas->get<Button>()->pressed());
    g().mouse(SDL_MOUSEBUTTONUP, pedal);
    g().key(SDLK_RIGHT, false);
    g().turns(1);
}

TEST_F(WindowDriving, ThePadSteersGivesGasAndBrakeAndUnpluggedLeavesTheCarCoasting) {
    VirtualPad pad;
    g().turns(2);
    struct Case {
        SDL_GameControllerAxis axis;
        Sint16 value;
        float DriveControls::*input;
        float expected;
    };
    for (Case c : {Case{SDL_CONTROLLER_AXIS_LEFTX, 32767, &DriveControls::steer, 1},
                   Case{SDL_CONTROLLER_AXIS_LEFTX, -32768, &DriveControls::steer, -1},
                   Case{SDL_CONTROLLER_AXIS_LEFTX, 3000, &DriveControls::steer, 0}, // at rest
                   Case{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, &DriveControls::brake, 1},
                   Case{SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, &DriveControls::throttle, 1}}) {
        pad.axis(c.axis, c.value);
        g().turns(20);
        EXPECT_NEAR(car_->applied_inputs().*c.input, c.expected, 1e-3) << c.axis << "=" << c.value;
        // A trigger let go is all the way out: the bottom of SDL's axis range.
        bool trigger =
            c.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || c.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        pad.axis(c.axis, trigger ? -32768 : 0);
        g().turns(20);
        EXPECT_NEAR(car_->applied_inputs().*c.input, 0, 1e-3) << c.axis << " let go";
    }
    pad.button(SDL_CONTROLLER_BUTTON_X, true);
    g().turns(2);
    EXPECT_TRUE(car_->applied_inputs().handbrake);
    pad.button(SDL_CONTROLLER_BUTTON_X, false);
    g().turns(2);
    EXPECT_FALSE(car_->applied_inputs().handbrake);
    // A while driving presses nothing: the pad drives until the D-pad asks for a button.
    g().pad_press(pad, SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(g().window().pad_focus(), nullptr);
    EXPECT_FALSE(car_->applied_inputs().handbrake);

    // The D-pad takes the focus to the HUD's pause button; on the pause panel B resumes.
    ASSERT_TRUE(g().pad_focus_on(pad, "button:GameController.PauseGame"));
    g().pad_press(pad, SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(g().engine().time_scale(), 0.01) << "paused";
    ASSERT_NE(g().window().pad_focus(), nullptr) << "the focus is on the pause panel";
    g().pad_press(pad, SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(g().engine().time_scale(), 1) << "resumed";
    g().turns(2);
    EXPECT_EQ(g().window().pad_focus(), nullptr) << "driving again: the pad drives";

    // Full gas, then the pad is pulled out: the car rolls on and slows down by itself.
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    g().seconds(1.5);
    float fast = VehicleController::current_speed_kmh(g().engine());
    EXPECT_GT(fast, 8);
    pad.unplug();
    g().turns(2);
    EXPECT_EQ(car_->applied_inputs().throttle, 0);
    EXPECT_EQ(car_->applied_inputs().brake, 0);
    float coasting = VehicleController::current_speed_kmh(g().engine());
    g().seconds(1);
    float later = VehicleController::current_speed_kmh(g().engine());
    EXPECT_LT(later, coasting);
    EXPECT_GT(later, coasting * 0.6f) << "coasting, not braking";
}

} // namespace
} // namespace kerbside::testing
