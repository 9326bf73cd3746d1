// The animated props: the curve-driven turner, the steady spinner, the drag-to-turn object, the
// mover of the parked car's glide and the zone that reveals an object.
#include "support/engine_fixture.hpp"

#include "props/magic_script.hpp"
#include "props/mover.hpp"
#include "props/rot_object.hpp"
#include "shell/run_wide.hpp"

#include <cmath>

namespace kerbside {
namespace {

constexpr float kDeg = 3.14159265358979f / 180.0f;

const char* kProps = R"({ "objects": [
  { "name": "Sign", "rotation": [20, 30, 0], "behaviours": [ { "type": "Rotator",
      "fields": { "curve": [[0, 1], [10, 1]], "speed": 2 } } ] },
  { "name": "Fan", "behaviours": [ { "type": "Rotation",
      "fields": { "x": true, "z": true, "speed": 90 } } ] },
  { "name": "Wheel", "behaviours": [ { "type": "Rotation", "fields": { "y": true, "speed": 90 } } ] },
  { "name": "Still", "behaviours": [ { "type": "Rotation", "fields": { "speed": 90 } } ] },
  { "name": "Turntable", "behaviours": [ { "type": "rotObject" } ] },
  { "name": "Targets", "children": [
    { "name": "0", "position": [0, 0, 10], "rotation": [0, 90, 0] },
    { "name": "1", "position": [3, 0, 4], "rotation": [0, 0, 0] } ] },
  { "name": "Glider", "behaviours": [ { "type": "Mover", "fields": {
      "target": ["/Targets/0", "/Targets/1", "/Targets/1", "/Targets/1", "/Targets/1",
                 "/Targets/1", "/Targets/1", "/Targets/1", "/Targets/1", "/Targets/1",
                 "/Targets/1", "/Targets/1", "/Targets/1", "/Targets/1", "/Targets/1",
                 "/Targets/1", "/Targets/1", "/Targets/1", "/Targets/1", "/Targets/1"],
      "speed": 45, "moveSpeed": 2 } } ] },
  { "name": "Gate", "behaviours": [ { "type": "MagicScript", "fields": { "magic": "/Prize" } } ] },
  { "name": "Prize", "active": false },
  { "name": "Car", "tag": "Player" },
  { "name": "Van", "tag": "player" }
] })";

class AnimatedPropsTest : public testing::EngineFixture {
protected:
    AnimatedPropsTest() {
        load(kProps);
        step();
    }
    Quat rotation(const std::string& path) { return obj(path).local().rotation; }
    float yaw(const std::string& path) { return rotation(path).yaw_degrees(); }
    // The angle between two rotations, in degrees.
    static float angle_between(Quat a, Quat b) {
        float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        return 2 * std::acos(std::min(d, 1.0f)) / kDeg;
    }
    void pointer(bool down, bool held, float mouse_x) {
        Input& in = engine.input();
        in.pointer_went_down = down;
        in.pointer_held = held;
        in.mouse_x = mouse_x;
        step();
    }
};

TEST_F(AnimatedPropsTest, TheRotatorTurnsByCurveTimesSpeedEveryFrameAtAnyRateAndWhilePaused) {
    // The first frame already turned once and dropped the tilt.
    const float start = yaw("/Sign");
    EXPECT_NEAR(start, 32, 1e-3);
    Vec3 up = rotation("/Sign").rotate({0, 1, 0});
    EXPECT_NEAR(up.y, 1, 1e-5);
    step(3, 1.0 / 30);
    EXPECT_NEAR(yaw("/Sign"), start + 6, 1e-3);
    engine.set_time_scale(0);
    step(5);
    EXPECT_NEAR(yaw("/Sign"), start + 16, 1e-3);
}

TEST_F(AnimatedPropsTest, RotationSpinsAboutItsChosenAxesInGameTime) {
    // One frame turns about the object's own X, then its own Z.
    const Quat before = rotation("/Fan");
    step(1, 0.1);
    const Quat step_turn =
        Quat::axis_angle({1, 0, 0}, 9 * kDeg) * Quat::axis_angle({0, 0, 1}, 9 * kDeg);
    EXPECT_LT(angle_between(rotation("/Fan"), before * step_turn), 0.1f);
    // 90 degrees a second about Y alone; no axis chosen, no turn.
    const float wheel = yaw("/Wheel");
    run_for(0.5);
    EXPECT_NEAR(yaw("/Wheel"), wheel + 45, 1e-2);
    EXPECT_EQ(rotation("/Still"), Quat{});
    engine.set_time_scale(0);
    const Quat paused = rotation("/Fan");
    step(10);
    EXPECT_EQ(rotation("/Fan"), paused);
}

