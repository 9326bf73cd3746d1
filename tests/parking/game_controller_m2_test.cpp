// The course controller: the opening shot, the heads-up buttons, the end of a course and the ways
// out of it.
#include "course_fixture.hpp"

#include "platform/runtime/engine.hpp"

namespace kerbside {
namespace {

using namespace testing;

using Calls = std::vector<std::string>;

// The tests load a course with a chosen level, car and store, call the controller directly or tap
// its buttons, and let simulated time pass to just before and just after each delay. The helpers
// look objects up by path on every call, so they read the scene loaded last, which matters because
// many tests load several in turn. anchor_of() turns a control's position into an anchor index, so
// layouts can be compared as lists of numbers.
class GameControllerM2Test : public CourseFixture {
protected:
    VehicleController& vehicle(int n) { return *obj(car_path(n)).get<VehicleController>(); }
    RigidBody& body(int n) { return *obj(car_path(n)).get<RigidBody>(); }
    UiRect& rect(const std::string& path) { return *obj(path).get<UiRect>(); }
    // Where a movable control sits, as the index of the anchor it was put on (-1: where the scene
    // placed it).
    int anchor_of(int control) {
        const UiRect& r = rect("/UI/Bton/" + std::to_string(control));
        // There are 13 anchors, 0 to 12, and the first match is returned, so the result is clear
        // only while no two anchors share a place.
        for (int i = 0; i < 13; ++i) {
            const UiRect& a = rect("/UI/BtnPos/" + std::to_string(i));
            // The exact comparison of floats works while a control takes over the anchor's
            // position unchanged. Width and height are left out because the controls keep their
            // own.
            if (r.anchor == a.anchor && r.rect.x == a.rect.x && r.rect.y == a.rect.y) return i;
        }
        return -1;
    }
    std::vector<int> anchors() {
        std::vector<int> out;
        for (int i = 0; i < 6; ++i)
            out.push_back(anchor_of(i));
        return out;
    }
};

TEST_F(GameControllerM2Test, TheOpeningShotPutsTheChosenCarOnItsCourseAndThenOffersTheEngine) {
    // A time scale left over from before the load; the check for 1 below shows that opening the
    // course resets it.
    engine.set_time_scale(0.5);
    open(3, 2);
    EXPECT_EQ(engine.time_scale(), 1);
    for (int n = 1; n <= 5; ++n) {
        const VehicleController& v = vehicle(n);
        // One sum stands for five checks: with no negative values among them, it is 0 only if
        // every pitch and volume is 0, so the cars are silent until the engine starts.
        EXPECT_EQ(v.min_pitch + v.max_pitch + v.min_volume + v.max_volume + v.idle_volume, 0)
            << "car " << n;
        EXPECT_EQ(shown(car_path(n)), n == 2) << "car " << n;
    }
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(shown("/Levels/" + std::to_string(i)), i == 3) << i;
        EXPECT_EQ(shown("/Cameras/" + std::to_string(i)), i == 3) << i;
    }
    const Transform at = obj(car_path(2)).world();
    EXPECT_NEAR(at.position.x, 30, 1e-4);
    EXPECT_NEAR(at.rotation.yaw_degrees(), 90, 1e-3);
    Object& flag = obj(car_path(2) + "/Flag");
    EXPECT_NEAR(flag.world_position().z, obj(car_path(2) + "/FlagPos").world_position().z, 1e-4);
    EXPECT_EQ(new_log(), (Calls{"get position", "2"}));
    EXPECT_EQ(new_ad_calls(), (Calls{"HideTopLeftBanner", "HideTopRightBanner",
                                     "HideBottomLeftBanner", "ShowTopBanner"}));

    // Course 3's shot lasts 1.3 s, then 0.4 s pass before the engine button.
    run_for(1.25);
    EXPECT_TRUE(shown("/Cameras/3"));
    run_for(0.1);
    EXPECT_FALSE(shown("/Cameras/3"));
    EXPECT_FALSE(shown("/UI/Engine"));
    run_for(0.4);
    EXPECT_TRUE(shown("/UI/Engine"));
    EXPECT_TRUE(shown("/CarunlockSound"));

