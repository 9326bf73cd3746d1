// The lesson controller: scene start, the intro's timing, the engine, the seat belt, the endings
// through their advertisement panels, the result buttons, pause and the control switch.
#include "lesson_fixture.hpp"

#include "platform/runtime/engine.hpp"

#include <limits>

namespace kerbside {
namespace {

using testing::LessonFixture;

// The tests call the controller or tap its buttons, run time forward and look at what is shown,
// stored or asked of the advertisements. Level and car numbers are run-wide values that the scene
// start reads, so they are set before open_lesson(). Waits are checked from both sides, just
// before and just after they should end.
class GameControllerTest : public LessonFixture {
protected:
    // This is the offset from the button's own anchor, not a place on the screen, so two equal
    // results mean the same spot only if the anchors agree too.
    Vec2 button_place(int i) {
        const UiRect* r = obj("/UI/Buttons/B" + std::to_string(i)).get<UiRect>();
        return {r->rect.x, r->rect.y};
    }
    // Anchor i lies at (10i, -5i), so P7 is at (70, -35) and no two anchors share a place.
    Vec2 anchor_place(int i) {
        const UiRect* r = obj("/UI/Anchors/P" + std::to_string(i)).get<UiRect>();
        return {r->rect.x, r->rect.y};
    }
    VehicleController& vehicle(int car) {
        return *obj("/Car" + std::to_string(car)).get<VehicleController>();
    }
};

TEST_F(GameControllerTest, SceneStartSilencesEveryEngineShowsTheLevelAndSetsTheBanners) {
    MAINMENU_LevelNo() = 2;
    store.set_int("Music", 1);
    // A time scale left over from a paused game; the scene start has to bring it back to 1.
    engine.set_time_scale(0.01);
    open_lesson();
    EXPECT_EQ(engine.time_scale(), 1);
    EXPECT_TRUE(GameController::instance);
    for (int car = 1; car <= 5; ++car) {
        VehicleController& v = vehicle(car);
        // The five figures are checked as one sum, which is 0 when the engine is silent;
        // enginestart() is what gives them values again.
        EXPECT_EQ(v.min_pitch + v.max_pitch + v.min_volume + v.max_volume + v.idle_volume, 0)
            << car;
    }
    for (int level = 0; level < 5; ++level)
        EXPECT_EQ(shown("/Levels/L" + std::to_string(level)), level == 2) << level;
    EXPECT_TRUE(shown("/Sound"));
    EXPECT_FALSE(shown("/Music"));
    EXPECT_FALSE(GameController::Seatbeltrule);
    // Nothing was discarded beforehand, so this is the complete list of requests so far, and their
    // order counts as well.
    EXPECT_EQ(new_ad_calls(), (std::vector<std::string>{"HideTopLeftBanner", "HideTopRightBanner",
                                                        "HideBottomLeftBanner", "ShowTopBanner"}));
}

TEST_F(GameControllerTest, TheStoredLayoutPutsTheSixButtonsOnTheirAnchors) {
    // Row is the stored Steer, column the button, value the anchor. Layouts 0 and 2 put the first
    // five buttons on the left, 1 and 3 on the right; the sixth button goes to P10, P11, P12 and
    // P12. With Steer 2 it ends up at (120, -60).
    const int kLayouts[4][6] = {
        {5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 11}, {5, 6, 7, 8, 9, 12}, {0, 1, 2, 3, 4, 12}};
    for (int steer = 0; steer < 4; ++steer) {
        SCOPED_TRACE(steer);
        store.set_int("Steer", steer);
        open_lesson();
        for (int b = 0; b < 6; ++b) {
            EXPECT_EQ(button_place(b).x, anchor_place(kLayouts[steer][b]).x) << b;
            EXPECT_EQ(button_place(b).y, anchor_place(kLayouts[steer][b]).y) << b;
            // P0 is at (0, 0), where the buttons already start, so for the first button of layouts
            // 1 and 3 the place proves nothing. The change of anchor from center to bottom-right
            // does.
            EXPECT_EQ(
                obj("/UI/Buttons/B" + std::to_string(b)).get<UiRect>()->anchor,
                obj("/UI/Anchors/P" + std::to_string(kLayouts[steer][b])).get<UiRect>()->anchor);
        }
    }
    // The first numbers on either side of the four layouts. An x of 0 is the place the scene gave
    // the buttons, so none has moved.
    for (int steer : {4, -1}) {
        store.set_int("Steer", steer);
        open_lesson();
        for (int b = 0; b < 6; ++b)
            EXPECT_EQ(button_place(b).x, 0) << steer;
        EXPECT_TRUE(shown("/Levels/L0")); // the rest of the start still happens
    }
}

TEST_F(GameControllerTest, TheIntroShowsCameraThenInstructionsThenTheEngineButton) {
    MAINMENU_LevelNo() = 1;
    Store_CarNo() = 1;
    open_lesson();
    // The level is 1 but the camera is C0, so the camera does not follow the level number as the
    // instructions do.
    EXPECT_TRUE(shown("/IntroCameras/C0"));
    EXPECT_TRUE(shown("/Car1"));
    EXPECT_FALSE(shown("/Car2"));
    // The flag starts at the root of the scene and is hung on the chosen car, at its FlagSpot, so
    // that it moves with the car.
    EXPECT_EQ(obj("/Car1/Flag").parent(), &obj("/Car1"));
    Vec3 at = obj("/Car1").world_position();
    EXPECT_NEAR(at.x, 100, 1e-3);
    EXPECT_NEAR(at.z, 40, 1e-3);
    EXPECT_NEAR(obj("/Car1").world().rotation.yaw_degrees(), 90, 1e-2);
    Vec3 flag = obj("/Car1/Flag").world_position(), spot = obj("/Car1/FlagSpot").world_position();
    EXPECT_NEAR(length(flag - spot), 0, 1e-3);
    // The car is held still through the intro; enginestart() releases it.
    EXPECT_TRUE(obj("/Car1").get<RigidBody>()->kinematic());

    // open_lesson() has already run one frame of 0.02 s, so these waits look at 4.92 s and then
    // 5.12 s, either side of the camera's 5 s.
    run_for(4.9);
    EXPECT_TRUE(shown("/IntroCameras/C0"));
    run_for(0.2);
    EXPECT_FALSE(shown("/IntroCameras/C0"));
    EXPECT_TRUE(shown("/UI/Instructions/I1"));
    EXPECT_FALSE(shown("/UnlockSound"));
    run_for(0.4);
    EXPECT_TRUE(shown("/UnlockSound"));
    run_for(4.85); // 10.37 s since the start
    EXPECT_TRUE(shown("/UI/Instructions/I1"));
    EXPECT_FALSE(shown("/UI/EngineButton"));
    run_for(0.1);
    EXPECT_FALSE(shown("/UI/Instructions/I1"));
    EXPECT_TRUE(shown("/UI/EngineButton"));
}

TEST_F(GameControllerTest, InstructionsClosedEarlyLeaveTheEngineButtonToThePanel) {
    open_lesson();
    run_for(6);
    // At about 6 s the instructions are up. They are closed before their time ends near 10.4 s,
    // and the controller must then not bring up the button itself.
    obj("/UI/Instructions/I0").hide();
    run_for(6);
    EXPECT_FALSE(shown("/UI/EngineButton"));
}

TEST_F(GameControllerTest, TheEngineButtonWakesEveryEngineAndLetsOnlyTheChosenCarMove) {
    Store_CarNo() = 3;
    open_lesson();
    controller().enginestart();
    for (int car = 1; car <= 5; ++car) {
        VehicleController& v = vehicle(car);
        EXPECT_FLOAT_EQ(v.min_pitch, 0.5f);
        EXPECT_FLOAT_EQ(v.max_pitch, 1);
        EXPECT_FLOAT_EQ(v.min_volume, 0.6f);
        EXPECT_FLOAT_EQ(v.max_volume, 0.25f);
        EXPECT_FLOAT_EQ(v.idle_volume, 0.2f);
        // Car numbers count from 1. All five engines get their sound, but a car that was not
        // chosen stays kinematic and cannot be driven.
        EXPECT_EQ(obj("/Car" + std::to_string(car)).get<RigidBody>()->kinematic(), car != 3) << car;
    }
}

TEST_F(GameControllerTest, ACarOrLevelNumberOutsideTheArraysIsIgnored) {
    // Two bad cars with good levels, then two good cars with bad levels: a bad number may switch
    // off its own part of the start but not the other.
    for (auto [car, level] : {std::pair{0, 0}, {6, 1}, {1, 5}, {2, -1}}) {
        SCOPED_TRACE(std::to_string(car) + " " + std::to_string(level));
        Store_CarNo() = car;
        MAINMENU_LevelNo() = level;
        open_lesson();
        run_for(11);
        bool car_known = car >= 1 && car <= 5, level_known = level >= 0 && level < 5;
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(shown("/Car" + std::to_string(n)), n == car) << n;
        for (int n = 0; n < 5; ++n)
            EXPECT_EQ(shown("/Levels/L" + std::to_string(n)), n == level) << n;
        // Without its level's instructions the intro cannot bring up the engine button.
        EXPECT_EQ(shown("/UI/EngineButton"), level_known);
        // These calls must get through without a chosen car or level, and the complete panel must
        // still come after its two seconds.
        controller().enginestart();
        controller().SeatbeltFun();
        controller().LevelComplete();
        run_for(2.1);
        EXPECT_TRUE(shown("/UI/CompletePanel"));
        // car_known comes first so that a path such as /Car6, which the scene does not have, is
        // not looked up.
        EXPECT_FALSE(car_known && shown("/Car" + std::to_string(car)));
    }
}

TEST_F(GameControllerTest, TheSeatBeltPaysTwentyOnce) {
    store.set_int("Dollars", 5);
    open_lesson();
    tap("/UI/Seatbelt");
    // Both taps go through the button in the scene. The first makes it non-interactable, so the
    // second pays nothing: 5 + 20 = 25.
    tap("/UI/Seatbelt");
    EXPECT_EQ(dollars(), 25);
    EXPECT_TRUE(GameController::Seatbeltrule);
    EXPECT_FALSE(obj("/UI/Seatbelt").get<Button>()->interactable);
    EXPECT_TRUE(shown("/UI/Earning"));
    EXPECT_EQ(text("/UI/Earning/Amount"), "+20");
    // The coin counter follows the stored balance on the next frame, unlike the amount on the
    // earning banner, which is there at once.
    step();
    EXPECT_EQ(text("/UI/Coins"), "25");
}

TEST_F(GameControllerTest, LevelCompleteShowsTheAdvertisementForTwoSecondsThenThePanel) {
    open_lesson();
    run_for(11);
    // Drops the requests made by the scene start, so that the list below holds those of the ending
    // alone.
    new_ad_calls();
    controller().LevelComplete();
    EXPECT_FALSE(shown("/Car1"));
    EXPECT_TRUE(shown("/UI/AdComplete"));
    run_for(1.95);
    EXPECT_FALSE(shown("/UI/CompletePanel"));
    run_for(0.1);
    EXPECT_FALSE(shown("/UI/AdComplete"));
    EXPECT_FALSE(shown("/Music"));
    EXPECT_TRUE(shown("/WinMusic")); // the finish is heard
    EXPECT_TRUE(shown("/UI/CompletePanel"));
    EXPECT_EQ(new_ad_calls(), std::vector<std::string>{"HideTopBanner"});
}

TEST_F(GameControllerTest, LevelFailedShowsTheAdvertisementForTwoSecondsThenThePanel) {
    open_lesson();
    run_for(11);
    new_ad_calls();
    controller().Wait_for_advpanl_failpanl();
    EXPECT_FALSE(shown("/Car1"));
    EXPECT_TRUE(shown("/UI/AdFail"));
    run_for(1.95);
    EXPECT_FALSE(shown("/UI/FailPanel"));
    run_for(0.1);
    EXPECT_FALSE(shown("/UI/AdFail"));
    EXPECT_TRUE(shown("/UI/FailPanel"));
    EXPECT_FALSE(shown("/Music"));
    EXPECT_EQ(new_ad_calls(), std::vector<std::string>{"HideTopBanner"});
}

TEST_F(GameControllerTest, NextLoadsTheFollowingLevelOrAfterTheFifthShowsTheLicence) {
    engine.provide_scene("GamePlay", testing::lesson_scene());
    // The first level and the last one that still has another after it.
    for (int level : {0, 3}) {
        SCOPED_TRACE(level);
        MAINMENU_LevelNo() = level;
        open_lesson();
        engine.set_master_volume(0.3f);
        new_ad_calls();
        controller().next();
        EXPECT_EQ(MAINMENU_LevelNo(), level + 1);
        EXPECT_TRUE(shown("/UI/LoadingPanel"));
        EXPECT_TRUE(shown("/UI/LoadingTexts/T1"));
        EXPECT_EQ(engine.master_volume(), 1);
        EXPECT_EQ(new_ad_calls(),
                  (std::vector<std::string>{"ShowInterstitial", "ShowBottomLeftRectBanner"}));
        run_for(1.45);
        EXPECT_FALSE(engine.pending_scene());
        // Old and new scene are both called GamePlay, so a changed pointer is the sign that a load
        // took place.
        Scene* before = engine.scene();
        run_for(0.1);
        EXPECT_NE(engine.scene(), before);
        EXPECT_EQ(engine.scene()->name(), "GamePlay");
    }

    MAINMENU_LevelNo() = 4;
    open_lesson();
    obj("/UI/CompletePanel").show();
    new_ad_calls();
    controller().next();
    EXPECT_EQ(MAINMENU_LevelNo(), 5);
    EXPECT_TRUE(shown("/UI/LicencePanel"));
    EXPECT_FALSE(shown("/UI/CompletePanel"));
    EXPECT_FALSE(shown("/Music"));
    EXPECT_EQ(new_ad_calls(), (std::vector<std::string>{"HideBottomLeftBanner", "HideTopLeftBanner",
                                                        "HideTopRightBanner"}));
    // Twice the 1.5 s a normal next() waits, to show that no load was set going behind the licence
    // panel.
    run_for(3);
    EXPECT_EQ(engine.scene()->name(), "GamePlay");
    EXPECT_FALSE(shown("/UI/LoadingPanel"));

    controller().LicenseOK();
    EXPECT_TRUE(GameController::Goto_modes);
    EXPECT_EQ(engine.pending_scene(), "Garage");

    // A tester's `set value` far past the last level: nothing to show, and no overflow.
    MAINMENU_LevelNo() = std::numeric_limits<int>::max();
    open_lesson();
    // Adding 1 to the largest int would be undefined behaviour, so the number has to stay as it
    // is.
    controller().next();
    EXPECT_EQ(MAINMENU_LevelNo(), std::numeric_limits<int>::max());
}

TEST_F(GameControllerTest, ASecondNextWhileTheLevelLoadsSkipsNothing) {
    engine.provide_scene("GamePlay", testing::lesson_scene());
    MAINMENU_LevelNo() = 3;
    open_lesson();
    controller().next();
    run_for(0.5);
    controller().next();
    EXPECT_EQ(MAINMENU_LevelNo(), 4);
    // 0.5 + 1.1 = 1.6 s after the first press, just past its 1.5 s wait. Had the second press
    // begun the wait anew, L3 would still be up; had it counted again, the level would be 5.
    run_for(1.1);
    EXPECT_EQ(MAINMENU_LevelNo(), 4);
    EXPECT_TRUE(shown("/Levels/L4"));
}

TEST_F(GameControllerTest, APanelWithGameplayadsAsksForAnAdvertisementEachTimeItShows) {
    // A scene with nothing but the panel, so no request from a lesson controller can mix with the
    // panel's own.
    load(R"({"objects": [{"name": "Panel", "active": false,
                          "behaviours": [{"type": "Gameplayads"}]}]})");
    step();
    new_ad_calls();
    for (int i = 0; i < 2; ++i) {
        obj("/Panel").show();
        EXPECT_EQ(new_ad_calls(),
                  (std::vector<std::string>{"ShowInterstitial", "ShowTopRightBanner",
                                            "ShowTopLeftBanner", "ShowBottomLeftRectBanner"}));
        obj("/Panel").hide();
    }
}

