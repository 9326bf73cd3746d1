// The traffic setting: what --traffic or the saved choice puts on a lesson's streets, and the
// settings row that saves the choice.
#include "shell/progress.hpp"
#include "support/engine_fixture.hpp"
#include "traffic/traffic.hpp"
#include "traffic/traffic_setting.hpp"

#include <gtest/gtest.h>

namespace kerbside {
namespace {

TEST(TrafficAmount, TheFlagWinsOverTheSavedChoiceAndLightIsHalfTheCars) {
    struct Case {
        int forced;
        int saved;
        Traffic::Amount amount;
        int of_ten; // cars of a level that asks for ten
    };
    const Case cases[] = {
        {-1, 0, Traffic::Amount::Off, 0},     {-1, 1, Traffic::Amount::Light, 5},
        {-1, 2, Traffic::Amount::Normal, 10}, {-1, 7, Traffic::Amount::Off, 0},
        {2, 0, Traffic::Amount::Normal, 10},  {0, 2, Traffic::Amount::Off, 0},
        {1, 2, Traffic::Amount::Light, 5},
    };
    for (const Case& c : cases) {
        MemoryProgressStore store;
        store.set_int(keys::Traffic, c.saved);
        Traffic::forced = c.forced;
        EXPECT_EQ(Traffic::amount(store), c.amount) << c.forced << " " << c.saved;
        EXPECT_EQ(Traffic::cars_for(10, Traffic::amount(store)), c.of_ten);
    }
    Traffic::forced = -1;
    // Light rounds up: a level with one car keeps it.
    EXPECT_EQ(Traffic::cars_for(1, Traffic::Amount::Light), 1);
    EXPECT_EQ(Traffic::cars_for(-3, Traffic::Amount::Normal), 0);
}

class TrafficSettingTest : public testing::EngineFixture {};

TEST_F(TrafficSettingTest, TheRowSavesTheChoiceAndMarksIt) {
    load(R"({ "objects": [ { "name": "Row", "behaviours": [ { "type": "TrafficSetting",
        "fields": { "Off": "Off", "Light": "Light", "Normal": "Normal" } } ],
        "children": [ { "name": "Off", "children": [ { "name": "Mark" } ] },
                      { "name": "Light", "children": [ { "name": "Mark" } ] },
                      { "name": "Normal", "children": [ { "name": "Mark" } ] } ] } ] })");
    step();
    auto* row = scene().find("/Row")->get<TrafficSetting>();
    ASSERT_NE(row, nullptr);
    auto marked = [&](const char* button) {
        return scene().find(std::string("/Row/") + button + "/Mark")->active();
    };
    // Never chosen: off.
    EXPECT_TRUE(marked("Off"));
    EXPECT_FALSE(marked("Normal"));
    row->ChooseTraffic(2);
    EXPECT_EQ(store.get_int(keys::Traffic), 2);
    EXPECT_TRUE(marked("Normal"));
    EXPECT_FALSE(marked("Off"));
    // A value no button has changes nothing.
    row->ChooseTraffic(5);
    EXPECT_EQ(store.get_int(keys::Traffic), 2);
    EXPECT_TRUE(marked("Normal"));
}

} // namespace
} // namespace kerbside
