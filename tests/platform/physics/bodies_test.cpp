// Rigid bodies: drag, kinematic switching, poses written back, and scene-file checks.
#include "physics_fixture.hpp"

#include <gmock/gmock.h>

namespace kerbside::testing {
namespace {

using ::testing::HasSubstr;

// A box sliding along frictionless ground at 10 m/s.
std::string slider(float drag) {
    // With no friction and no rotation, drag is the only thing that slows the box, so its speed
    // can be compared with a formula.
    return R"({"name": "Box", "body": {"mass": 1000, "drag": )" + std::to_string(drag) +
           R"(, "velocity": [0, 0, 10], "freeze_rotation": [true, true, true]},
              "collider": {"size": [2, 1, 4], "center": [0, 0.5, 0], "friction": 0}})";
}

// Each step divides the speed by 1 + drag / 60. For drag 5.5 that is about 1.092, and sixty steps
// bring 10 m/s down to about 0.05; for drag 0.01 about 9.90 is left.
TEST_F(PhysicsTest, LinearDragFollowsTheOneOverOnePlusDragTimesStepRule) {
    struct Case {
        float drag;
        float after_half_second_min, after_second_max, after_second_min;
    };
    for (Case c : {Case{5.5f, 0.3f, 0.1f, 0.0f}, Case{0.01f, 9.9f, 9.95f, 9.85f}}) {
        SCOPED_TRACE(c.drag);
        load(scene_of({ground(0), slider(c.drag)}));
        auto* rb = obj("/Box").get<RigidBody>();
        run_for(0.5);
        EXPECT_GT(length(rb->velocity()), c.after_half_second_min);
        run_for(0.5);
        float v = length(rb->velocity());
        EXPECT_LE(v, c.after_second_max);
        EXPECT_GE(v, c.after_second_min);
        // Exactly the rule, step by step.
        EXPECT_NEAR(v, 10 * std::pow(1 / (1 + c.drag / 60.0f), 60.0f), 0.02f);
    }
}

