// The "GamePlay" scene as players get it: every lesson with every car loads, shows only its own
// city and puts the chosen car on the lesson's start; a lesson or car number out of range plays on.
#include "platform/runtime/level.hpp"
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"

#include <string>

namespace kerbside {
namespace {

class GamePlaySceneTest : public testing::EngineFixture {
protected:
    void open(int level, int car) {
        run_wide::MainMenuValues::LevelNo = level;
        run_wide::StoreValues::CarNo = car;
        load_asset_scene("GamePlay");
        step(2);
    }
};

TEST_F(GamePlaySceneTest, EachLessonWithEachCarStartsOnItsOwnStreet) {
    for (int level = 0; level < 5; ++level)
        for (int car = 1; car <= 5; ++car) {
            SCOPED_TRACE("lesson " + std::to_string(level) + ", car " + std::to_string(car));
            ASSERT_NO_THROW(open(level, car));
            for (int other = 0; other < 5; ++other)
                EXPECT_EQ(obj("/Levels/Level" + std::to_string(other + 1)).shown(), other == level);
            std::string car_path = "/Cars/Car" + std::to_string(car);
            for (int c = 1; c <= 5; ++c)
                EXPECT_EQ(obj("/Cars/Car" + std::to_string(c)).shown(), c == car);
            Vec3 start =
                obj("/Levels/Level" + std::to_string(level + 1) + "/Start").world_position();
            EXPECT_LT(length(obj(car_path).world_position() - start), 0.5f);
            // The rule count each lesson's report expects, from the pieces placed.
            auto* info = obj("/Levels/Level" + std::to_string(level + 1)).get<LevelInfo>();
            ASSERT_NE(info, nullptr);
            const int rules[] = {3, 5, 5, 5, 7};
            EXPECT_EQ(info->counts.at("rules"), rules[level]);
        }
}

// Out of range, no lesson's city (or no car) is shown rather than some other one, and the scene
// plays on.
TEST_F(GamePlaySceneTest, ALessonOrCarOutOfRangeLoadsAndRuns) {
    struct Case {
        int level, car;
        int city, shown_car; // 1 to 5, 0 for none
    };
    const Case cases[] = {{7, 1, 0, 1}, {-1, 2, 0, 2}, {5, 3, 0, 3},
                          {0, 9, 1, 0}, {2, 0, 3, 0},  {4, 6, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.car));
        ASSERT_NO_THROW(open(c.level, c.car));
        ASSERT_NO_THROW(run_for(12, 0.25));
        for (int n = 1; n <= 5; ++n) {
            EXPECT_EQ(obj("/Levels/Level" + std::to_string(n)).shown(), n == c.city)
                << "lesson " << n;
            EXPECT_EQ(obj("/Cars/Car" + std::to_string(n)).shown(), n == c.shown_car)
                << "car " << n;
        }
    }
}

} // namespace
} // namespace kerbside
