// Vehicle lights: the head light, the indicators and hazard lights, the blinking lamps, and the
// brake lights that follow the pedal.
#include "platform/physics/physics.hpp"
#include "props/brakes.hpp"
#include "props/light_system.hpp"
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"

namespace kerbside {
namespace {

// Each entry begins with a comma because the text is appended after the last object of kLights.
// The starting drag of 0.05 differs from both the braking 1.5 and the released 0.01, so an
// untouched car can be told apart.
std::string cars() {
    std::string s;
    for (int i = 1; i <= 5; ++i)
        s += R"(, {"name": "Car)" + std::to_string(i) +
             R"(", "body": {"gravity": false, "drag": 0.05}, "collider": {"size": [2, 1, 4]},
               "children": [{"name": "Brake", "active": false}]})";
    return s;
}

// Built at start-up by calling cars(), which must therefore stay above it. The head light, both
// indicators and the brake lights begin inactive, so the first toggle in a test turns something
// on.
const std::string kLights = R"({"objects": [
  {"name": "Head", "active": false},
  {"name": "Left", "active": false, "children": [{"name": "Lamp"}],
   "behaviours": [{"type": "BlinkLight"}]},
  {"name": "Right", "active": false, "children": [{"name": "Lamp"}],
   "behaviours": [{"type": "BlinkLight"}]},
  {"name": "Lights", "behaviours": [{"type": "LightSystem", "fields": {
    "headLight": "/Head", "IndicatorLights": ["/Left", "/Right"]}}]},
  {"name": "Brakes", "behaviours": [{"type": "brakes", "fields": {
    "Car": ["/Car1", "/Car2", "/Car3", "/Car4", "/Car5"],
    "BrakeLights": ["/Car1/Brake", "/Car2/Brake", "/Car3/Brake", "/Car4/Brake", "/Car5/Brake"]}}]}
  )" + cars() + "]}";

class LightsTest : public testing::EngineFixture {
protected:
    void SetUp() override {
        load(kLights);
        step();
    }
    LightSystem& lights() { return behaviour<LightSystem>("/Lights"); }
    bool shown(const std::string& p) { return obj(p).shown(); }
    // Left comes first, so (true, false) means the left indicator alone.
    std::pair<bool, bool> indicators() { return {shown("/Left"), shown("/Right")}; }
};

TEST_F(LightsTest, TheHeadLightToggles) {
    lights().headLightFunction();
    EXPECT_TRUE(shown("/Head"));
    lights().headLightFunction();
    EXPECT_FALSE(shown("/Head"));
}

TEST_F(LightsTest, IndicatorsNeverComeOnTogetherThroughStartLight) {
    using P = std::pair<bool, bool>;
    lights().StartLight(0);
    EXPECT_EQ(indicators(), P(true, false));
    lights().StartLight(0);
    EXPECT_EQ(indicators(), P(false, false));
    lights().StartLight(0);
    lights().StartLight(1);
    EXPECT_EQ(indicators(), P(false, true));
    lights().StartLight(5); // any value but 0 is the second indicator
    EXPECT_EQ(indicators(), P(false, false));
    lights().StartLight(-3);
    EXPECT_EQ(indicators(), P(false, true));
    // Turning one on puts the other off; turning one off leaves the other alone.
    lights().StartLight(0);
    EXPECT_EQ(indicators(), P(true, false));
}

TEST_F(LightsTest, TheHazardLightsToggleBothAndAnIndicatorButtonLeavesTheFlagAlone) {
    using P = std::pair<bool, bool>;
    lights().StartLight(1);
    // With only the right one lit, this lights both rather than flipping each, which would give
    // left alone.
    lights().BothIndicator();
    EXPECT_EQ(indicators(), P(true, true));
    EXPECT_TRUE(lights().hazard_on());
    lights().StartLight(0);
    EXPECT_EQ(indicators(), P(false, true));
    EXPECT_TRUE(lights().hazard_on());
    // The flag is still set although only the right one is lit, so this call counts as switching
    // off and clears both.
    lights().BothIndicator();
    EXPECT_EQ(indicators(), P(false, false));
    EXPECT_FALSE(lights().hazard_on());
}

