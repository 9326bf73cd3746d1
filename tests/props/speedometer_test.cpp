// The HUD's speed readout follows the driven car, in whole km/h rounded up, so that any speed over
// a limit of whole km/h reads over it.
#include "platform/physics/vehicle.hpp"
#include "platform/ui/ui.hpp"
#include "props/speedometer.hpp"
#include "support/engine_fixture.hpp"

#include <cmath>

namespace kerbside {
namespace {

// The car rolls at `metres_a_second` along z (backwards when negative).
std::string scene_at(double metres_a_second) {
    return R"({"objects": [
  {"name": "Ground", "position": [0, -0.25, 0], "collider": {"size": [4000, 0.5, 4000]}},
  {"name": "Car", "position": [0, 0.2, 0], "body": {"mass": 1200, "velocity": [0, 0, )" +
           std::to_string(metres_a_second) + R"(]},
   "collider": {"size": [1.9, 1.4, 4.3], "center": [0, 0.8, 0]}, "vehicle": {"driven": true}},
  {"name": "UI", "ui": {"anchor": "stretch"}, "children": [
    {"name": "Speed", "ui": {"anchor": "top", "rect": [0, 0, 100, 50]}, "label": {"text": "?"},
     "behaviours": [{"type": "Speedometer", "fields": {"SpeedText": "/UI/Speed"}}]}]}]})";
}

class SpeedometerTest : public testing::EngineFixture {};

TEST_F(SpeedometerTest, ShowsTheDrivenCarsSpeedInWholeKmh) {
    struct Case {
        double metres_a_second;
        const char* shown;
    };
    // Each a little off a whole km/h, so that a frame's drag does not cross one.
    const Case cases[] = {{10.25, "37"}, {5.1, "19"}, {-5.1, "R 19"}, {30.1, "109"}, {300, "999"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metres_a_second);
        load(scene_at(c.metres_a_second));
        step();
        EXPECT_EQ(obj("/UI/Speed").get<Label>()->text, c.shown)
            << VehicleController::current_speed_kmh(engine) << " km/h";
    }
    // Braked to a stop it reads 0.
    load(scene_at(10.25));
    step();
    obj("/Car").get<VehicleController>()->set_inputs(0, 1, 0, true);
    run_for(6);
    EXPECT_EQ(obj("/UI/Speed").get<Label>()->text, "0");
}

TEST(SpeedReadout, TheSmallestWholeKmhNotBelowTheSpeed) {
    struct Case {
        float kmh;
        int reads;
    };
    const Case cases[] = {
        {36, 36},
        {36.01f, 37},
        {36.9f, 37},
        {35.2f, 36},
        {51, 51},
        {51.001f, 52},
        {70.999f, 71},
        {1.2f, 2},
        // Standing, trembling on its springs; backing off; nonsense; off the scale.
        {0, 0},
        {0.04f, 0},
        {0.49f, 0},
        {-3.5f, 0},
        {NAN, 0},
        {INFINITY, 0},
        {998.5f, 999},
        {5000, 999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(speed_readout(c.kmh), c.reads) << c.kmh;
}

// Rolling backwards it reads R before the figure; forwards again, the figure alone.
TEST_F(SpeedometerTest, ReadsRBeforeTheFigureWhileGoingBackwards) {
    struct Case {
        float velocity_z; // m/s along the car's forward axis
        const char* reads;
    };
    for (Case c : {Case{-3, "R 11"}, Case{3, "11"}}) {
        load(scene_at(c.velocity_z));
        step();
        EXPECT_EQ(obj("/UI/Speed").get<Label>()->text, c.reads) << c.velocity_z;
    }
}

} // namespace
} // namespace kerbside