    // The chosen car is held kinematic during the shot, and enginestart() releases that car alone;
    // car 1 stays held.
    EXPECT_TRUE(body(2).kinematic());
    controller().enginestart();
    EXPECT_FALSE(body(2).kinematic());
    EXPECT_TRUE(body(1).kinematic());
    // Car 4 is neither chosen nor shown, yet it gets the running engine's sound values too:
    // enginestart() does not limit them to the chosen car.
    const VehicleController& v = vehicle(4);
    EXPECT_FLOAT_EQ(v.max_volume, 0.25f);
    EXPECT_FLOAT_EQ(v.min_pitch, 0.5f);
    EXPECT_FLOAT_EQ(v.idle_volume, 0.2f);
    EXPECT_FLOAT_EQ(v.max_pitch, 1);
    EXPECT_FLOAT_EQ(v.min_volume, 0.6f);
}

TEST_F(GameControllerM2Test, TheStoredLayoutPlacesTheSixControls) {
    // Each list gives the anchor of controls 0 to 5. Layouts 0 and 2 share anchors 5 to 9, and 1
    // and 3 share 0 to 4; the last control has its own choice. For 4 and -1, outside the layouts,
    // nothing is moved.
    const std::pair<int, std::vector<int>> cases[] = {
        {0, {5, 6, 7, 8, 9, 10}}, {1, {0, 1, 2, 3, 4, 11}},      {2, {5, 6, 7, 8, 9, 12}},
        {3, {0, 1, 2, 3, 4, 12}}, {4, {-1, -1, -1, -1, -1, -1}}, {-1, {-1, -1, -1, -1, -1, -1}},
    };
    for (const auto& [steer, expected] : cases) {
        SCOPED_TRACE(steer);
        store.set_int("Steer", steer);
        open();
        EXPECT_EQ(anchors(), expected);
        EXPECT_EQ(rect("/UI/Bton/0").rect.w, 60); // each control keeps its size
    }
}

TEST_F(GameControllerM2Test, TheControlSwitchTogglesTheInputAndMovesOnlyTheLastControl) {
    struct Case {
        int control, steer, stored, anchor;
        ControlMode mode;
    };
    // A nonzero Control, 3 included, becomes 0 and selects the wheel, with the last control on
    // anchor 10 for layout 0 and 11 for layouts 1 and 2. From 0 it becomes 1, the touch buttons,
    // and the last control goes to 12.
    const Case cases[] = {{1, 0, 0, 10, ControlMode::SteeringWheel},
                          {1, 2, 0, 11, ControlMode::SteeringWheel},
                          {3, 1, 0, 11, ControlMode::SteeringWheel},
                          {0, 0, 1, 12, ControlMode::TouchButtons}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control * 10 + c.steer);
        store.set_int("Steer", c.steer);
        open();
        const std::vector<int> before = anchors();
        // Written after the course has opened, so the button press finds exactly this value
        // whatever the opening did with the key.
        store.set_int("Control", c.control);
        controller().ChangeControlbutton();
        EXPECT_EQ(store.get_int("Control"), c.stored);
        EXPECT_EQ(store.get_int("Steer"), c.steer);
        EXPECT_EQ(VehicleController::control_mode(engine), c.mode);
        std::vector<int> after = anchors();
        EXPECT_EQ(after[5], c.anchor);
        // Puts the old last entry back so that the whole lists can be compared, which shows that
        // controls 0 to 4 did not move.
        after[5] = before[5];
        EXPECT_EQ(after, before);
    }
}

TEST_F(GameControllerM2Test, TheSeatBeltPaysTwentyOncePerCourseAndTheCoinLabelFollows) {
    store.set_int("Dollars", 100);
    open();
    EXPECT_EQ(text("/UI/Coins"), "100");
    tap("/UI/Seatbelt");
    // The first tap makes the button not interactable, so the second pays nothing: 100 + 20 = 120,
    // not 140.
    tap("/UI/Seatbelt");
    EXPECT_EQ(dollars(), 120);
    EXPECT_TRUE(shown("/UI/Earning"));
    EXPECT_EQ(text("/UI/Earning/Amount"), "+20");
    EXPECT_FALSE(obj("/UI/Seatbelt").get<Button>()->interactable);
    EXPECT_TRUE(GameControllerM2::Seatbeltrule);
    EXPECT_TRUE(GameControllerM2::Seatbeltpress);
    // The coin label is refreshed by a frame and not by the payment, so a frame has to run before
    // it is read.
    step();
    EXPECT_EQ(text("/UI/Coins"), "120");

    // A restart loads the course afresh: the belt pays again and counts for this course only.
    controller().RESTART();
    run_for(1.6);
    EXPECT_FALSE(GameControllerM2::Seatbeltrule);
    EXPECT_FALSE(GameControllerM2::Seatbeltpress);
    EXPECT_TRUE(obj("/UI/Seatbelt").get<Button>()->interactable);
    tap("/UI/Seatbelt");
    EXPECT_EQ(dollars(), 140);
}