TEST_F(LightsTest, ALampBlinksHalfASecondLitHalfDarkStartingLit) {
    // Hiding the lamp beforehand shows that switching the indicator on lights it, whatever state
    // it was left in.
    obj("/Left/Lamp").hide();
    lights().StartLight(0);
    EXPECT_TRUE(shown("/Left/Lamp"));
    // Time since switching on: 0.45 s is still lit, 0.55 s is past the half-second change and
    // dark, 1.05 s is lit again.
    run_for(0.45);
    EXPECT_TRUE(shown("/Left/Lamp"));
    run_for(0.1);
    EXPECT_FALSE(shown("/Left/Lamp"));
    run_for(0.5);
    EXPECT_TRUE(shown("/Left/Lamp"));
    // Off while dark: it stays dark, and comes back lit at once.
    run_for(0.5);
    lights().StartLight(0);
    // Checks the lamp's own flag, since shown() would be false anyway with its parent off.
    EXPECT_FALSE(obj("/Left/Lamp").active());
    run_for(2);
    EXPECT_FALSE(obj("/Left/Lamp").active());
    lights().StartLight(0);
    EXPECT_TRUE(shown("/Left/Lamp"));
}

TEST_F(LightsTest, HazardLampsBlinkInStepAndFreezeWhenTimeStops) {
    lights().StartLight(0);
    // Gives the left indicator a head start of 0.3 s. If it kept that lead, the lamps would differ
    // 0.8 s after the hazard lights start: left at 1.1 s would be lit, right at 0.8 s dark.
    run_for(0.3);
    lights().BothIndicator();
    for (double t : {0.2, 0.4, 0.2, 0.5}) {
        run_for(t);
        EXPECT_EQ(shown("/Left/Lamp"), shown("/Right/Lamp"));
    }
    engine.set_time_scale(0);
    bool lit = shown("/Left/Lamp");
    run_for(3);
    EXPECT_EQ(shown("/Left/Lamp"), lit);
}

TEST_F(LightsTest, TheBrakeActsOnTheChosenCarOnly) {
    // CarNo counts from 1, so 3 picks /Car3, the third entry of the lists.
    run_wide::StoreValues::CarNo = 3;
    auto& b = behaviour<brakes>("/Brakes");
    b.BrakeStart();
    for (int car = 1; car <= 5; ++car) {
        std::string n = std::to_string(car);
        EXPECT_FLOAT_EQ(obj("/Car" + n).get<RigidBody>()->drag, car == 3 ? 1.5f : 0.05f) << car;
        EXPECT_EQ(shown("/Car" + n + "/Brake"), car == 3) << car;
    }
    b.BrakeEnd();
    // Releasing sets a fixed drag of 0.01; it does not bring back the 0.05 the car started with.
    EXPECT_FLOAT_EQ(obj("/Car3").get<RigidBody>()->drag, 0.01f);
    EXPECT_FALSE(shown("/Car3/Brake"));

    // Numbers just outside 1 to 5, and a negative one, must light no brake lamp.
    for (int outside : {0, 6, -2}) {
        run_wide::StoreValues::CarNo = outside;
        b.BrakeStart();
        for (int car = 1; car <= 5; ++car)
            EXPECT_FALSE(shown("/Car" + std::to_string(car) + "/Brake"));
    }
}

TEST_F(LightsTest, TheBrakeLightsFollowTheButtonHeldAndLetGo) {
    run_wide::StoreValues::CarNo = 2;
    // A brake button as the scene binds it: press and release.
    std::string text = kLights;
    // The new object goes in front of the first one, and its trailing comma keeps the list valid
    // JSON.
    text.insert(text.find("{\"name\": \"Head\""),
                R"({"name": "UI", "ui": {"anchor": "stretch"}, "children": [
                     {"name": "Brake", "ui": {"anchor": "center", "rect": [0, 0, 100, 100]},
                      "button": {"press": {"target": "/Brakes", "call": "BrakeStart"},
                                 "release": {"target": "/Brakes", "call": "BrakeEnd"}}}]},
                 )");
    // SetUp has already loaded the plain scene; this loads the one with the button.
    load(text);
    step();
    Vec2 at = ui_rect_of(obj("/UI/Brake"), engine.canvas()).centre();
    // The press lands at the centre of the button's laid-out rectangle. No frame is stepped before
    // the checks, so the brake must act within the pointer call itself, and the same goes for the
    // release.
    ui_of(scene()).pointer_down(1, at, engine.canvas());
    EXPECT_TRUE(shown("/Car2/Brake"));
    EXPECT_FLOAT_EQ(obj("/Car2").get<RigidBody>()->drag, 1.5f);
    ui_of(this->scene()).pointer_up(1, at, engine.canvas());
    EXPECT_FALSE(shown("/Car2/Brake"));
    EXPECT_FLOAT_EQ(obj("/Car2").get<RigidBody>()->drag, 0.01f);
}

} // namespace
} // namespace kerbside
