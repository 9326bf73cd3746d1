// The three driving cameras in the real level scenes: the view from above holds the whole finish
// bay with the car parked in it on every course; each mirror of the cockpit looks at the road
// behind on its own side and never ahead; the key and the HUD button step through the views, the
// choice is saved and comes back with the next level; a cut-away camera still wins over all three.
#include "platform/physics/character.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/components.hpp"
#include "platform/runtime/line.hpp"
#include "props/chase_camera.hpp"
#include "shell/progress.hpp"
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"

#include <cmath>
#include <string>

namespace kerbside {
namespace {

// Whether a camera at `cam` with this vertical field of view and picture shape sees `p`, kept
// `margin` inside the picture's edges (0.9: not in the outer tenth).
bool sees(const Transform& cam, float fov_degrees, float aspect, Vec3 p, float margin = 1) {
    Vec3 d = p - cam.position;
    float z = dot(d, cam.rotation.rotate({0, 0, 1}));
    if (z <= 0.05f) return false;
    float t = std::tan(fov_degrees * 3.14159265f / 360) * margin;
    return std::fabs(dot(d, cam.rotation.rotate({1, 0, 0})) / z) <= t * aspect &&
           std::fabs(dot(d, cam.rotation.rotate({0, 1, 0})) / z) <= t;
}

// `p` (relative to t's origin) in t's own axes.
Vec3 inverse_rotate(const Transform& t, Vec3 p) {
    Quat q = t.rotation;
    return Quat{-q.x, -q.y, -q.z, q.w}.rotate(p);
}

class DriveCamerasTest : public testing::EngineFixture {
protected:
    void open(const std::string& scene_name, int level, int car) {
        run_wide::MainMenuValues::LevelNo = level;
        run_wide::MainMenuValues::LevelNoM2 = level;
        run_wide::StoreValues::CarNo = car;
        load_asset_scene(scene_name);
        step(2);
    }
    ChaseCamera& chase() { return behaviour<ChaseCamera>("/ChaseCamera"); }
    // Plays the level's start camera through, until the driving camera is the one drawn.
    void past_the_start() {
        for (int i = 0; i < 60 * 30; ++i) {
            Camera* shown = active_camera(scene());
            if (shown && &shown->object() == &obj("/ChaseCamera")) return;
            step(1);
        }
        FAIL() << "the start camera never handed over";
    }
    Object& car(int n) { return obj("/Cars/Car" + std::to_string(n)); }
    // Puts the car where `place` is, facing its way, and lets the camera catch up.
    void park_at(int n, Object& place) {
        Transform t = place.world();
        car(n).get<VehicleController>()->place(t.position, t.rotation.yaw_degrees());
        step(3);
    }
};

TEST_F(DriveCamerasTest, FromAboveTheWholeBayShowsWithTheCarParkedInItOnEveryCourse) {
    // The narrowest common window is 4:3; the bay's corners keep clear of the picture's edge.
    const float aspect = 4.0f / 3.0f;
    for (int car_no : {1, 4})
        for (int course = 0; course < 20; ++course) {
            SCOPED_TRACE("course " + std::to_string(course + 1) + ", car " +
                         std::to_string(car_no));
            open("2ndMode", course, car_no);
            chase().set_view(ChaseCamera::View::Top);
            std::string root = "/Levels/Course" + std::to_string(course + 1);
            park_at(car_no, obj(root + "/End"));
            Transform cam = obj("/ChaseCamera").world();
            float fov = obj("/ChaseCamera").get<Camera>()->fov_degrees;
            Transform bay = obj(root + "/Bay").world();
            for (Vec3 corner : {Vec3{-1.57f, 0, 0}, Vec3{1.57f, 0, 0}, Vec3{-1.57f, 0, 6.07f},
                                Vec3{1.57f, 0, 6.07f}})
                EXPECT_TRUE(
                    sees(cam, fov, aspect, bay.position + bay.rotation.rotate(corner), 0.9f))
                    << "bay corner " << corner.x << " " << corner.z;
            Transform c = car(car_no).world();
            for (Vec3 corner : {Vec3{-0.9f, 0, -2.1f}, Vec3{0.9f, 0, 2.1f}})
                EXPECT_TRUE(sees(cam, fov, aspect, c.position + c.rotation.rotate(corner), 0.9f));
            // Looking straight down, the car's nose at the top of the picture.
            EXPECT_GT(dot(cam.rotation.rotate({0, 0, 1}), Vec3{0, -1, 0}), 0.99f);
            EXPECT_GT(dot(cam.rotation.rotate({0, 1, 0}), c.rotation.rotate({0, 0, 1})), 0.99f);
        }
}

TEST_F(DriveCamerasTest, EachMirrorLooksAtTheRoadBehindOnItsOwnSide) {
    const struct {
        const char* mirror;
        Vec3 behind; // in the car's axes: a point it must show
        Vec3 other;  // one it must not (the other side's lane behind)
    } mirrors[] = {
        {"RearView", {0, 1.0f, -14}, {0, 1.0f, 14}},
        {"LeftMirror", {-2.6f, 0.6f, -14}, {3.5f, 0.6f, -14}},
        {"RightMirror", {2.6f, 0.6f, -14}, {-3.5f, 0.6f, -14}},
    };
    for (const char* scene_name : {"GamePlay", "2ndMode"})
        for (int car_no = 1; car_no <= 5; ++car_no) {
            SCOPED_TRACE(std::string(scene_name) + ", car " + std::to_string(car_no));
            open(scene_name, 0, car_no);
            chase().set_view(ChaseCamera::View::Cockpit);
            step(2);
            ASSERT_TRUE(obj("/ChaseCamera/DriveViews/Cockpit").shown());
            Transform c = car(car_no).world();
            Transform main = obj("/ChaseCamera").world();
            float main_fov = obj("/ChaseCamera").get<Camera>()->fov_degrees;
            // The eye sits in the car, on the left seat.
            Vec3 eye = inverse_rotate(c, main.position - c.position);
            EXPECT_LT(eye.x, -0.2f);
            EXPECT_GT(eye.y, 1.0f);
            EXPECT_LT(std::fabs(eye.z), 1.0f);
            for (const auto& m : mirrors) {
                SCOPED_TRACE(m.mirror);
                Object& o = obj(std::string("/ChaseCamera/DriveViews/Cockpit/") + m.mirror);
                const Camera* lens = o.get<Camera>();
                ASSERT_NE(lens, nullptr);
                ASSERT_TRUE(lens->is_inset());
                EXPECT_TRUE(lens->mirror);
                float aspect = lens->inset_w * 16 / (lens->inset_h * 9);
                Vec3 behind = c.position + c.rotation.rotate(m.behind);
                Vec3 other = c.position + c.rotation.rotate(m.other);
                EXPECT_TRUE(sees(o.world(), lens->fov_degrees, aspect, behind));
                EXPECT_FALSE(sees(o.world(), lens->fov_degrees, aspect, other));
                // What a mirror shows is what the windscreen does not.
                EXPECT_FALSE(sees(main, main_fov, 16.0f / 9, behind));
            }
        }
}

TEST_F(DriveCamerasTest, TheButtonStepsThroughTheViewsAndTheChoiceIsSaved) {
    open("GamePlay", 0, 1);
    run_for(10.5); // the start camera and the instructions
    tap("/UI/EngineButton");
    step(2);
    past_the_start();
    EXPECT_EQ(chase().view(), ChaseCamera::View::Chase);
    // The keyboard's camera key presses this same button (its binding is in the key table).
    auto press_c = [&] {
        tap("/UI/HUD/Buttons/CameraSwitch");
        step(1);
    };
    press_c();
    EXPECT_EQ(chase().view(), ChaseCamera::View::Cockpit);
    EXPECT_EQ(store.get_int(keys::Camera), 1);
    EXPECT_TRUE(obj("/ChaseCamera/DriveViews/Cockpit").shown());
    EXPECT_TRUE(obj("/ChaseCamera/DriveViews/Guides").shown());
    press_c();
    EXPECT_EQ(chase().view(), ChaseCamera::View::Top);
    EXPECT_EQ(store.get_int(keys::Camera), 2);
    EXPECT_FALSE(obj("/ChaseCamera/DriveViews/Cockpit").shown());
    EXPECT_EQ(obj("/ChaseCamera").get<FollowCamera>()->mode, FollowCamera::Mode::Above);
    tap("/UI/HUD/Buttons/CameraSwitch");
    step(1);
    EXPECT_EQ(chase().view(), ChaseCamera::View::Chase);
    EXPECT_EQ(store.get_int(keys::Camera), 0);
    EXPECT_FALSE(obj("/ChaseCamera/DriveViews/Guides").shown());

    // The next level opens in the saved view; a saved value out of range is the chase view.
    for (auto [saved, view] : {std::pair{1, ChaseCamera::View::Cockpit},
                               {2, ChaseCamera::View::Top},
                               {7, ChaseCamera::View::Chase},
                               {-1, ChaseCamera::View::Chase}}) {
        SCOPED_TRACE(saved);
        store.set_int(keys::Camera, saved);
        open("2ndMode", 3, 2);
        EXPECT_EQ(chase().view(), view);
    }
}

TEST_F(DriveCamerasTest, TheLevelsStartCameraStillWinsOverEveryViewAndTheAidsKeepOut) {
    for (int saved = 0; saved < 3; ++saved) {
        SCOPED_TRACE(saved);
        store.set_int(keys::Camera, saved);
        open("2ndMode", 0, 1);
        ASSERT_TRUE(obj("/Levels/Course1/Start camera").shown());
        Camera* drawn = active_camera(scene());
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(drawn->object().path(), "/Levels/Course1/Start camera/Lens");
        // The parking aids keep out of the start camera's picture.
        step(1);
        EXPECT_FALSE(obj("/ChaseCamera/DriveViews/Guides").shown());
    }
}

TEST_F(DriveCamerasTest, BehindTheCarTheViewWidensAndDropsAsTheSpeedRises) {
    open("GamePlay", 0, 1);
    run_for(10.5); // the intro
    tap("/UI/EngineButton");
    step(2);
    Object& camera = obj("/ChaseCamera");
    const float at_rest_fov = camera.get<Camera>()->fov_degrees;
    VehicleController* v = car(1).get<VehicleController>();
    struct Seen {
        float fov, height;
    };
    auto drive_to = [&](float kmh) {
        for (int i = 0; i < 60 * 30 && v->speed_kmh() < kmh; ++i) {
            v->set_inputs(1, 0, 0);
            step(1);
        }
        EXPECT_GE(v->speed_kmh(), kmh);
        // Held at that speed a while, so the eased view settles.
        for (int i = 0; i < 90; ++i) {
            v->set_inputs(v->speed_kmh() < kmh ? 0.6f : 0, v->speed_kmh() > kmh + 2 ? 0.3f : 0, 0);
            step(1);
        }
        return Seen{camera.get<Camera>()->fov_degrees,
                    camera.world_position().y - car(1).world_position().y};
    };
    Seen slow = drive_to(25);
    Seen fast = drive_to(50);
    EXPECT_GT(slow.fov, at_rest_fov + 2);
    EXPECT_GT(fast.fov, slow.fov + 2);
    EXPECT_LT(fast.height, slow.height - 0.1f);
    EXPECT_GT(fast.height, 2.0f); // a little lower, still behind and above the car
}

TEST_F(DriveCamerasTest, TheParkingBeepQuickensAsTheCarNearsAWallAndOnlyInTheParkingViews) {
    // A wall across the car's way at each gap from its bumper in turn: beeps in three seconds.
    auto beeps_at = [&](ChaseCamera::View view, float gap) {
        store.set_int(keys::Camera, static_cast<int>(view));
        open("2ndMode", 0, 1);
        past_the_start();
        Transform t = car(1).world();
        Object& wall = scene().create("TestWall");
        wall.local().position = t.position + t.rotation.rotate({0, 0.8f, 2.15f + gap + 0.1f});
        wall.local().rotation = t.rotation;
        wall.add<BoxCollider>().set_size({4, 1.6f, 0.2f});
        sync_physics(wall);
        std::size_t cursor = audio.events().size();
        run_for(3);
        int n = 0;
        for (const std::string& e : audio.take_events_since(cursor))
            n += e.rfind("play beep", 0) == 0;
        return n;
    };
    int far_off = beeps_at(ChaseCamera::View::Top, 2.1f);
    int nearer = beeps_at(ChaseCamera::View::Top, 1.2f);
    int close = beeps_at(ChaseCamera::View::Cockpit, 0.5f);
    EXPECT_GE(far_off, 2);
    EXPECT_GT(nearer, far_off);
    EXPECT_GT(close, nearer);
    EXPECT_EQ(beeps_at(ChaseCamera::View::Top, 4.0f), 0) << "beyond the aid's reach";
    EXPECT_EQ(beeps_at(ChaseCamera::View::Chase, 0.5f), 0) << "the chase view has no aid";
    // With the sound effects off, the beep is off too.
    store.set_int(keys::Sound, 1);
    EXPECT_EQ(beeps_at(ChaseCamera::View::Top, 0.5f), 0);
}

TEST_F(DriveCamerasTest, TheCornerMapNamesTheLevelsFirstTurnBeforeTheCarMoves) {
    // Lesson 1 turns right first; course 1 runs straight into its bay.
    const struct {
        const char* scene;
        int level;
        const char* starts;
    } cases[] = {{"GamePlay", 0, "RIGHT "}, {"2ndMode", 0, "FINISH "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        open(c.scene, c.level, 1);
        step(2);
        const Label* turn = obj("/UI/HUD/MiniMap/Turn").get<Label>();
        ASSERT_NE(turn, nullptr);
        EXPECT_EQ(turn->text.rfind(c.starts, 0), 0u) << turn->text;
        EXPECT_NE(turn->text.find(" m"), std::string::npos) << turn->text;
    }
}

TEST_F(DriveCamerasTest, BehindTheCarTheGazeLeadsIntoTheTurn) {
    for (float steer : {1.0f, -1.0f}) {
        SCOPED_TRACE(steer);
        open("GamePlay", 0, 1);
        run_for(10.5);
        tap("/UI/EngineButton");
        step(2);
        VehicleController* v = car(1).get<VehicleController>();
        // Up to a walking pace straight, then round on full lock.
        for (int i = 0; i < 60 * 10 && v->speed_kmh() < 15; ++i) {
            v->set_inputs(1, 0, 0);
            step(1);
        }
        for (int i = 0; i < 90; ++i) {
            v->set_inputs(v->speed_kmh() < 15 ? 0.5f : 0, 0, steer);
            step(1);
        }
        Transform cam = obj("/ChaseCamera").world();
        Vec3 gaze = cam.rotation.rotate({0, 0, 1});
        Vec3 to_car = car(1).world_position() - cam.position;
        // Seen from above, the gaze turns from the car towards the inside of the turn.
        float side = to_car.z * gaze.x - to_car.x * gaze.z; // > 0: to the right
        EXPECT_GT(side * steer, 0.05f * length(to_car));
    }
}

TEST_F(DriveCamerasTest, TheCockpitWheelTurnsWithTheSteering) {
    // The mark at the top of the wheel moves the way the wheels are turned, and back.
    store.set_int(keys::Camera, 1);
    open("GamePlay", 0, 1);
    run_for(10.5);
    tap("/UI/EngineButton");
    step(2);
    VehicleController* v = car(1).get<VehicleController>();
    auto mark_side = [&](float steer) {
        v->set_inputs(0, 0, steer);
        run_for(1);
        Vec3 mark = obj("/ChaseCamera/DriveViews/Cockpit/Wheel/TopMark").world_position();
        Vec3 hub = obj("/ChaseCamera/DriveViews/Cockpit/Wheel").world_position();
        return inverse_rotate(car(1).world(), mark - hub).x;
    };
    float ahead = mark_side(0);
    float right = mark_side(0.3f);
    float left = mark_side(-0.3f);
    EXPECT_NEAR(ahead, 0, 0.01f);
    EXPECT_GT(right, 0.05f);
    EXPECT_LT(left, -0.05f);
    EXPECT_NEAR(mark_side(0), 0, 0.01f);
}

} // namespace
} // namespace kerbside
