// The HUD's speed readout follows the driven car, in whole km/h rounded up, so that any speed over
// a limit of whole km/h reads over it.
#include "platform/physics/vehicle.hpp"
#include "platform/ui/ui.hpp"
#include "props/speedometer.hpp"
#include "support/engine_fixture.hpp"

#include <cmath>

namespace kerbside {
namespace {

const char* kScene = R"({"objects": [
  {"name": "Ground", "position": [0, -0.25, 0], "collider": {"size": [400, 0.5, 400]}},
  {"name": "Car", "position": [0, 0.2, 0], "body": {"mass": 1200, "velocity": [0, 0, 10.25]},
   "collider": {"size": [1.9, 1.4, 4.3], "center": [0, 0.8, 0]}, "vehicle": {"driven": true}},
  {"name": "UI", "ui": {"anchor": "stretch"}, "children": [
    {"name": "Speed", "ui": {"anchor": "top", "rect": [0, 0, 100, 50]}, "label": {"text": "?"},
     "behaviours": [{"type": "Speedometer", "fields": {"SpeedText": "/UI/Speed"}}]}]}]})";

class SpeedometerTest : public testing::EngineFixture {};

TEST_F(SpeedometerTest, ShowsTheDrivenCarsSpeedInWholeKmh) {
    load(kScene);
    step();
    // Set off at 36.9 km/h: over a limit of 36, and so read.
    float kmh = VehicleController::current_speed_kmh(engine);
    ASSERT_GT(kmh, 36.5f);
    ASSERT_LT(kmh, 37);
    EXPECT_EQ(obj("/UI/Speed").get<Label>()->text, "37");
    // Braked to a stop it reads 0.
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

} // namespace
} // namespace kerbside
