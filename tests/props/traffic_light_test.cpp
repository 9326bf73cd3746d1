// Traffic lights cycle red, green, amber on their timings and keep live only the zones that
// judge a car crossing in that phase; the chase camera follows the chosen car.
#include "platform/physics/character.hpp"
#include "props/traffic_light.hpp"
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"

namespace kerbside {
namespace {

// The timings are pasted as raw JSON straight after the last field, so a non-empty string must
// begin with a comma and leave the closing braces to this function.
std::string junction(const std::string& timings) {
    return R"({"objects": [
      {"name": "Red"}, {"name": "Amber"}, {"name": "Green"},
      {"name": "RedZone", "tag": "red"}, {"name": "RedZone2", "tag": "red"},
      {"name": "GreenZone", "tag": "notred"},
      {"name": "Light", "behaviours": [{"type": "TrafficLight", "fields": {
        "redLamp": "/Red", "greenLamp": "/Green", "amberLamp": "/Amber",
        "redZones": ["/RedZone", "/RedZone2"], "notredZones": ["/GreenZone"])" +
           timings + "}}]}]}";
}

class TrafficLightTest : public testing::EngineFixture {
protected:
    bool shown(const std::string& p) { return obj(p).shown(); }
    // Lamps red, amber, green, then the zones: red, red2, green.
    std::string state() {
        // One digit per object in the order of the list, so "001001" means the green lamp is lit
        // and only the green zone is live.
        std::string s;
        for (const char* p : {"/Red", "/Amber", "/Green", "/RedZone", "/RedZone2", "/GreenZone"})
            s += shown(p) ? '1' : '0';
        return s;
    }
};

TEST_F(TrafficLightTest, ItCyclesRedGreenAmberAndSwitchesWhichZonesAreLive) {
    load(junction(R"(, "redSeconds": 4, "greenSeconds": 3, "amberSeconds": 1)"));
    step();
    EXPECT_EQ(state(), "100110");
    // The cycle lasts 4 + 3 + 1 = 8 seconds. The checks stay about 0.1 s clear of each change:
    // just before 4 it is still red, just after 4 green, past 7 amber, and past 8 red again. The
    // last run of 8 seconds is one whole cycle and must end in the same state.
    run_for(3.9);
    EXPECT_EQ(state(), "100110");
    run_for(0.2);
    EXPECT_EQ(state(), "001001");
    run_for(3);
    EXPECT_EQ(state(), "010001"); // amber: not red, so the "notred" zone judges
    run_for(1);
    EXPECT_EQ(state(), "100110");
    run_for(8);
    EXPECT_EQ(state(), "100110");
}

// With no amber the cycle lasts 7 seconds. An offset of 5 lands in green, which spans 4 to 7, and
// 2.1 seconds later the clock passes 7 and wraps to red.
TEST_F(TrafficLightTest, AnOffsetStartsTheCycleLaterAndNoAmberGoesStraightToRed) {
    load(junction(R"(, "redSeconds": 4, "greenSeconds": 3, "amberSeconds": 0, "offset": 5)"));
    step();
    EXPECT_EQ(state(), "001001");
    run_for(2.1);
    EXPECT_EQ(state(), "100110");
    EXPECT_EQ(behaviour<TrafficLight>("/Light").phase(), TrafficLight::Phase::Red);
}

TEST_F(TrafficLightTest, PhasesWrapRoundAndALightWithoutTimingsStaysRed) {
    load(junction(R"(, "redSeconds": 2, "greenSeconds": 2, "amberSeconds": 1)"));
    step();
    auto& light = behaviour<TrafficLight>("/Light");
    using P = TrafficLight::Phase;
    // The cycle is 2 + 2 + 1 = 5 seconds, so -1.5 wraps to 3.5, inside green's 2 to 4. A plain
    // remainder would stay negative.
    EXPECT_EQ(light.phase_at(-1.5), P::Green);
    EXPECT_EQ(light.phase_at(4.5), P::Amber);
    EXPECT_EQ(light.phase_at(10), P::Red);
    // Under the old timings 3 would be green, so this shows that phase_at uses the fields as they
    // are now and copes with a cycle of zero length.
    light.redSeconds = light.greenSeconds = light.amberSeconds = 0;
    EXPECT_EQ(light.phase_at(3), P::Red);
}

// The list of red zones is empty and no amber lamp is named; the load itself must throw, before
// any step.
TEST_F(TrafficLightTest, ALightNeedsItsZonesAndLamps) {
    EXPECT_THROW(load(R"({"objects": [{"name": "Red"}, {"name": "Light", "behaviours": [
        {"type": "TrafficLight", "fields": {"redLamp": "/Red", "greenLamp": "/Red",
         "redZones": [], "notredZones": ["/Red"]}}]}]})"),
                 LoadError);
}

TEST_F(TrafficLightTest, TheChaseCameraFollowsTheChosenCar) {
    // The cars stand 10 m apart along X, so a camera within 0.5 m of one in X cannot be taken for
    // following another. Each entry ends in a comma because the camera object comes after them.
    std::string cars;
    for (int i = 1; i <= 5; ++i)
        cars += R"({"name": "Car)" + std::to_string(i) + R"(", "position": [)" +
                std::to_string(i * 10) + R"(, 0, 0]}, )";
    const std::string scene_text = R"({"objects": [)" + cars + R"(
      {"name": "Chase", "camera": {}, "follow_camera": {"target": "/Car1", "offset": [0, 2, -5]},
       "behaviours": [{"type": "ChaseCamera", "fields": {
         "Cars": ["/Car1", "/Car2", "/Car3", "/Car4", "/Car5"]}}]}]})";
    // Car numbers count from 1, so 4 picks the fourth entry. 0 and 7 lie outside the five and fall
    // back to the first car.
    for (auto [car, target] : {std::pair{4, "/Car4"}, {0, "/Car1"}, {7, "/Car1"}}) {
        SCOPED_TRACE(car);
        // This is static state and not part of the scene, so it is set before the load for the
        // behaviour to find.
        run_wide::StoreValues::CarNo = car;
        load(scene_text);
        step(2);
        EXPECT_EQ(obj("/Chase").get<FollowCamera>()->target, &obj(target));
        EXPECT_NEAR(obj("/Chase").world_position().x, obj(target).world_position().x, 0.5);
    }
}

} // namespace
} // namespace kerbside