TEST_F(AnimatedPropsTest, DraggingTurnsByThisAndTheLastHeldMovementAndLettingGoStopsAtOnce) {
    rotObject& turner = behaviour<rotObject>("/Turntable");
    pointer(true, true, 5); // the press frame turns nothing
    EXPECT_NEAR(yaw("/Turntable"), 0, 1e-4);
    EXPECT_EQ(turner.turn(), 0);
    pointer(false, true, 3);
    EXPECT_NEAR(yaw("/Turntable"), 3, 1e-3);
    pointer(false, true, 3);
    EXPECT_NEAR(yaw("/Turntable"), 9, 1e-3);
    EXPECT_EQ(turner.direction(), 1);
    pointer(false, true, -5); // -5 + 3: two degrees back
    EXPECT_NEAR(yaw("/Turntable"), 7, 1e-3);
    EXPECT_EQ(turner.direction(), -1);
    pointer(false, false, 4);
    pointer(false, false, 0);
    EXPECT_NEAR(yaw("/Turntable"), 7, 1e-3);
    EXPECT_NEAR(turner.turn(), 1.9f, 1e-4); // easing back towards 0.5, unused
    // A new drag starts from the last movement of the previous one (-5).
    pointer(true, true, 0);
    pointer(false, true, 2);
    EXPECT_NEAR(yaw("/Turntable"), 4, 1e-3);
    // Paused, dragging still turns.
    engine.set_time_scale(0);
    pointer(false, true, 1);
    EXPECT_NEAR(yaw("/Turntable"), 7, 1e-3);
}

TEST_F(AnimatedPropsTest, TheMoverGlidesToTheRunningCoursesTargetWithoutOvershooting) {
    run_wide::MainMenuValues::LevelNoM2 = 0;
    run_for(1);
    Object& glider = obj("/Glider");
    EXPECT_NEAR(glider.world_position().z, 2, 0.05);
    EXPECT_NEAR(glider.world().rotation.yaw_degrees(), 45, 1);
    run_for(5);
    EXPECT_EQ(glider.world_position(), (Vec3{0, 0, 10}));
    EXPECT_EQ(glider.world().rotation, obj("/Targets/0").world().rotation);

    // Another course, another target; a course number past the list leaves it where it is.
    run_wide::MainMenuValues::LevelNoM2 = 7;
    run_for(10);
    EXPECT_EQ(glider.world_position(), (Vec3{3, 0, 4}));
    for (int level : {20, -1}) {
        run_wide::MainMenuValues::LevelNoM2 = level;
        run_for(1);
        EXPECT_EQ(glider.world_position(), (Vec3{3, 0, 4}));
    }
}

TEST_F(AnimatedPropsTest, OneStepOfTheMoverMovesAndTurnsByAtMostItsSpeed) {
    const Vec3 from{0, 0, 0}, to{0, 0, 10};
    EXPECT_EQ(move_towards(from, to, 0), from);
    EXPECT_EQ(move_towards(from, to, 4), (Vec3{0, 0, 4}));
    EXPECT_EQ(move_towards(from, to, 12), to);
    EXPECT_EQ(move_towards(from, to, -3), (Vec3{0, 0, -3})); // away from the target
    EXPECT_EQ(move_towards(to, to, -3), to);

    const Quat q{}, r = Quat::axis_angle({0, 1, 0}, 90 * kDeg);
    EXPECT_NEAR(rotate_towards(q, r, 30).yaw_degrees(), 30, 1e-3);
    EXPECT_LT(angle_between(rotate_towards(q, r, 200), r), 0.1f);
    EXPECT_EQ(rotate_towards(q, q, 0), q);
    // Within the threshold of the target: snapped onto it, even with no speed.
    const Quat near = Quat::axis_angle({0, 1, 0}, 0.1f * kDeg);
    EXPECT_EQ(rotate_towards(near, Quat{}, 0), Quat{});
    // The shorter arc: -q is the same rotation as q.
    const Quat minus_r{-r.x, -r.y, -r.z, -r.w};
    EXPECT_NEAR(rotate_towards(q, minus_r, 30).yaw_degrees(), 30, 1e-3);
}

TEST_F(AnimatedPropsTest, TheMagicZoneRevealsItsObjectForThePlayerOnly) {
    MagicScript& gate = behaviour<MagicScript>("/Gate");
    gate.on_trigger_enter(obj("/Van"));
    EXPECT_FALSE(obj("/Prize").active());
    gate.on_trigger_enter(obj("/Car"));
    EXPECT_TRUE(obj("/Prize").active());
    gate.on_trigger_exit(obj("/Car"));
    EXPECT_TRUE(obj("/Prize").active());
}

} // namespace
} // namespace kerbside
