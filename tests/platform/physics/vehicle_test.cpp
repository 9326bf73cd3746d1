// The raycast car: how it accelerates, brakes and turns, its gears, sound, speed and controls.
#include "physics_fixture.hpp"

#include "platform/ui/ui.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace kerbside::testing {
namespace {

class VehicleTest : public PhysicsTest {
protected:
    // The car is placed 0.3 m above the ground, so it gets a second to come to rest on its wheels
    // before a test measures anything.
    void SetUp() override {
        load(scene_of({ground(), car("Car")}));
        settle();
    }
    void settle() { run_for(1); }
    // Looked up afresh on each call, so it stays right after a test loads another scene.
    VehicleController& vc() { return *obj("/Car").get<VehicleController>(); }
    RigidBody& rb() { return *obj("/Car").get<RigidBody>(); }
    float kmh() { return vc().forward_speed_kmh(); }
    // Frames until the condition holds (or the cap).
    template <class F>
    int frames_until(F&& done, int cap = 60 * 30) {
        // The condition is tested before the first step, so 0 means it held already. A condition
        // that never holds returns the cap, 1800 frames or 30 s, which then fails the caller's
        // time limits.
        int n = 0;
        while (!done() && n < cap) {
            step();
            ++n;
        }
        return n;
    }
    float heading() { return obj("/Car").world().rotation.yaw_degrees(); }
};

TEST_F(VehicleTest, FullThrottleReachesFiftyInFourToSixSeconds) {
    vc().set_inputs(1, 0, 0);
    int n = frames_until([&] { return kmh() >= 50; });
    double seconds = n / 60.0;
    std::printf("0-50 km/h: %.2f s\n", seconds);
    EXPECT_GE(seconds, 4.0);
    EXPECT_LE(seconds, 6.0);
    // Straight ahead, on its wheels.
    EXPECT_NEAR(obj("/Car").world_position().x, 0, 0.05);
    EXPECT_EQ(vc().wheels_on_ground(), 4);
}

TEST_F(VehicleTest, FullBrakeStopsFromFiftyInUnderThreeSeconds) {
    vc().set_inputs(1, 0, 0);
    frames_until([&] { return kmh() >= 50; });
    vc().set_inputs(0, 1, 0);
    float z0 = obj("/Car").world_position().z;
    // Stops counting at 0.5 km/h instead of zero, because a brake held at a standstill puts the
    // car into reverse.
    int n = frames_until([&] { return kmh() < 0.5f; });
    double seconds = n / 60.0;
    std::printf("50-0 km/h: %.2f s over %.1f m\n", seconds, obj("/Car").world_position().z - z0);
    EXPECT_LT(seconds, 3.0);
    EXPECT_GT(seconds, 1.0); // a car, not a wall
}

TEST_F(VehicleTest, TurnsACityCornerAtTwentyWithoutSliding) {
    // Hold 20 km/h with the throttle while steering.
    auto cruise = [&](float steer) {
        float throttle = kmh() < 20 ? std::min(1.0f, (20 - kmh()) * 0.3f + 0.2f) : 0;
        vc().set_inputs(throttle, 0, steer);
        step();
    };
    while (kmh() < 20)
        cruise(0);
    // One more second at a steady speed, so the corner doesn't begin while the car is still
    // pitching from the run-up.
    for (int i = 0; i < 60; ++i)
        cruise(0);
    // Slip and grip hold the worst value seen during the measured second. The speed is the one at
    // its end.
    struct Turn {
        double radius, rear_slip_degrees, speed_kmh;
        float least_grip;
    };
    auto turn = [&](float steer) {
        // Lets 1.5 s pass so that the measured second covers a settled turn and not the swing into
        // it.
        for (int i = 0; i < 90; ++i)
            cruise(steer);
        // Grip starts at 1 and is then lowered by std::min, so a result of exactly 1 means that no
        // reading fell below it.
        Turn t{0, 0, 0, 1};
        double yaw = 0;
        for (int i = 0; i < 60; ++i) {
            float before = heading();
            cruise(steer);
            float d = heading() - before;
            // The heading wraps at 180 degrees: going from 179 to -178 gives -357, which becomes
            // 3. This handles growing headings, that is right turns, the ones made here.
            if (d < -180) d += 360;
            yaw += d;
            // At the rear axle a gripping car moves straight along its heading.
            Transform w = obj("/Car").world();
            Vec3 fwd = w.rotation.rotate({0, 0, 1});
            // Velocity of a point on a rigid body: the body's own plus the spin crossed with the
            // offset, here 1.3 m behind the origin. Measured at the origin instead, even a car
            // with full grip would seem to slip in a turn.
            Vec3 rear = rb().velocity() + cross(rb().angular_velocity(), fwd * -1.3f);
            Vec3 flat = normalized(Vec3{rear.x, 0, rear.z});
            // Rounding can push the dot product of two unit vectors just over 1, where acos gives
            // NaN, hence the cap. 57.3 turns radians into degrees.
            t.rear_slip_degrees =
                std::max(t.rear_slip_degrees, std::acos(std::min(1.0f, dot(flat, fwd))) * 57.3);
            t.least_grip = std::min(t.least_grip, vc().grip());
        }
        t.speed_kmh = length(rb().velocity()) * 3.6;
        // Radius is speed over turning rate. The yaw was summed over 60 steps, one second, so it
        // is already a rate: at 20 km/h (5.56 m/s) and 40 degrees (0.698 rad) it gives about 8 m.
        t.radius = t.speed_kmh / 3.6 / (yaw * 3.14159265 / 180);
        return t;
    };
    float yaw0 = heading();
    Turn full = turn(1);
    // Turning right is turning towards +X: the heading grows.
    EXPECT_GT(heading(), yaw0 + 30);
    std::printf("corner at full lock: %.1f km/h, radius %.1f m, rear slip %.1f deg, grip %.2f\n",
                full.speed_kmh, full.radius, full.rear_slip_degrees, full.least_grip);
    // Carries on from the full-lock turn without a reload; the unmeasured steps at the start of
    // turn() let the car settle into the wider arc.
    Turn half = turn(0.5f);
    std::printf("corner at half lock: %.1f km/h, radius %.1f m, rear slip %.1f deg, grip %.2f\n",
                half.speed_kmh, half.radius, half.rear_slip_degrees, half.least_grip);
    // Full lock turns tighter than a city corner needs; about half lock takes a 10 m corner with
    // every tyre gripping.
    EXPECT_LT(full.radius, 8);
    EXPECT_NEAR(full.speed_kmh, 20, 3);
    EXPECT_NEAR(half.speed_kmh, 20, 3);
    EXPECT_GT(half.radius, 8);
    EXPECT_LT(half.radius, 12);
    EXPECT_LT(half.rear_slip_degrees, 3);
    EXPECT_EQ(half.least_grip, 1) << "a wheel slid";
    EXPECT_EQ(vc().wheels_on_ground(), 4);
}

TEST_F(VehicleTest, BrakingFromAStandstillReversesAndTheGearToggleDoesToo) {
    vc().set_inputs(0, 1, 0);
    run_for(2);
    EXPECT_LT(kmh(), -5);
    // Reverse has its own top speed, and the 0.5 km/h lets it overshoot slightly.
    EXPECT_GE(kmh(), -vc().reverse_speed_kmh - 0.5f);
    // Throttle while rolling back brakes first, then drives on.
    vc().set_inputs(1, 0, 0);
    // The same held throttle has to stop the backward roll and then build up forward speed, so it
    // gets longer than the 2 s of reversing.
    run_for(3);
    EXPECT_GT(kmh(), 5);

    vc().set_inputs(0, 1, 0);
    frames_until([&] { return std::fabs(kmh()) < 0.5f; });
    // The brake has to be let go here, or it would start the car backwards by itself and the gear
    // toggle would prove nothing.
    vc().set_inputs(0, 0, 0);
    run_for(0.5);
    vc().toggle_gear();
    ASSERT_TRUE(vc().reverse_gear());
    // In reverse gear it is the throttle that drives backwards, so the speed must come out
    // negative with no brake applied.
    vc().set_inputs(1, 0, 0);
    run_for(2);
    EXPECT_LT(kmh(), -5);
}

TEST_F(VehicleTest, HandbrakeSlowsTheCarAndReleasingTheThrottleCoasts) {
    vc().set_inputs(1, 0, 0);
    frames_until([&] { return kmh() >= 40; });
    vc().set_inputs(0, 0, 0);
    run_for(1);
    float coasting = kmh();
    // A second of coasting costs less than 3 km/h. The handbrake must then take off more than 10
    // in the same time, which drag alone can't explain.
    EXPECT_GT(coasting, 37);
    EXPECT_LT(coasting, 40);
    vc().set_inputs(0, 0, 0, true);
    run_for(1);
    EXPECT_LT(kmh(), coasting - 10);
}

TEST_F(VehicleTest, PublishedSpeedIsTheDrivenCarsSpeedOnceAFrame) {
    // The slight steering gives the car some sideways speed, so the published value is compared
    // with the length of the whole velocity and not with the forward speed.
    vc().set_inputs(1, 0, 0.3f);
    for (int i = 0; i < 120; ++i) {
        step();
        EXPECT_FLOAT_EQ(VehicleController::current_speed_kmh(engine),
                        length(rb().velocity()) * 3.6f);
    }
    EXPECT_GT(VehicleController::current_speed_kmh(engine), 10);
    obj("/Car").hide();
    step();
    // With its car hidden the engine publishes zero after the next step, not the last speed
    // driven.
    EXPECT_EQ(VehicleController::current_speed_kmh(engine), 0);
}

TEST_F(VehicleTest, PlacingACarStopsItThere) {
    vc().set_inputs(1, 0, 0);
    run_for(2);
    // Inputs stay in force until they are set again, so without this the car would drive away from
    // where it is placed.
    vc().set_inputs(0, 0, 0);
    vc().place({10, 0.3f, 20}, 90);
    // Checked before any step: placing clears the velocity at once and doesn't leave it to the
    // brakes.
    EXPECT_EQ(length(rb().velocity()), 0);
    run_for(1);
    Vec3 p = obj("/Car").world_position();
    EXPECT_NEAR(p.x, 10, 0.05);
    EXPECT_NEAR(p.z, 20, 0.05);
    EXPECT_NEAR(heading(), 90, 0.5);
    EXPECT_LT(std::fabs(kmh()), 0.5);
}

TEST_F(VehicleTest, EngineSoundRisesWithSpeed) {
    load(scene_of(
        {ground(),
         car("Car",
             R"(, "children": [{"name": "Engine", "audio": {"clip": "engine", "loop": true}}])")}));
    auto* src = obj("/Car/Engine").get<AudioSource>();
    // Set by hand on the newly loaded car. The settling that follows then runs with the sound
    // attached, so the idle values are in place when they are read.
    vc().engine_sound = src;
    settle();
    float idle_pitch = src->pitch(), idle_volume = src->volume();
    EXPECT_NEAR(idle_pitch, vc().min_pitch, 1e-4);
    EXPECT_NEAR(idle_volume, vc().idle_volume, 1e-4);
    EXPECT_TRUE(src->is_playing());
    vc().set_inputs(1, 0, 0);
    run_for(4);
    // Four seconds of full throttle must raise the pitch clearly above idle, while max_pitch stays
    // the ceiling.
    EXPECT_GT(src->pitch(), idle_pitch + 0.3f);
    EXPECT_LE(src->pitch(), vc().max_pitch);
    EXPECT_GT(src->volume(), vc().min_volume);
}

TEST_F(PhysicsTest, AKinematicCarStaysPutUnderThrottleAndPublishesNothing) {
    load(scene_of({ground(), car("Car", "", 0)}));
    auto* rb = obj("/Car").get<RigidBody>();
    rb->set_kinematic(true);
    Vec3 p = obj("/Car").world_position();
    // Given once and kept: the same throttle is still in force after the body is freed below, and
    // that is what drives the car off.
    obj("/Car").get<VehicleController>()->set_inputs(1, 0, 0);
    run_for(2);
    // Compared exactly, with no tolerance, since a kinematic body must not move at all, not even
    // settle on its wheels.
    EXPECT_EQ(obj("/Car").world_position(), p);
    EXPECT_EQ(VehicleController::current_speed_kmh(engine), 0);
    // Let go, it drives.
    rb->set_kinematic(false);
    run_for(2);
    EXPECT_GT(obj("/Car").world_position().z, p.z + 1);
}

TEST_F(PhysicsTest, TheDrivenCarIsTheMarkedOneElseTheLastGivenInputs) {
    std::string a = car("A"), b = car("B", "", 10);
    auto unmark = [](std::string s) {
        // 14 is the length of the text being replaced, quotes and space included. The text must be
        // present, since replace throws when find comes back with npos.
        return s.replace(s.find("\"driven\": true"), 14, "\"driven\": false");
    };
    load(scene_of({ground(), unmark(a), unmark(b)}));
    EXPECT_EQ(VehicleController::driven_vehicle(scene()), nullptr);
    // Even all-zero inputs make a car the driven one. B is given them first and A last, so A is
    // expected.
    obj("/B").get<VehicleController>()->set_inputs(0, 0, 0);
    obj("/A").get<VehicleController>()->set_inputs(0, 0, 0);
    EXPECT_EQ(VehicleController::driven_vehicle(scene()), obj("/A").get<VehicleController>());
    // The mark outranks the order of inputs: A was the last to be given some, yet B takes over.
    obj("/B").get<VehicleController>()->driven = true;
    EXPECT_EQ(VehicleController::driven_vehicle(scene()), obj("/B").get<VehicleController>());
    // The shared inputs go to the driven car only.
    DriveInput::of(engine).script().throttle = 1;
    run_for(2);
    EXPECT_GT(obj("/B").get<VehicleController>()->forward_speed_kmh(), 10);
    // A was the driven car a moment ago, so this also shows that the shared inputs move with the
    // choice.
    EXPECT_LT(std::fabs(obj("/A").get<VehicleController>()->forward_speed_kmh()), 0.5f);
    DriveInput::of(engine).script() = {};
}

TEST_F(PhysicsTest, KeyboardAndGamepadDriveTheDrivenCar) {
    load(scene_of({ground(), car("Car")}));
    run_for(1);
    engine.input().keys.insert("w");
    engine.input().keys.insert("d");
    run_for(2);
    auto* vc = obj("/Car").get<VehicleController>();
    EXPECT_EQ(vc->applied_inputs().throttle, 1);
    EXPECT_EQ(vc->applied_inputs().steer, 1);
    EXPECT_GT(obj("/Car").world().rotation.yaw_degrees(), 5);
    // The keys are cleared so that what is applied next can come from the gamepad alone.
    engine.input().keys.clear();
    engine.input().gamepad_brake = 1;
    engine.input().gamepad_handbrake = true;
    step();
    EXPECT_EQ(vc->applied_inputs().brake, 1);
    EXPECT_TRUE(vc->applied_inputs().handbrake);
}

// The same inputs over 30 s of game time end in the same place, to the bit.
TEST_F(PhysicsTest, TheSameDriveTwiceEndsBitForBitInTheSamePlace) {
    // Loads the scene anew for each run, in the same engine, so anything carried over from the
    // first drive would show up as a difference in the second.
    auto drive = [this] {
        load(scene_of({ground(), car("Car"),
                       R"({"name": "Cone", "position": [1, 0, 40], "body": {"mass": 5},
                           "collider": {"size": [0.4, 0.8, 0.4], "center": [0, 0.4, 0]}})"}));
        auto* vc = obj("/Car").get<VehicleController>();
        for (int f = 0; f < 60 * 30; ++f) {
            // Time comes from the frame number and not from a clock, so both runs get identical
            // inputs.
            float t = f / 60.0f;
            // Full throttle for 12 s and a fifth after that, braking from 20 to 23 s, the
            // handbrake from 25 to 26 s, and a steady weave of up to 0.6 lock. This takes in
            // pulling away, sliding and stopping within one drive.
            vc->set_inputs(t < 12 ? 1.0f : 0.2f, t > 20 && t < 23 ? 1.0f : 0.0f,
                           std::sin(t * 0.7f) * 0.6f, t > 25 && t < 26);
            step();
        }
        return obj("/Car").world();
    };
    Transform a = drive();
    Transform b = drive();
    // Compares the raw bytes, which is stricter than comparing floats: 0 and -0 would already
    // count as different.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(Transform)), 0);
    // Two cars that never moved would match too, so the drive must also have got somewhere.
    EXPECT_GT(length(a.position), 20);
}

// On-screen controls: the wheel, the pedals and the mode they are shown in.
class ControlsTest : public PhysicsTest {
protected:
    // Also called from within tests to load a fresh scene into the same engine. The wheel, the
    // arrow and the hint depend on the control mode; the gas pedal is there in both.
    void SetUp() override {
        load(scene_of(
            {ground(), car("Car"), R"({"name": "UI", "ui": {"anchor": "stretch"}, "children": [
            {"name": "Wheel", "ui": {"anchor": "bottom-left", "rect": [40, -40, 200, 200]},
             "image": {}, "steering_wheel": {"max_degrees": 180}},
            {"name": "Left", "ui": {"anchor": "bottom-left", "rect": [40, -40, 100, 100]}, "button": {"click": []},
             "steer_button": {"direction": "left"}},
            {"name": "Gas", "ui": {"anchor": "bottom-right", "rect": [-40, -40, 100, 160]}, "button": {"click": []},
             "pedal": {"kind": "throttle"}},
            {"name": "Hint", "ui": {"anchor": "top", "rect": [0, 20, 300, 40]}, "control_mode": "buttons"}]})"}));
        run_for(1);
    }
    Vec2 centre(const std::string& path) { return ui_rect_of(obj(path), engine.canvas()).centre(); }
    // Moves the finger if its id is already on the screen, whatever down says. A new id is added
    // just when down is true, so a move for an unknown finger does nothing.
    void finger(long id, Vec2 p, bool down) {
        auto& t = engine.input().touches;
        for (auto& f : t)
            if (f.id == id) {
                f.position = p;
                return;
            }
        if (down) t.push_back({id, p, true});
    }
    // Removes the touch outright; an id that isn't there changes nothing.
    void lift(long id) {
        auto& t = engine.input().touches;
        t.erase(std::remove_if(t.begin(), t.end(), [id](const Touch& f) { return f.id == id; }),
                t.end());
    }
};

TEST_F(ControlsTest, TheModeShowsItsControlsAndStaysAcrossScenes) {
    EXPECT_EQ(VehicleController::control_mode(engine), ControlMode::SteeringWheel);
    EXPECT_TRUE(obj("/UI/Wheel").shown());
    EXPECT_FALSE(obj("/UI/Left").shown());
    EXPECT_FALSE(obj("/UI/Hint").shown());
    EXPECT_TRUE(obj("/UI/Gas").shown());
    VehicleController::set_control_mode(engine, ControlMode::TouchButtons);
    // Checked without a step in between: changing the mode shows and hides the controls at once.
    EXPECT_FALSE(obj("/UI/Wheel").shown());
    EXPECT_TRUE(obj("/UI/Left").shown());
    EXPECT_TRUE(obj("/UI/Hint").shown());
    SetUp(); // a new scene
    // The mode belongs to the engine and not to the scene, so it outlives the load and the new
    // controls come up to match it.
    EXPECT_EQ(VehicleController::control_mode(engine), ControlMode::TouchButtons);
    EXPECT_FALSE(obj("/UI/Wheel").shown());
    EXPECT_TRUE(obj("/UI/Left").shown());
}

TEST_F(ControlsTest, TurningTheWheelWhileHoldingTheGasDrivesRoundAndTheWheelSpringsBack) {
    Vec2 c = centre("/UI/Wheel");
    // One finger on the pedal, another grabs the top of the wheel and drags it a quarter turn.
    ui_of(scene()).pointer_down(1, centre("/UI/Gas"), engine.canvas());
    finger(1, centre("/UI/Gas"), true);
    // The wheel is 200 across, so 80 from the centre is well within its rim. Smaller y is higher
    // on the screen, which makes this the top.
    finger(2, {c.x, c.y - 80}, true);
    step();
    for (int i = 1; i <= 10; ++i) {
        // Nine degrees a step, clockwise from the top: after ten steps the finger is at (c.x + 80,
        // c.y), a quarter turn. Small steps let the wheel follow the finger round.
        float a = 9.0f * i * 3.14159265f / 180;
        finger(2, {c.x + 80 * std::sin(a), c.y - 80 * std::cos(a)}, false);
        step();
    }
    auto* wheel = obj("/UI/Wheel").get<SteeringWheel>();
    EXPECT_NEAR(wheel->degrees(), 90, 0.5);
    EXPECT_NEAR(obj("/UI/Wheel").get<UiRect>()->rotation_degrees, 90, 0.5);
    run_for(2);
    auto* vc = obj("/Car").get<VehicleController>();
    EXPECT_EQ(vc->applied_inputs().throttle, 1);
    // 90 degrees of the wheel's max_degrees of 180 is half lock.
    EXPECT_NEAR(vc->applied_inputs().steer, 0.5f, 0.01f);
    EXPECT_GT(obj("/Car").world().rotation.yaw_degrees(), 5);
    lift(2);
    run_for(0.5);
    // Exactly zero: the wheel comes fully to rest within the half second and doesn't just creep
    // towards the middle.
    EXPECT_EQ(wheel->degrees(), 0);
    ui_of(scene()).pointer_up(1, centre("/UI/Gas"), engine.canvas());
    lift(1);
    step(2);
    EXPECT_EQ(vc->applied_inputs().throttle, 0);
}

TEST_F(ControlsTest, ArrowButtonsSteerWhileHeld) {
    VehicleController::set_control_mode(engine, ControlMode::TouchButtons);
    // The press goes in through the UI's pointer alone, with no entry in the touch list, as the
    // arrow is an ordinary button.
    ui_of(scene()).pointer_down(3, centre("/UI/Left"), engine.canvas());
    step(2);
    EXPECT_EQ(obj("/Car").get<VehicleController>()->applied_inputs().steer, -1);
    ui_of(scene()).pointer_up(3, centre("/UI/Left"), engine.canvas());
    step(2);
    EXPECT_EQ(obj("/Car").get<VehicleController>()->applied_inputs().steer, 0);
}

// Two engines in one process, stepped frame for frame: what one is driven with, shows and
// publishes stays its own.
class TwoEnginesTest : public ControlsTest {
protected:
    // The second engine, set up as every test's engine is.
    struct Other : ControlsTest {
        // The test library leaves TestBody pure virtual, so an empty one is needed before this
        // fixture can be made as a plain member. The using lines below open up its protected
        // members.
        void TestBody() override {}
        using ControlsTest::centre;
        using ControlsTest::finger;
        using ControlsTest::SetUp;
        using EngineFixture::engine;
        using EngineFixture::obj;
        using EngineFixture::scene;
        using EngineFixture::step;
    };
    // The test library doesn't run the fixture held in other, so its set-up has to be called by
    // hand.
    void SetUp() override {
        ControlsTest::SetUp();
        other.SetUp();
    }
    // Steps the engines in turn, frame by frame. State shared between them would be overwritten by
    // the other within one frame, which running them one after the other could miss.
    void both(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            step();
            other.step();
        }
    }
    Other other;
};

TEST_F(TwoEnginesTest, EachKeepsItsOwnControlModeAndShowsItsOwnControls) {
    VehicleController::set_control_mode(engine, ControlMode::TouchButtons);
    EXPECT_EQ(VehicleController::control_mode(engine), ControlMode::TouchButtons);
    EXPECT_EQ(VehicleController::control_mode(other.engine), ControlMode::SteeringWheel);
    EXPECT_FALSE(obj("/UI/Wheel").shown());
    EXPECT_TRUE(other.obj("/UI/Wheel").shown());
    EXPECT_FALSE(other.obj("/UI/Left").shown());

    // Swaps the two modes, this engine last. If the mode were shared, the second call would undo
    // the first and the other engine would show its wheel again.
    VehicleController::set_control_mode(other.engine, ControlMode::TouchButtons);
    VehicleController::set_control_mode(engine, ControlMode::SteeringWheel);
    EXPECT_TRUE(obj("/UI/Wheel").shown());
    EXPECT_FALSE(obj("/UI/Left").shown());
    EXPECT_FALSE(other.obj("/UI/Wheel").shown());
    EXPECT_TRUE(other.obj("/UI/Left").shown());
}

TEST_F(TwoEnginesTest, EachCarDrivesOnItsOwnEnginesInputsAndPublishesItsOwnSpeed) {
    struct Case {
        const char* source;
        std::function<void()> press, release;
    };
    // Each source is pressed on this engine alone; the second engine is stepped alongside and must
    // stay idle. Script, screen and keyboard reach the car by different ways, so each is checked
    // for leaking.
    const Case cases[] = {
        {"script", [this] { DriveInput::of(engine).script().throttle = 1; },
         [this] { DriveInput::of(engine).script() = {}; }},
        {"on-screen gas pedal",
         [this] {
             ui_of(scene()).pointer_down(1, centre("/UI/Gas"), engine.canvas());
             finger(1, centre("/UI/Gas"), true);
         },
         [this] {
             ui_of(scene()).pointer_up(1, centre("/UI/Gas"), engine.canvas());
             lift(1);
         }},
        {"keyboard", [this] { engine.input().keys.insert("w"); },
         [this] { engine.input().keys.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Reloads both engines' scenes, so each source starts with two cars at rest.
        SetUp();
        c.press();
        both(2);
        auto* driven = obj("/Car").get<VehicleController>();
        auto* parked = other.obj("/Car").get<VehicleController>();
        EXPECT_EQ(driven->applied_inputs().throttle, 1);
        EXPECT_EQ(parked->applied_inputs().throttle, 0);
        EXPECT_GT(driven->forward_speed_kmh(), 10);
        EXPECT_LT(std::fabs(parked->forward_speed_kmh()), 0.5f);
        EXPECT_FLOAT_EQ(VehicleController::current_speed_kmh(engine), driven->speed_kmh());
        EXPECT_FLOAT_EQ(VehicleController::current_speed_kmh(other.engine), parked->speed_kmh());
        // Inputs are held by the engine and not by the scene, so the source must be let go here or
        // it would still be driving the car in the next case.
        c.release();
    }
}

} // namespace
} // namespace kerbside::testing