TEST_F(PhysicsTest, ADynamicBodyWritesItsPoseBackAndMovingItsObjectTeleportsIt) {
    load(scene_of({ground(0), R"({"name": "Ball", "position": [0, 5, 0], "body": {"mass": 1},
                                   "collider": {"shape": "sphere", "radius": 0.5}})"}));
    // Free fall for half a second covers about 1.23 m. The tolerance takes in the small extra drop
    // that comes from moving in whole steps.
    run_for(0.5);
    Vec3 p = obj("/Ball").world_position();
    EXPECT_NEAR(p.y, 5 - 0.5 * 9.81 * 0.25, 0.1);
    // Writing the object's position by hand must win over the body's own pose. After one step x is
    // the new 10, and y is already a little under 3 because the fall goes on from there.
    obj("/Ball").local().position = {10, 3, 0};
    step();
    EXPECT_NEAR(obj("/Ball").world_position().x, 10, 1e-4);
    EXPECT_LT(obj("/Ball").world_position().y, 3);
    // The ball comes to rest with its centre one radius above the ground.
    run_for(3);
    EXPECT_NEAR(obj("/Ball").world_position().y, 0.5, 0.05);
}

TEST_F(PhysicsTest, KinematicBodiesFollowTheirObjectAndSwitchToDynamicAtRunTime) {
    load(
        scene_of({ground(0),
                  R"({"name": "Lift", "position": [0, 3, 0], "body": {"mass": 2, "kinematic": true},
                                   "collider": {"size": [1, 1, 1]}})"}));
    auto* rb = obj("/Lift").get<RigidBody>();
    // The height is compared exactly: gravity must not move a kinematic body at all.
    run_for(1);
    EXPECT_EQ(obj("/Lift").world_position().y, 3);
    obj("/Lift").local().position = {2, 4, 0};
    step();
    EXPECT_EQ(obj("/Lift").world_position(), (Vec3{2, 4, 0}));
    rb->set_kinematic(false);
    // From y 4 the lift falls about 1.23 m to roughly 2.8. That x stays at 2 shows the switch
    // brought no sideways push from the earlier move.
    run_for(0.5);
    EXPECT_LT(obj("/Lift").world_position().y, 3.2);
    EXPECT_NEAR(obj("/Lift").world_position().x, 2, 1e-3);
    // By now the lift is falling at about 4.9 m/s. Turning kinematic must drop that speed, not
    // keep it for later.
    rb->set_kinematic(true);
    float y = obj("/Lift").world_position().y;
    run_for(0.5);
    EXPECT_EQ(obj("/Lift").world_position().y, y);
    EXPECT_EQ(rb->velocity(), (Vec3{}));
}

TEST_F(PhysicsTest, GravityOffAndForcesAndFrozenRotation) {
    // There is no ground in this scene, so a fall would show up as a speed along y and nothing
    // could stop it.
    load(scene_of({R"({"name": "Probe", "body": {"mass": 2, "gravity": false, "force": [4, 0, 0],
                                                   "freeze_rotation": [true, true, true]},
                       "collider": {"size": [1, 1, 1]}})"}));
    auto* rb = obj("/Probe").get<RigidBody>();
    // The spin is set although every axis is frozen; the rotation must stay at identity, where w
    // is 1.
    rb->set_angular_velocity({0, 3, 0});
    run_for(1);
    // 4 N on 2 kg: 2 m/s after a second, no fall, no turn.
    EXPECT_NEAR(rb->velocity().x, 2, 1e-3);
    EXPECT_NEAR(rb->velocity().y, 0, 1e-6);
    EXPECT_NEAR(obj("/Probe").world().rotation.w, 1, 1e-6);
    // An impulse changes the speed by impulse over mass: 2 N s on 2 kg adds 1 m/s along z.
    rb->add_impulse({0, 0, 2});
    step();
    EXPECT_NEAR(rb->velocity().z, 1, 1e-3);
}

TEST_F(PhysicsTest, ChildCollidersBecomePartOfTheBodyAbove) {
    load(scene_of({ground(), R"({"name": "Cart", "position": [0, 1, 0], "body": {"mass": 50},
        "children": [{"name": "Deck", "collider": {"size": [2, 0.2, 2]}},
                     {"name": "Post", "position": [0, 0.6, 0], "collider": {"size": [0.2, 1, 0.2]}}]})"}));
    // The cart itself has no collider. Each child's shape is attached to the nearest body above
    // it, and without that link the cart would have nothing to rest on.
    auto* deck = obj("/Cart/Deck").get<Collider>();
    EXPECT_EQ(deck->attached_body(), obj("/Cart").get<RigidBody>());
    run_for(2);
    // The whole cart rests on the deck's underside; the children ride along.
    EXPECT_NEAR(obj("/Cart").world_position().y, 0.1, 0.02);
    // The post sits 0.6 above the cart's origin, which rests at 0.1, half the deck's thickness.
    EXPECT_NEAR(obj("/Cart/Post").world_position().y, 0.7, 0.02);
    // The post's top is at 1.2 and the deck's at 0.2, so the post is met first. The hit names the
    // child that owns the collider, not the cart that owns the body.
    auto hit = world().raycast({0, 5, 0}, {0, -1, 0}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Post");
}

TEST_F(PhysicsTest, BrokenBodiesAndCollidersNameTheObjectKeyAndWhatWasExpected) {
    struct Case {
        std::string object, message;
    };
    // The limits are part of the cases: a size of exactly 0 is refused, and a capsule of radius 1
    // needs a height of at least 2, so 1 is too short.
    const Case cases[] = {
        {R"({"name": "X", "collider": {"shape": "cone"}})", "collider: unknown shape \"cone\""},
        {R"({"name": "X", "collider": {"shape": "sphere", "size": [1, 1, 1]}})",
         "unknown key \"size\""},
        {R"({"name": "X", "collider": {"size": [1, 0, 1]}})",
         "\"size\" must be three sizes more than 0"},
        {R"({"name": "X", "collider": {"shape": "capsule", "radius": 1, "height": 1}})",
         "at least twice"},
        {R"({"name": "X", "body": {"mass": -1}})", "body: \"mass\" must be more than 0"},
        {R"({"name": "X", "body": {"freeze_rotation": [true]}})",
         "\"freeze_rotation\" must be [x, y, z]"},
        {R"({"name": "X", "vehicle": {}})", "a vehicle needs a \"body\""},
        {R"({"name": "X", "body": {}, "vehicle": {"wheels": [[0, 0, 0]]}})",
         "\"wheels\" must be four"},
        {R"({"name": "X", "follow_camera": {"target": "/Nobody"}})",
         "follow_camera: \"target\" \"/Nobody\" names no object"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.object);
        // The error must come out of load. Returning normally is reported as a failure, so a check
        // that silently accepts bad data cannot pass.
        try {
            load(scene_of({c.object}));
            ADD_FAILURE() << "loaded";
        } catch (const LoadError& e) {
            EXPECT_THAT(e.what(), HasSubstr("test: object /X"));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

} // namespace
} // namespace kerbside::testing
