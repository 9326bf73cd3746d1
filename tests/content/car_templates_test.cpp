// The five drivable cars of the lessons: each rests on its wheels with its body at ground level
// once it drives, its drawn wheels follow the vehicle's, and they steer with it.
#include "platform/physics/physics.hpp"
#include "platform/physics/vehicle.hpp"
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"

#include <cmath>
#include <string>

namespace kerbside {
namespace {

class CarTemplatesTest : public testing::EngineFixture {
protected:
    // The lesson scene with car `n` chosen, the car let go on its wheels on the road.
    Object& drive(int n) {
        run_wide::StoreValues::CarNo = n;
        load_asset_scene("GamePlay");
        run_for(0.5);
        Object& car = obj("/Cars/Car" + std::to_string(n));
        car.get<RigidBody>()->set_kinematic(false);
        return car;
    }
};

TEST_F(CarTemplatesTest, EachCarRestsOnItsWheelsAtGroundLevelAndItsFrontWheelsSteer) {
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE("car " + std::to_string(n));
        Object& car = drive(n);
        const float start_y = car.world_position().y;
        // Where the drawn wheels sit before the car drives: on the ground under their arches.
        Vec3 front_left = obj(car.path() + "/WheelFL").local().position;
        run_for(2);
        // Settled: neither lifted off the road nor sunk into it, so the body sits on its wheels.
        EXPECT_NEAR(car.world_position().y, start_y, 0.02f);
        ASSERT_FALSE(car.get<RigidBody>()->kinematic());
        const Transform body = car.world();
        Vec3 settled = body.rotation.conjugate().rotate(
            obj(car.path() + "/WheelFL").world_position() - body.position);
        EXPECT_NEAR(settled.x, front_left.x, 0.02f);
        EXPECT_NEAR(settled.y, front_left.y, 0.03f);
        EXPECT_NEAR(settled.z, front_left.z, 0.02f);

        auto& vc = *car.get<VehicleController>();
        // Full left lock: the front wheels turn, the rear ones stay straight.
        vc.set_inputs(0, 0, -1);
        run_for(1);
        auto heading_in_car = [&](const char* wheel) {
            Quat in_car =
                car.world().rotation.conjugate() * obj(car.path() + "/" + wheel).world().rotation;
            Vec3 f = in_car.rotate({0, 0, 1});
            return std::atan2(f.x, f.z) * 180.0f / 3.14159265f;
        };
        EXPECT_GT(std::abs(heading_in_car("WheelFL")), 15.0f);
        EXPECT_NEAR(heading_in_car("WheelRL"), 0.0f, 1.0f);
        vc.set_inputs(0, 0, 0);
    }
}

} // namespace
} // namespace kerbside