TEST_F(GameControllerTest, RestartHomeAndTheLevelListLeaveAsTheirButtonsSay) {
    engine.provide_scene("GamePlay", testing::lesson_scene());
    engine.provide_scene("Garage", R"({"objects": []})");
    MAINMENU_LevelNo() = 2;
    open_lesson();
    // Restart and home can be pressed from the pause, so both must undo its slow time and its
    // silence.
    engine.set_time_scale(0.01);
    engine.set_master_volume(0);
    new_ad_calls();
    controller().RESTART();
    EXPECT_EQ(engine.time_scale(), 1);
    EXPECT_EQ(engine.master_volume(), 1);
    EXPECT_TRUE(shown("/UI/LoadingTexts/T1"));
    EXPECT_EQ(new_ad_calls(),
              (std::vector<std::string>{"ShowInterstitial", "ShowBottomLeftRectBanner"}));
    run_for(1.6);
    EXPECT_EQ(engine.scene()->name(), "GamePlay");
    EXPECT_EQ(MAINMENU_LevelNo(), 2);

    // The reloaded lesson needs a first frame before its controller is used.
    step();
    engine.set_time_scale(0.01);
    engine.set_master_volume(0);
    new_ad_calls();
    controller().HOME();
    EXPECT_FALSE(shown("/Car1"));
    EXPECT_EQ(engine.time_scale(), 1);
    EXPECT_TRUE(shown("/UI/LoadingTexts/T2"));
    EXPECT_EQ(engine.master_volume(), 1);
    EXPECT_EQ(new_ad_calls(),
              (std::vector<std::string>{"ShowInterstitial", "ShowBottomLeftRectBanner",
                                        "HideTopBanner", "HideBottomLeftBanner"}));
    run_for(1.45);
    EXPECT_EQ(engine.scene()->name(), "GamePlay");
    run_for(0.1);
    EXPECT_EQ(engine.scene()->name(), "Garage");
    // Home and the level list both lead to the garage; this static flag, which outlives the lesson
    // scene, tells them apart.
    EXPECT_FALSE(GameController::Gotolevel);

    open_lesson();
    engine.set_master_volume(0.5f);
    new_ad_calls();
    controller().Gotolevels();
    EXPECT_TRUE(GameController::Gotolevel);
    // The level list asks for the garage at once, with no loading wait, and leaves the volume
    // alone.
    EXPECT_EQ(engine.pending_scene(), "Garage");
    EXPECT_EQ(engine.master_volume(), 0.5f);
    EXPECT_EQ(new_ad_calls(), std::vector<std::string>{"HideBottomLeftBanner"});
}

