// The diagnostic log of a lesson as players get it: the heart count written every frame is held
// as one line with its count, so a long drive pushes none of the lines that say what happened out
// of the bounded log.
#include "lessons/game_controller.hpp"
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"

#include <gmock/gmock.h>

#include <string>

namespace kerbside {
namespace {

class LessonLogTest : public testing::EngineFixture {};

TEST_F(LessonLogTest, ALongDriveKeepsWhatHappenedAtItsStart) {
    run_wide::MainMenuValues::LevelNo = 0;
    run_wide::StoreValues::CarNo = 1;
    load_asset_scene("GamePlay");
    step(2);
    behaviour<GameController>("/GameController").SeatbeltFun();
    // 260 s of frames, one line each: far more than the log holds.
    run_for(260);
    using ::testing::Contains;
    using ::testing::StartsWith;
    EXPECT_THAT(log.lines(), Contains("reward +20: Seat belt on"));
    EXPECT_THAT(log.lines(), Contains(StartsWith("0 (\u00d7")));
    EXPECT_LT(log.lines().size(), 20u);
}

} // namespace
} // namespace kerbside