TEST_F(GameControllerM2Test, SoundAndMusicFollowTheStoredSettings) {
    const std::tuple<int, int, bool, bool> cases[] = {
        {0, 0, true, true}, {1, 0, false, true}, {0, 1, true, false}, {1, 1, false, false}};
    for (auto [sound, music, sound_shown, music_shown] : cases) {
        SCOPED_TRACE(sound * 10 + music);
        store.set_int("Sound", sound);
        store.set_int("Music", music);
        open();
        EXPECT_EQ(shown("/Sound"), sound_shown);
        EXPECT_EQ(shown("/Music"), music_shown);
    }
}

TEST_F(GameControllerM2Test, PauseSlowsTheGameAHundredfoldAndSilencesItUntilResumed) {
    open();
    // Discards the calls made while opening, so that the next comparison holds those of the pause
    // alone.
    new_ad_calls();
    controller().PauseGame();
    EXPECT_EQ(engine.time_scale(), 0.01);
    EXPECT_EQ(engine.master_volume(), 0);
    EXPECT_EQ(new_ad_calls(), (Calls{"HideTopBanner"}));
    // The opening shot of course 0 (1 s) now takes 100 s.
    run_for(60);
    EXPECT_TRUE(shown("/Cameras/0"));
    controller().ResumeGame();
    EXPECT_EQ(engine.time_scale(), 1);
    EXPECT_EQ(engine.master_volume(), 1);
    EXPECT_EQ(new_ad_calls(), (Calls{"ShowTopBanner", "HideBottomLeftBanner", "HideTopLeftBanner",
                                     "HideTopRightBanner"}));
    run_for(0.45);
    EXPECT_FALSE(shown("/Cameras/0"));
}

TEST_F(GameControllerM2Test, ACompletedCoursePaysTwoThousandAndUnlocksTheNextInOneTransaction) {
    store.set_int("Dollars", 500);
    open_and_drive(6);
    new_ad_calls();
    controller().LevelCompleteM2();
    EXPECT_FALSE(shown(car_path(1)));
    EXPECT_TRUE(shown("/UI/AdvComplete"));
    // The payment comes 2 s after the end is called. At 1.95 s the 500 dollars are unchanged; at
    // 2.05 s they are 2500.
    run_for(1.95);
    EXPECT_FALSE(shown("/UI/Complete"));
    EXPECT_EQ(dollars(), 500);
    run_for(0.1);
    EXPECT_FALSE(shown("/UI/AdvComplete"));
    EXPECT_FALSE(shown("/Music"));
    EXPECT_TRUE(shown("/Winmusic")); // the finish is heard
    EXPECT_TRUE(shown("/UI/Complete"));
    EXPECT_EQ(dollars(), 2500);
    EXPECT_EQ(text("/UI/Earning/Amount"), "+2000");
    // Course index 6 was completed, so index 7 is the highest one unlocked. Both keys must be in
    // the same group, so that the payment and the unlock are saved together.
    EXPECT_EQ(store.get_int("Levels"), 7);
    EXPECT_EQ(store.groups.back(), (Calls{"Dollars", "Levels"}));
    EXPECT_EQ(new_ad_calls(), (Calls{"HideTopBanner"}));
    step();
    EXPECT_EQ(text("/UI/Complete/Reward"), "2000");
    EXPECT_EQ(text("/UI/Complete/Coins"), "2500");

    // The course has ended: no second payment, whichever way the end is asked for again.
    controller().LevelCompleteM2();
    controller().LevelCompleteM2park();
    controller().Wait_for_advpanl_failpanl();
    // Longer than the 2 s delay before a payment, so a second one that had been started would show
    // up by now.
    run_for(3);
    EXPECT_EQ(dollars(), 2500);
    EXPECT_FALSE(shown("/UI/Fail"));
}

