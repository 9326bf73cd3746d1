// A bump on a real course: the car driven into an obstacle and held there with the throttle on,
// pressing and scraping, loses one heart, however its contact with that obstacle comes and goes
// while it pushes.
#include "parking/game_controller_m2.hpp"
#include "parking/player_script_modetwo.hpp"
#include "platform/physics/vehicle.hpp"
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"

#include <string>

namespace kerbside {
namespace {

class BumpTest : public testing::EngineFixture {
protected:
    void open_course_1() {
        run_wide::MainMenuValues::LevelNoM2 = 0;
        run_wide::StoreValues::CarNo = 1;
        load_asset_scene("2ndMode");
        step(2);
        behaviour<GameControllerM2>("/GameController").enginestart();
        step();
    }
    Object& car() { return obj("/Cars/Car1"); }
    std::size_t log_cursor = 0;
};

TEST_F(BumpTest, ThrottleHeldAgainstOneObstacleCostsOneHeart) {
    struct Case {
        const char* piece;
        int index;      // which of those pieces on course 1
        float x_offset; // the car's line beside the obstacle's centre
        float run_up;   // metres from the car's nose to the obstacle's near face
        float steer;
        const char* named; // what the warning calls it
    };
    // Course 1's second cone stands at (3, -14) with free lane ahead of it; its first parked car
    // at (-3, 9.2) with its bay in front. Head on, with a corner of the nose, and pressing on at
    // a slant so that the car scrapes along while it pushes.
    const Case cases[] = {
        {"course_cone ", 1, 0, 3, 0, "cone"},
        {"course_cone ", 1, 0.8f, 3, 0, "cone"},
        {"course_parked_car ", 0, 0.15f, 1.2f, 0, "parked car"},
        {"course_parked_car ", 0, 0.15f, 1.2f, 0.3f, "parked car"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.piece) + " steer " + std::to_string(c.steer));
        open_course_1();
        Object* target = nullptr;
        int seen = 0;
        for (Object* o : obj("/Levels/Course1").children())
            if (o->name().rfind(c.piece, 0) == 0 && seen++ == c.index) target = o;
        ASSERT_NE(target, nullptr);
        Vec3 at = target->world_position();
        const float half_length = std::string(c.piece) == "course_cone " ? 0.21f : 2.15f;
        // The car's box reaches 2.15 m ahead of its origin; it faces +Z.
        Vec3 start{at.x + c.x_offset, car().world_position().y,
                   at.z - half_length - c.run_up - 2.15f};
        car().get<RigidBody>()->teleport(start, Quat{});
        step();
        ASSERT_EQ(PlayerScriptModetwo::notfollow, 4);

        log.take_since(log_cursor);
        auto* vehicle = car().get<VehicleController>();
        vehicle->set_inputs(1, 0, c.steer);
        run_for(6);
        // It got there and is still pressing on it.
        EXPECT_NEAR(car().world_position().z + 2.15f, at.z - half_length, 0.1f);
        EXPECT_EQ(PlayerScriptModetwo::notfollow, 3)
            << "hearts lost: " << 4 - PlayerScriptModetwo::notfollow;
        std::vector<std::string> warnings;
        for (const std::string& line : log.take_since(log_cursor))
            if (line.rfind("warning: ", 0) == 0) warnings.push_back(line);
        EXPECT_EQ(warnings,
                  std::vector<std::string>{"warning: Bump \u2014 " + std::string(c.named)});
    }
}

} // namespace
} // namespace kerbside
