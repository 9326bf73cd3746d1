// The walking character: speed, turning, walls and cars in the way, zones, and the follow camera.
#include "physics_fixture.hpp"

#include <gmock/gmock.h>

namespace kerbside::testing {
namespace {

class CharacterTest : public PhysicsTest {
protected:
    void build(const std::string& extra_objects = "") {
        std::string objects = ground() + R"(,
            {"name": "Player", "tag": "Player", "character": {"camera": "/Camera"}, "behaviours": [{"type": "Recorder"}],
             "animation": {"switches": {"walking": false}}},
            {"name": "Camera", "camera": {}, "follow_camera": {"target": "/Player", "offset": [0, 2, -4], "smoothing": 0}})";
        load(R"({"objects": [)" + objects + extra_objects + "]}");
        step();
    }
    CharacterController& player() { return *obj("/Player").get<CharacterController>(); }
    Vec3 feet() { return obj("/Player").world_position(); }
};

TEST_F(CharacterTest, WalksAtItsSpeedAndTurnsTowardsWhereItGoes) {
    build();
    player().set_walk({0, 1});
    run_for(1);
    EXPECT_NEAR(feet().z, 3.5, 0.1);
    EXPECT_NEAR(feet().y, 0, 1e-6);
    EXPECT_TRUE(player().moving());
    EXPECT_TRUE(obj("/Player").get<Animation>()->get_bool("walking"));
    // Right, relative to where the camera looks; the camera swings round behind, so it keeps
    // turning while the stick is held.
    player().set_walk({1, 0});
    float x = feet().x;
    run_for(0.1);
    EXPECT_NEAR(obj("/Player").world().rotation.yaw_degrees(), 54, 1);
    EXPECT_GT(feet().x, x + 0.2);
    player().set_walk({});
    step(2);
    EXPECT_FALSE(player().moving());
    EXPECT_FALSE(obj("/Player").get<Animation>()->get_bool("walking"));
    // The camera sits behind and above, looking at it.
    Vec3 cam = obj("/Camera").world_position();
    Vec3 behind = obj("/Player").world().rotation.rotate({0, 0, -4});
    EXPECT_NEAR(cam.x, feet().x + behind.x, 1e-3);
    EXPECT_NEAR(cam.y, 2, 1e-3);
}

TEST_F(CharacterTest, KeysWalkRelativeToTheCamerasHeading) {
    build();
    obj("/Camera").get<FollowCamera>()->follow_heading = false;
    obj("/Camera").local().rotation = Quat::euler_degrees({0, 90, 0});
    obj("/Camera").get<FollowCamera>()->target = nullptr; // hold still, looking down +X
    engine.input().keys.insert("up");
    run_for(1);
    EXPECT_NEAR(feet().x, 3.5, 0.1);
    EXPECT_NEAR(feet().z, 0, 0.01);
}

TEST_F(CharacterTest, WallsAndCarsStopItAndItSlidesAlongThem) {
    build(R"(, {"name": "Wall", "position": [0, 1, 2], "collider": {"size": [10, 2, 0.2]}},
              {"name": "Car", "position": [-4, 0.3, -3], "body": {"mass": 1200},
               "collider": {"size": [2, 1, 4], "center": [0, 0.5, 0]}})");
    player().camera = nullptr; // world axes
    player().set_walk({0, 1});
    run_for(2);
    // Stopped by the wall's face at z = 1.9, less its radius.
    EXPECT_NEAR(feet().z, 1.9 - 0.3, 0.05);
    EXPECT_LT(length(player().velocity()), 0.1);
    // At an angle it slides along.
    player().set_walk({0.7f, 0.7f});
    run_for(1);
    EXPECT_GT(feet().x, 1);
    EXPECT_LT(feet().z, 1.61);
    // Back and left into the parked car.
    player().teleport({0, 0, -3}, 0);
    player().set_walk({-1, 0});
    run_for(2);
    EXPECT_NEAR(feet().x, -3 + 0.3, 0.05);
}

TEST_F(CharacterTest, ZonesHearItComeAndGoAndSeeItsTagAndName) {
    build(
        R"(, {"name": "Door", "position": [0, 1, 3], "collider": {"size": [2, 2, 1], "trigger": true},
                "behaviours": [{"type": "Recorder"}]})");
    player().set_walk({0, 1});
    run_for(2);
    player().set_walk({});
    auto& zone = recorder("/Door");
    ASSERT_EQ(zone.of("enter").size(), 1u);
    ASSERT_EQ(zone.of("exit").size(), 1u);
    EXPECT_EQ(zone.of("enter")[0].other, "Player");
    EXPECT_EQ(recorder("/Player").of("enter")[0].other, "Door");
    // Walking 3.5 m/s, the capsule's front (radius 0.3) meets z = 2.5 after about 0.63 s.
    EXPECT_NEAR(static_cast<double>(zone.of("enter")[0].frame), 1 + 60 * (2.2 / 3.5), 2);
    EXPECT_EQ(obj("/Player").tag(), "Player");
}

TEST_F(CharacterTest, AViewTakesTheCameraUntilItsOwnerEndsItOrTheCameraIsHidden) {
    build();
    FollowCamera& cam = *obj("/Camera").get<FollowCamera>();
    int first = 0, second = 0;
    auto looks_at = [&](Vec3 at) {
        Transform w = obj("/Camera").world();
        return dot(w.rotation.rotate({0, 0, 1}), normalized(at - w.position)) > 0.999f;
    };
    cam.begin_view(&first, {5, 3, 0}, {5, 0, 6});
    step();
    EXPECT_NEAR(obj("/Camera").world_position().x, 5, 1e-3);
    EXPECT_TRUE(looks_at({5, 0, 6}));
    // The latest view wins; ending someone else's view changes nothing.
    cam.begin_view(&second, {-5, 3, 0}, {-5, 0, 6});
    cam.end_view(&first);
    step();
    EXPECT_TRUE(cam.in_view());
    EXPECT_NEAR(obj("/Camera").world_position().x, -5, 1e-3);
    cam.end_view(&second);
    step();
    EXPECT_FALSE(cam.in_view());
    EXPECT_NEAR(obj("/Camera").world_position().z, feet().z - 4, 1e-3);
    EXPECT_TRUE(looks_at(feet() + Vec3{0, cam.look_height, 0}));

    cam.begin_view(&first, {5, 3, 0}, {5, 0, 6});
    obj("/Camera").hide();
    obj("/Camera").show();
    EXPECT_FALSE(cam.in_view());
}

} // namespace
} // namespace kerbside::testing