TEST_F(GameControllerM2Test, NextLoadsTheFollowingCourseAndAfterTheLastGoesToTheModePanel) {
    // Course 18 is the last one with a successor, as the indices end at 19. Courses 19 and 25
    // below cover the last index and one beyond it.
    for (int level : {3, 18}) {
        SCOPED_TRACE(level);
        open(level);
        new_ad_calls();
        new_log();
        // Muted first, so that the volume of 1 expected below can come only from nextM2().
        engine.set_master_volume(0);
        controller().nextM2();
        EXPECT_EQ(MAINMENU_LevelNoM2(), level + 1);
        EXPECT_EQ(new_log(), (Calls{"2ndMode"}));
        EXPECT_TRUE(shown("/UI/Loading"));
        EXPECT_TRUE(shown("/UI/Loading/1"));
        EXPECT_EQ(engine.master_volume(), 1);
        EXPECT_EQ(new_ad_calls(), (Calls{"ShowInterstitial", "ShowBottomLeftRectBanner"}));
        run_for(1.45);
        EXPECT_TRUE(shown("/UI/Loading"));
        run_for(0.1);
        EXPECT_TRUE(shown("/Levels/" + std::to_string(level + 1)));
        EXPECT_FALSE(shown("/UI/Loading"));
    }
    for (int level : {19, 25}) {
        SCOPED_TRACE(level);
        open(level);
        new_ad_calls();
        new_log();
        controller().nextM2();
        EXPECT_EQ(new_log(), (Calls{"garage"}));
        EXPECT_TRUE(GameControllerM2::Goto_modesM2);
        EXPECT_EQ(new_ad_calls(),
                  (Calls{"HideBottomLeftBanner", "HideTopLeftBanner", "HideTopRightBanner"}));
        EXPECT_FALSE(shown("/UI/Loading"));
        step();
        EXPECT_EQ(scene().name(), "Garage");
        // On the way to the garage the level number is not advanced, so it cannot run past the
        // last course.
        EXPECT_EQ(MAINMENU_LevelNoM2(), level);
        // The flag is static and outlives the scene; without clearing it, the next pass could find
        // it set without nextM2() having done so.
        GameControllerM2::Goto_modesM2 = false;
    }
}

TEST_F(GameControllerM2Test, ASecondNextWhileTheNextCourseLoadsChangesNothing) {
    // The second tap at once, halfway through the loading, and in its last frame.
    for (double later : {0.0, 0.75, 1.45}) {
        SCOPED_TRACE(later);
        open(3);
        controller().nextM2();
        // Empties both records of the first call, so that the empty lists expected below speak for
        // the second call alone.
        new_ad_calls();
        new_log();
        run_for(later);
        controller().nextM2();
        EXPECT_EQ(MAINMENU_LevelNoM2(), 4);
        EXPECT_EQ(new_log(), Calls{});
        EXPECT_EQ(new_ad_calls(), Calls{});
        // The waits add up to 1.55 s from the first call, for example 0.75 + 0.80. The course must
        // be loaded by then, so the second call may neither restart the wait nor raise the level
        // to 5.
        run_for(1.55 - later);
        EXPECT_EQ(scene().name(), "2ndMode");
        EXPECT_TRUE(shown("/Levels/4"));
        EXPECT_EQ(MAINMENU_LevelNoM2(), 4);
    }
}

