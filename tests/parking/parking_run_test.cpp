// The parking run on the car: hearts, the course's zones, the finish with its wrong-park rule,
// the final glide and the park buttons.
#include "course_fixture.hpp"

#include "lessons/next_line.hpp"
#include "platform/physics/physics.hpp"

namespace kerbside {
namespace {

using namespace testing;

using Lines = std::vector<std::string>;

// These tests reach the parking run in two ways: they call its collision and trigger handlers
// directly, or they move the car and let a physics frame report the contacts. Direct calls take no
// simulated time, so waits count from the last step. Tests that depend on where parts of the car
// overlap a zone use the second way, with the engine off so that the body stays where it is put.
class ParkingRunTest : public CourseFixture {
protected:
    bool warning(int i) { return shown("/UI/Notes/" + std::to_string(i)); }
    // Puts the car (still kinematic) at z on the line x = 0 and runs a frame of physics.
    void drive_to(float z) {
        Object& car = obj(car_path());
        // The car jumps to its new place and nothing between the two positions is touched. The
        // single frame that follows reports the entries and exits for the new position.
        car.set_world({{0, 0.6f, z}, Quat{}, {1, 1, 1}});
        step();
    }
    // The finish, reached at once; the clock of the finish sequence starts here.
    void finish(int level = 0) {
        open(level);
        run().finishh();
    }
};

TEST_F(ParkingRunTest, ThreeHitsCostTheThreeHeartsAndFailTheCourseAfterHalfASecondAndTheAdvert) {
    store.set_int("Dollars", 70);
    open_and_drive();
    // The counter starts one above the number of hearts, so it reads 4 with three left and 1 with
    // none. Each hit logs the lowered value: 3, 2, then 1.
    EXPECT_EQ(PlayerScriptModetwo::notfollow, 4);
    new_log();
    hit("/Course/Cone");
    EXPECT_EQ(hearts(), (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(shown("/UI/Silon"));
    EXPECT_TRUE(warning(0));
    // Each heart lost says what was hit.
    EXPECT_EQ(new_log(), (Lines{"Cone", "3", "warning: Bump \u2014 Cone", "Cone"}));
    EXPECT_TRUE(shown("/UI/Notes/0/Why"));
    EXPECT_EQ(text("/UI/Notes/0/Why/Text"), "Bump \u2014 Cone");
    hit("/Course/Wall");
    EXPECT_EQ(hearts(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(warning(1));
    EXPECT_FALSE(warning(2));
    hit("/Course/Cone");
    EXPECT_EQ(hearts(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(warning(2));
    // Each warning keeps its own text, so the second still names the wall after the third hit has
    // named the cone.
    EXPECT_EQ(text("/UI/Notes/1/Why/Text"), "Bump \u2014 Wall");
    EXPECT_EQ(PlayerScriptModetwo::notfollow, 1);
    EXPECT_EQ(new_log(), (Lines{"Wall", "2", "warning: Bump \u2014 Wall", "Cone", "1",
                                "warning: Bump \u2014 Cone", "failcalll"}));

    // A fourth hit in the half second before the fail: only the marker.
    obj("/UI/Silon").hide();
    hit("/Course/Wall");
    EXPECT_TRUE(shown("/UI/Silon"));
    EXPECT_EQ(PlayerScriptModetwo::notfollow, 1);
    EXPECT_EQ(new_log(), (Lines{"Wall"}));

    // The wait runs from the third hit. The car goes at 0.5 s and the fail panel follows 2 s
    // later, so the checks fall at 0.45, 0.55, 2.45 and 2.55 s.
    run_for(0.45);
    EXPECT_TRUE(shown(car_path()));
    run_for(0.1);
    EXPECT_FALSE(shown(car_path()));
    EXPECT_TRUE(shown("/UI/AdvFail"));
    run_for(1.9);
    EXPECT_FALSE(shown("/UI/Fail"));
    run_for(0.1);
    EXPECT_FALSE(shown("/UI/AdvFail"));
    EXPECT_FALSE(shown("/Music"));
    EXPECT_TRUE(shown("/UI/Fail"));
    step();
    EXPECT_EQ(text("/UI/Fail/Reward"), "20"); // the seat-belt button is still shown
    EXPECT_EQ(text("/UI/Fail/Coins"), "70");
    // The reward on the fail panel is only text; the stored amount is still 70.
    EXPECT_EQ(dollars(), 70);
}

TEST_F(ParkingRunTest, TaggedSurfacesCostNothingAndAnyContactThatEndsHidesTheMarker) {
    open_and_drive();
    hit("/Floor");
    hit("/Course/Kerb");
    EXPECT_EQ(hearts(), (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(shown("/UI/Silon"));
    hit("/Course/Cone");
    // The marker came from the cone, but the end of the floor contact hides it: the exit handler
    // does not ask which contact raised it.
    run().on_collision_exit(obj("/Floor"));
    EXPECT_FALSE(shown("/UI/Silon"));
    // Two obstacles at once cost two hearts.
    hit("/Course/Cone");
    hit("/Course/Wall");
    EXPECT_EQ(hearts(), (std::vector<bool>{false, false, false}));
}

TEST_F(ParkingRunTest, ARealCrashIntoAnObstacleCostsAHeartAndDrivingOnTheFloorDoesNot) {
    // Raise the cone into a wall in the car's path, with a solid collider.
    std::string scene = course_scene();
    const std::string cone = R"({"name":"Cone","position":[-50,0.5,0]})";
    ASSERT_NE(scene.find(cone), std::string::npos);
    scene.replace(
        scene.find(cone), cone.size(),
        R"({"name":"Cone","position":[0,0.6,6],"collider":{"shape":"box","size":[3,2,1]}})");
    engine.provide_scene("2ndMode", scene);
    MAINMENU_LevelNoM2() = 0;
    Store_CarNo() = 1;
    engine.load_scene_text("2ndMode", scene);
    step();
    controller().enginestart();
    drive_to(0);
    EXPECT_EQ(hearts(), (std::vector<bool>{true, true, true}));
    drive_to(4.6f);
    EXPECT_EQ(hearts(), (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(shown("/UI/Silon"));
    // The contact ends once the car has been clear of the cone for a quarter of a second.
    drive_to(0);
    run_for(0.2);
    EXPECT_TRUE(shown("/UI/Silon"));
    run_for(0.1);
    EXPECT_FALSE(shown("/UI/Silon"));
    // Back on it after that is a new bump.
    drive_to(4.6f);
    EXPECT_EQ(hearts(), (std::vector<bool>{true, false, false}));
}

TEST_F(ParkingRunTest, TheVanZoneSetsTheVanOffOnceAndEnteringAgainChangesNothing) {
    open_and_drive();
    Animation& van = anim("/Course/Van/Body");
    EXPECT_FALSE(van.enabled());
    enter("/Course/VanZone");
    EXPECT_TRUE(van.enabled());
    EXPECT_EQ(van.clip_name(), "drive");
    run_for(1);
    // Kept to show that a second entry does not restart the clip, which would put its time back to
    // 0.
    const float t = van.clip_time();
    EXPECT_GT(t, 0.9f);
    enter("/Course/VanZone");
    EXPECT_FLOAT_EQ(van.clip_time(), t);
    run_for(3);
    enter("/Course/VanZone");
    EXPECT_FALSE(van.playing()); // the van that has arrived does not set off again
}

TEST_F(ParkingRunTest, ABarrierOpensOnEnteringAndClosesWhenTheLastPartOfTheCarHasLeft) {
    open_and_drive();
    Animation& arm = anim("/Course/Barrier/Arm");
    Animation& other = anim("/Course/Barrier2/Arm");
    EXPECT_FALSE(arm.get_bool("Open berrer"));
    // Leaving a zone never entered does nothing.
    leave("/Course/Barrier2");
    EXPECT_FALSE(other.get_bool("Open berrer"));
    EXPECT_TRUE(other.get_bool("close berrer"));

    enter("/Course/Barrier"); // the body
    EXPECT_TRUE(arm.get_bool("Open berrer"));
    EXPECT_FALSE(arm.get_bool("close berrer"));
    EXPECT_EQ(arm.clip_name(), "opening");
    EXPECT_EQ(run().barrier(), &arm);
    // Two parts of the car are now inside, so the first exit leaves the barrier open and the
    // second closes it. The further exit below finds nothing inside and must leave it closed.
    enter("/Course/Barrier"); // the finish detector riding on it
    leave("/Course/Barrier");
    EXPECT_TRUE(arm.get_bool("Open berrer"));
    leave("/Course/Barrier");
    EXPECT_FALSE(arm.get_bool("Open berrer"));
    EXPECT_TRUE(arm.get_bool("close berrer"));
    EXPECT_EQ(arm.clip_name(), "closing");
    leave("/Course/Barrier");
    EXPECT_TRUE(arm.get_bool("close berrer"));
}

TEST_F(ParkingRunTest, DrivenThroughABarrierTheGateStaysOpenUntilTheWholeCarIsThrough) {
    open();
    Animation& arm = anim("/Course/Barrier/Arm");
    // The body spans z - 2 to z + 2; the detector and the front part ride ahead of its middle.
    for (float z = -30.1f; z <= -10; z += 0.25f) {
        drive_to(z);
        // The limits fall between sampled positions: the car is at -22.85 and then -22.6 on the
        // way in, and at -17.6 and then -17.35 on the way out. At the upper limit the rear of the
        // body, z - 2, is at -19.5.
        const bool overlapping = z > -22.7f && z < -17.5f;
        EXPECT_EQ(arm.get_bool("Open berrer"), overlapping) << z;
        EXPECT_EQ(arm.get_bool("close berrer"), !overlapping) << z;
    }
}

TEST_F(ParkingRunTest, ASwitchZoneFiresOnceAndSwitchesTheRouteLine) {
    open_and_drive();
    step(); // the switchers have started
    Object& zone = obj("/Course/LineSwitch");
    enter("/Course/LineSwitch");
    EXPECT_FALSE(shown("/Course/Route/A"));
    EXPECT_TRUE(shown("/Course/Route/B"));
    // The collider goes off at once, so the zone cannot fire again before it is removed. This must
    // be read before the next step, after which the object is gone and the reference no longer
    // valid.
    EXPECT_FALSE(zone.get<Collider>()->enabled());
    step();
    EXPECT_EQ(scene().find("/Course/LineSwitch"), nullptr);

    // A zone with its own pair switches that pair.
    enter("/Course/LineSwitch2");
    EXPECT_FALSE(shown("/Course/Route/B"));
    EXPECT_TRUE(shown("/Course/Route/C"));
}

TEST_F(ParkingRunTest, AWrongParkPartInTheBayRefusesTheFinishUntilTheDetectorEntersAgainAlone) {
    open();
    drive_to(0);
    // Front part (z + 2) in the bay, detector (z + 0.5) not yet.
    drive_to(16.5f);
    EXPECT_TRUE(WrongPark::wrongpark);
    EXPECT_TRUE(shown("/UI/WrongMsg"));
    // The detector is now in the bay at 19.5, but the front part is there too at 21, so the finish
    // is refused.
    drive_to(19);
    EXPECT_EQ(store.get_int("CompleteLevelM2"), 0);
    // The front part leaves; the detector, already inside, does not enter anew.
    drive_to(21.5f);
    EXPECT_FALSE(WrongPark::wrongpark);
    EXPECT_FALSE(shown("/UI/WrongMsg"));
    EXPECT_EQ(store.get_int("CompleteLevelM2"), 0);
    // Backing out to 14 puts the detector at 14.5, outside the bay, so that it can enter anew. The
    // jump to 21.5 then lands it at 22 with the front part already beyond the bay at 23.5, and the
    // finish is accepted.
    drive_to(14);
    drive_to(21.5f);
    EXPECT_EQ(store.get_int("CompleteLevelM2"), 1);
    EXPECT_FALSE(obj("/Course/Bay").get<Collider>()->enabled());
    EXPECT_TRUE(run().object().get<RigidBody>()->kinematic());
}

TEST_F(ParkingRunTest, AWrongParkFlagLeftByTheLastCourseDoesNotRefuseTheNext) {
    // The flag is static and survives a scene load, so it is set before open() to stand for one
    // left over.
    WrongPark::wrongpark = true;
    open();
    EXPECT_FALSE(WrongPark::wrongpark);
    drive_to(0);
    drive_to(21.5f);
    EXPECT_EQ(store.get_int("CompleteLevelM2"), 1);
}

TEST_F(ParkingRunTest, TheFinishGlidesTheCarToItsTargetUntilTheStopPointAndRunsTheWinTimeline) {
    store.set_int("Dollars", 0);
    open_and_drive(2);
    Object& car = obj(car_path());
    // Placed 8 units short of this course's target and in line with it, so the glide changes only
    // z.
    car.set_world({{20, 0.6f, 0}, Quat{}, {1, 1, 1}});
    run().finishh();
    EXPECT_TRUE(car.get<RigidBody>()->kinematic());
    EXPECT_FALSE(shown("/UI/Controls"));
    // The line and model with this course's number are hidden; the line of course 3 shows that the
    // others are left alone.
    EXPECT_FALSE(shown("/Lines/2"));
    EXPECT_FALSE(shown("/PModel/2"));
    EXPECT_TRUE(shown("/Lines/3"));
    EXPECT_EQ(store.get_int("CompleteLevelM2"), 1);
    EXPECT_TRUE(car.get<Mover>()->enabled());

    // Target 2 is at (20, 0.6, 8): 4 units a second.
    run_for(1);
    EXPECT_NEAR(car.world_position().z, 4, 0.1);
    EXPECT_TRUE(shown("/Win/2"));
    EXPECT_TRUE(shown("/EndCamera"));
    EXPECT_FALSE(shown("/EndCameraR"));
    // The car is halfway to its target. Without the stop, another second at 4 units a second would
    // bring it to 8, so staying at 4 shows that the glide has ended.
    enter("/Course/Stop");
    EXPECT_FALSE(car.get<Mover>()->enabled());
    run_for(1);
    EXPECT_NEAR(car.world_position().z, 4, 0.1);

    // The waits so far add up to 4.95 s from the finish, just before the park button appears at 5
    // s.
    run_for(2.95);
    EXPECT_FALSE(shown("/UI/ParkArrow"));
    run_for(0.1);
    EXPECT_TRUE(shown("/UI/ParkArrow"));
    // Not tapped: the park animation starts 15 s later, the course completes 3.5 s after that.
    run_for(15.4);
    EXPECT_FALSE(shown("/UI/ParkArrow/0"));
    run_for(0.2);
    EXPECT_TRUE(shown("/UI/ParkArrow/0"));
    EXPECT_TRUE(shown("/UI/ParkArrow/1"));
    EXPECT_FALSE(obj("/UI/ParkArrow").get<Image>()->enabled);
    // This brings the clock to 23.45 s. The course completes at 5 + 15 + 3.5 = 23.5 s, and the
    // complete panel comes 2 s after that.
    run_for(2.8);
    EXPECT_TRUE(shown(car_path()));
    run_for(0.1);
    EXPECT_FALSE(shown("/UI/ParkArrow"));
    EXPECT_FALSE(shown(car_path()));
    EXPECT_TRUE(shown("/UI/AdvComplete"));
    run_for(2.05);
    EXPECT_TRUE(shown("/UI/Complete"));
    EXPECT_EQ(dollars(), 2000);
    EXPECT_EQ(store.get_int("Levels"), 3);
}

TEST_F(ParkingRunTest, ATapOnTheParkButtonCompletesThreeAndAHalfSecondsLaterAndPaysOnce) {
    // Tapped at 10 s; at 18 s (the 15-s check starts a second park sequence); twice 0.2 s apart.
    const std::vector<std::vector<double>> cases = {{10}, {18}, {10, 10.2}};
    for (const auto& taps : cases) {
        SCOPED_TRACE(taps.front());
        store.set_int("Dollars", 0);
        finish();
        double t = 0;
        for (double at : taps) {
            run_for(at - t);
            t = at;
            tap("/UI/ParkArrow");
        }
        // Counted from the first tap, so with taps at 10 and 10.2 only 3.25 s remain here. A
        // second tap that restarted the wait would leave the car shown too long.
        run_for(taps.front() + 3.45 - t);
        EXPECT_TRUE(shown(car_path()));
        run_for(0.1);
        EXPECT_FALSE(shown(car_path()));
        // Long enough for a second park sequence to end as well. After a tap at 18 s the automatic
        // one starts at 20 s and ends at 23.5 s, and the total must still be one payment.
        run_for(30);
        EXPECT_TRUE(shown("/UI/Complete"));
        EXPECT_EQ(dollars(), 2000);
    }
}

TEST_F(ParkingRunTest, TheBackMarkerCoursesShowTheBackZoneFromTheStartAndUseTheOtherEndCamera) {
    const std::vector<int> back_marker = {5, 6, 8, 9, 10, 13, 15, 18};
    for (int level = 0; level < 20; ++level) {
        SCOPED_TRACE(level);
        const bool back =
            std::find(back_marker.begin(), back_marker.end(), level) != back_marker.end();
        new_log();
        open(level);
        EXPECT_EQ(shown(car_path() + "/Back"), back);
        Lines logged = new_log();
        // A course with the back marker logs one line more than the others, and that line is its
        // number.
        EXPECT_EQ(logged.size(), back ? 3u : 2u);
        if (back) {
            EXPECT_EQ(logged.back(), std::to_string(level));
        }
        run().finishh();
        EXPECT_FALSE(shown(car_path() + "/Back"));
        // The end camera and win decoration come on 1 s after the finish, so this looks just past
        // that moment.
        run_for(1.05);
        EXPECT_EQ(shown("/EndCameraR"), back);
        EXPECT_EQ(shown("/EndCamera"), !back);
        EXPECT_TRUE(shown("/Win/" + std::to_string(level)));
    }
}

TEST_F(ParkingRunTest, TheParkingButtonCompletesAFinishedCourseAtOnceAndOnlyOnce) {
    store.set_int("Dollars", 0);
    store.set_int("CompleteLevelM2", 1); // left by an earlier course
    open();
    EXPECT_EQ(store.get_int("CompleteLevelM2"), 0);
    // The course is not finished and the value left from before was cleared on loading, so this
    // tap does nothing.
    tap("/UI/Park");
    EXPECT_FALSE(shown("/UI/AdvComplete"));

    tap("/UI/Seatbelt");
    run().finishh();
    tap("/UI/Park");
    EXPECT_FALSE(shown(car_path()));
    EXPECT_TRUE(shown("/UI/AdvComplete"));
    // One repeat comes while the advert panel is up and another after the complete panel. The
    // total stays at 20 for the belt plus 2000 for the course.
    tap("/UI/Park");
    run_for(2.1);
    EXPECT_TRUE(shown("/UI/Complete"));
    EXPECT_EQ(dollars(), 2020);
    tap("/UI/Park");
    run_for(2.1);
    EXPECT_EQ(dollars(), 2020);
    EXPECT_EQ(text("/UI/Complete/Reward"), "2020");
    EXPECT_EQ(text("/UI/Complete/Coins"), "2020");
}

TEST_F(ParkingRunTest, TheCarShowsTheStoredCountryBadgeAndIgnoresOneItDoesNotHave) {
    // The car has badges 0 and 1. The values 2 and -1 match neither, so both stay hidden.
    for (int country : {0, 1, 2, -1}) {
        SCOPED_TRACE(country);
        store.set_int("CountryProfile", country);
        open(0, 3);
        EXPECT_EQ(shown(car_path(3) + "/Badge/0"), country == 0);
        EXPECT_EQ(shown(car_path(3) + "/Badge/1"), country == 1);
        // All five cars carry a parking run, and the shared instance must be the one on the chosen
        // car, renewed with each load.
        EXPECT_EQ(PlayerScriptModetwo::instance.get(), &run(3));
    }
}

} // namespace
} // namespace kerbside
