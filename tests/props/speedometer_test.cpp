// The HUD's speed readout follows the driven car, in whole km/h rounded down.
#include "platform/physics/vehicle.hpp"
#include "platform/ui/ui.hpp"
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
    float kmh = VehicleController::current_speed_kmh();
    ASSERT_GT(kmh, 30);
    EXPECT_EQ(obj("/UI/Speed").get<Label>()->text,
              std::to_string(static_cast<int>(std::floor(kmh))));
    // Braked to a stop it reads 0.
    obj("/Car").get<VehicleController>()->set_inputs(0, 1, 0, true);
    run_for(6);
    EXPECT_EQ(obj("/UI/Speed").get<Label>()->text, "0");
}

// Rolling backwards it reads R before the figure; forwards again, the figure alone.
TEST_F(SpeedometerTest, ReadsRBeforeTheFigureWhileGoingBackwards) {
    struct Case {
        float velocity_z; // m/s along the car's forward axis
        const char* starts;
    };
    for (Case c : {Case{-3, "R "}, Case{3, ""}}) {
        load(std::string(kScene).replace(std::string(kScene).find("10.25"), 5,
                                         std::to_string(c.velocity_z)));
        step();
        const std::string text = obj("/UI/Speed").get<Label>()->text;
        const int kmh = static_cast<int>(std::floor(VehicleController::current_speed_kmh()));
        ASSERT_GT(kmh, 5) << c.velocity_z;
        EXPECT_EQ(text, c.starts + std::to_string(kmh)) << c.velocity_z;
    }
}

} // namespace
} // namespace kerbside
