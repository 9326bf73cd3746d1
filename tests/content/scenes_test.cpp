// Every scene of the scene list loads with every binding resolved and runs without error.
#include "support/engine_fixture.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

namespace kerbside {
namespace {

class AllScenesTest : public testing::EngineFixture {};

TEST_F(AllScenesTest, EverySceneOfTheListLoadsAndRuns) {
    engine.start();
    ASSERT_FALSE(engine.scene_list().empty());
    for (const char* name : {"Garage", "GamePlay", "2ndMode", "MAINMENU"})
        EXPECT_NE(std::find(engine.scene_list().begin(), engine.scene_list().end(), name),
                  engine.scene_list().end())
            << name << " is missing from the scene list";
    for (const std::string& name : engine.scene_list()) {
        SCOPED_TRACE(name);
        engine.request_scene(name);
        ASSERT_NO_THROW(step());
        EXPECT_EQ(scene().name(), name);
        ASSERT_NO_THROW(run_for(0.5));
    }
}

TEST_F(AllScenesTest, TheSplashOpensTheGarageAfterOneSecond) {
    engine.start();
    EXPECT_EQ(scene().name(), engine.scene_list().front());
    run_for(1.0 - 1.0 / 60);
    EXPECT_NE(scene().name(), "Garage");
    step();
    EXPECT_EQ(scene().name(), "Garage");
}

} // namespace
} // namespace kerbside