TEST_F(GameControllerTest, PauseSlowsTimeAHundredfoldAndResumeRestoresIt) {
    open_lesson();
    new_ad_calls();
    controller().PauseGame();
    EXPECT_EQ(engine.time_scale(), 0.01);
    EXPECT_EQ(engine.master_volume(), 0);
    EXPECT_EQ(new_ad_calls(), std::vector<std::string>{"HideTopBanner"});
    // The intro's first 5 s wait now takes 500 s; it still ends.
    run_for(100);
    EXPECT_TRUE(shown("/IntroCameras/C0"));
    controller().ResumeGame();
    EXPECT_EQ(engine.time_scale(), 1);
    EXPECT_EQ(engine.master_volume(), 1);
    EXPECT_EQ(new_ad_calls(),
              (std::vector<std::string>{"ShowTopBanner", "HideBottomLeftBanner",
                                        "HideTopLeftBanner", "HideTopRightBanner"}));
    // The pause used up 100 x 0.01 = 1 s of the intro, so 0.02 + 1 + 4.1 = 5.12 s have passed and
    // the camera's 5 s are over.
    run_for(4.1);
    EXPECT_FALSE(shown("/IntroCameras/C0"));

    // Slows and silences the game as PauseGame() does, but leaves the banners as they are.
    controller().st_cntrl_left();
    EXPECT_EQ(engine.time_scale(), 0.01);
    EXPECT_EQ(engine.master_volume(), 0);
    EXPECT_TRUE(new_ad_calls().empty());
}

