// The fail panel's seat-belt text, the floor picture drawn at every load and the count-down label.
#include "course_fixture.hpp"

#include "parking/timer.hpp"

#include <set>

namespace kerbside {
namespace {

using namespace testing;

// Each pass sets the balance and opens the course anew, so the belt case leaves nothing behind for
// the case without it. The coins read "-30" both times: a negative balance is shown with its sign.
TEST_F(CourseFixture, TheFailPanelShowsTheBeltsTwentyOnlyWhileTheBeltButtonIsShown) {
    for (bool belt_shown : {true, false}) {
        SCOPED_TRACE(belt_shown);
        store.set_int("Dollars", -30);
        open();
        // The button's state is set before the panel's wait is started, and 2.1 seconds are then
        // run so that the wait is over when the texts are read.
        obj("/UI/Seatbelt").set_active(belt_shown);
        controller().Wait_for_advpanl_failpanl();
        run_for(2.1);
        EXPECT_EQ(text("/UI/Fail/Reward"), belt_shown ? "20" : "00");
        EXPECT_EQ(text("/UI/Fail/Coins"), "-30");
    }
}

class FloorAndTimerTest : public EngineFixture {
protected:
    // The recipes are registered before any test body loads a scene, so every picture name used
    // below can be found.
    FloorAndTimerTest() {
        for (const char* name : {"Tiles", "Asphalt", "Gravel"})
            engine.pictures().add_recipe(name, {{"paint", "#808080"}});
    }
    // Loads a floor with these pictures; returns the picture it wears.
    std::string floor_with(const std::string& textures) {
        // The textures argument is pasted in as raw JSON, so callers pass the brackets and quotes
        // themselves. The material starts out wearing "Gravel", which no test lists as a choice,
        // so getting it back means the floor was left alone.
        load(R"({ "materials": { "Yard": { "color": "#ffffff", "picture": "Gravel" } },
                  "objects": [ { "name": "Floor", "behaviours": [ { "type": "FloorTextureM2",
                    "fields": { "textures": )" +
             textures + R"(, "floor": "Yard" } } ] } ] })");
        step();
        return scene().material("Yard")->picture.name;
    }
};

TEST_F(FloorAndTimerTest, TheFloorWearsOneOfItsPicturesDrawnAnewAtEveryLoad) {
    std::set<std::string> worn;
    // With two equally likely pictures, forty loads miss one of them about twice in 10^12 runs, so
    // a failure here means the draw is not being made.
    for (int i = 0; i < 40; ++i)
        worn.insert(floor_with(R"(["Tiles", "Asphalt"])"));
    EXPECT_EQ(worn, (std::set<std::string>{"Tiles", "Asphalt"}));
    EXPECT_EQ(floor_with(R"(["Asphalt"])"), "Asphalt");
    EXPECT_EQ(floor_with("[]"), "Gravel");
}

TEST_F(FloorAndTimerTest, TheCountDownFallsAFifthASecondShownWithTwoDecimalsAndGoesBelowZero) {
    // "Clock" gives no time and so shows the default: 0.50 after 2.5 seconds at 0.2 a second means
    // it started from 1. "Clock2" starts from 3 and reaches 2.50.
    load(R"({ "objects": [ { "name": "Clock", "label": { "text": "" }, "behaviours": [
        { "type": "Timer", "fields": { "timerText": "/Clock" } } ] },
      { "name": "Clock2", "label": { "text": "" }, "behaviours": [
        { "type": "Timer", "fields": { "timerText": "/Clock2", "timerTime": 3 } } ] } ] })");
    auto label = [&](const std::string& path) { return obj(path).get<Label>()->text; };
    run_for(2.5);
    EXPECT_EQ(label("/Clock"), "0.50");
    EXPECT_EQ(label("/Clock2"), "2.50");
    // Six seconds in all take 1.2 off the starting 1, giving -0.20; the count does not stop at
    // zero.
    run_for(3.5);
    EXPECT_EQ(label("/Clock"), "-0.20");
    // The timer runs on scaled time: 50 seconds at 0.01 count as half a second, which takes off
    // only another 0.10.
    engine.set_time_scale(0.01);
    run_for(50);
    EXPECT_EQ(label("/Clock"), "-0.30");
    behaviour<Timer>("/Clock").WriteToText("GO");
    EXPECT_EQ(label("/Clock"), "GO");
}

} // namespace
} // namespace kerbside