TEST_F(GameControllerM2Test, RestartReloadsTheSameCourseAndHomeTakesThreeSecondsToTheGarage) {
    open(4);
    // Pausing first gives RESTART() a slowed clock and a muted volume to undo; the same is done
    // before HOME() below.
    controller().PauseGame();
    new_ad_calls();
    controller().RESTART();
    EXPECT_EQ(engine.time_scale(), 1);
    EXPECT_EQ(engine.master_volume(), 1);
    EXPECT_TRUE(shown("/UI/Loading/1"));
    EXPECT_EQ(new_ad_calls(), (Calls{"ShowInterstitial", "ShowBottomLeftRectBanner"}));
    run_for(1.55);
    EXPECT_EQ(scene().name(), "2ndMode");
    EXPECT_FALSE(shown("/UI/Loading"));
    EXPECT_TRUE(shown("/Levels/4"));
    EXPECT_EQ(MAINMENU_LevelNoM2(), 4);

    controller().PauseGame();
    new_ad_calls();
    controller().HOME();
    EXPECT_FALSE(shown(car_path(1)));
    EXPECT_EQ(engine.time_scale(), 1);
    EXPECT_EQ(engine.master_volume(), 1);
    EXPECT_TRUE(shown("/UI/Loading/2"));
    EXPECT_EQ(new_ad_calls(),
              (Calls{"ShowBottomLeftRectBanner", "HideTopBanner", "HideBottomLeftBanner"}));
    // HOME() has two delays: the interstitial has been requested by 1.55 s, and the garage loads
    // at 3 s. The checks at about 2.95 and 3.05 s enclose that moment.
    run_for(1.55);
    EXPECT_EQ(new_ad_calls(), (Calls{"ShowInterstitial"}));
    run_for(1.4);
    EXPECT_EQ(scene().name(), "2ndMode");
    run_for(0.1);
    EXPECT_EQ(scene().name(), "Garage");
    EXPECT_FALSE(GameControllerM2::GotolevelM2);
    EXPECT_FALSE(GameControllerM2::Goto_modesM2);
}

// Unlike HOME(), this way out has no delay and resets neither time scale nor volume: the garage is
// there after one frame, still at 0.01 and muted.
TEST_F(GameControllerM2Test, TheLevelsButtonGoesStraightToTheListLeavingPauseAsItWas) {
    open();
    controller().PauseGame();
    new_ad_calls();
    controller().GotolevelsM2();
    EXPECT_TRUE(GameControllerM2::GotolevelM2);
    EXPECT_EQ(new_ad_calls(), (Calls{"HideBottomLeftBanner"}));
    step();
    EXPECT_EQ(scene().name(), "Garage");
    EXPECT_EQ(engine.time_scale(), 0.01);
    EXPECT_EQ(engine.master_volume(), 0);
}

TEST_F(GameControllerM2Test, ACourseOrCarNumberOutsideTheArraysShowsNoCourseOrCarAndNothingBreaks) {
    // The nearest values outside the ranges: courses run from 0 to 19 and cars from 1 to 5. Each
    // case has one bad number and one good one.
    const std::pair<int, int> cases[] = {{20, 1}, {-1, 1}, {0, 0}, {0, 6}};
    for (auto [level, car_no] : cases) {
        SCOPED_TRACE(level * 10 + car_no);
        open(level, car_no);
        run_for(1.5);
        EXPECT_TRUE(shown("/UI/Engine"));
        for (int i = 0; i < 20; ++i) {
            // With level 0 the course is valid and may be shown, so the check applies to the cases
            // with a bad level. The car check below makes the same exception for car 1.
            if (level != 0) {
                EXPECT_FALSE(shown("/Levels/" + std::to_string(i)));
            }
        }
        for (int n = 1; n <= 5; ++n) {
            if (car_no != 1) {
                EXPECT_FALSE(shown(car_path(n)));
            }
        }
        // Carries on to the end of the course, to show that starting the engine and completing
        // also work without a course or car to act on.
        controller().enginestart();
        controller().LevelCompleteM2();
        run_for(2.1);
        EXPECT_TRUE(shown("/UI/Complete"));
    }
}

TEST_F(GameControllerM2Test, AShortCourseArrayOrACarWithoutAVehicleIsALoadError) {
    auto fails_with = [&](const std::string& from, const std::string& to,
                          const std::string& expected) {
        std::string scene = course_scene();
        const auto at = scene.find(from);
        // Guards the replacement against a text that is no longer in the scene. A failure here
        // leaves the lambda, not the test, so the remaining cases still run.
        ASSERT_NE(at, std::string::npos) << from;
        scene.replace(at, from.size(), to);
        try {
            engine.load_scene_text("2ndMode", scene);
            // Reached only if the load did not throw, which is the failure this case looks for.
            ADD_FAILURE() << "loaded with " << to;
        } catch (const LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    };
    // Removing the last entry leaves 19 courses, one short of the minimum. The other two cases put
    // an object without a vehicle in a car's place and take away the last of the 13 anchors.
    fails_with(R"(,"/Levels/19")", "", "at least 20");
    fails_with(R"("/Cars/Car5")", R"("/Flag")", "vehicle");
    fails_with(R"(,"/UI/BtnPos/12")", "", "BtnPos");
}

} // namespace
} // namespace kerbside