TEST_F(GameControllerTest, TheControlSwitchTogglesModeAndMovesTheSixthButton) {
    struct Case {
        int steer, control;
        ControlMode mode;
        int stored, anchor;
    };
    // A stored Control other than 0, even 5, turns to the wheel and stores 0; 0 turns to touch
    // buttons and stores 1. The sixth button goes to P12 for touch. For the wheel it goes to P10
    // with Steer 0 and to P11 with Steer 2 or 3.
    for (const Case& c : {Case{0, 1, ControlMode::SteeringWheel, 0, 10},
                          Case{2, 1, ControlMode::SteeringWheel, 0, 11},
                          Case{3, 5, ControlMode::SteeringWheel, 0, 11},
                          Case{1, 0, ControlMode::TouchButtons, 1, 12}}) {
        SCOPED_TRACE(c.steer);
        store.set_int("Steer", c.steer);
        store.set_int("Control", c.control);
        open_lesson();
        controller().ChangeControlbutton();
        EXPECT_EQ(VehicleController::control_mode(engine), c.mode);
        EXPECT_EQ(store.get_int("Control"), c.stored);
        EXPECT_EQ(button_place(5).x, anchor_place(c.anchor).x);
        // The stored layout is not rewritten, so the next scene start places the sixth button by
        // Steer again: with Steer 2 it returns from P11 to P12.
        EXPECT_EQ(store.get_int("Steer"), c.steer);
    }
}

} // namespace
} // namespace kerbside
