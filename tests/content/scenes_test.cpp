// Every scene of the scene list loads with every binding resolved and runs without error; the
// driving scenes are lit by day, and their stretched pieces keep their pictures' size.
#include "platform/runtime/components.hpp"
#include "support/engine_fixture.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <string>

namespace kerbside {
namespace {

class AllScenesTest : public testing::EngineFixture {};

TEST_F(AllScenesTest, EverySceneOfTheListLoadsAndRuns) {
    engine.start();
    ASSERT_FALSE(engine.scene_list().empty());
    // The loop below visits what the list holds and could not notice a scene dropped from it, so
    // these four are asked for by name.
    for (const char* name : {"Garage", "GamePlay", "2ndMode", "MAINMENU"})
        EXPECT_NE(std::find(engine.scene_list().begin(), engine.scene_list().end(), name),
                  engine.scene_list().end())
            << name << " is missing from the scene list";
    for (const std::string& name : engine.scene_list()) {
        SCOPED_TRACE(name);
        engine.request_scene(name);
        // A requested scene is in place after a single step, which is why its name can be compared
        // right away.
        ASSERT_NO_THROW(step());
        EXPECT_EQ(scene().name(), name);
        ASSERT_NO_THROW(run_for(0.5));
    }
}

TEST_F(AllScenesTest, TheSplashOpensTheGarageAfterOneSecond) {
    engine.start();
    EXPECT_EQ(scene().name(), engine.scene_list().front());
    // Stops one sixtieth of a second short of the full second: the garage must not be open yet,
    // and one more step must open it.
    run_for(1.0 - 1.0 / 60);
    EXPECT_NE(scene().name(), "Garage");
    step();
    EXPECT_EQ(scene().name(), "Garage");
}

TEST_F(AllScenesTest, ByDayNoStreetLampIsLitAndEveryWallsStripesRepeatOnceAMetre) {
    engine.start();
    for (const char* name : {"GamePlay", "2ndMode"}) {
        SCOPED_TRACE(name);
        engine.request_scene(name);
        step();
        int lamps = 0, stripes = 0;
        for (Object* o : scene().objects_in_order()) {
            const Mesh* m = o->get<Mesh>();
            if (!m || !m->material) continue;
            if (m->model == "lamp_post") {
                ++lamps;
                EXPECT_FALSE(m->material->emissive) << o->path();
            }
            std::string base;
            float across = 0, up = 0;
            // Pictures whose name carries no repeat counts are skipped; for the others the call
            // fills in the base name and the repeats across and up.
            if (!parse_tiled_picture_name(m->material->picture.name, base, across, up)) continue;
            if (base != "course_hazard_wall") continue;
            ++stripes;
            const Vec3 s = o->world().scale;
            // A wall may run along x or z and its scale may be negative, so its length is the
            // larger absolute value: a scale of -6 by 0.3 gives 6, and the name must then say
            // about 6 repeats.
            const float length = std::max(std::abs(s.x), std::abs(s.z));
            EXPECT_NEAR(across, length, 0.06f) << o->path();
            // Upwards the picture is used exactly once, whatever the wall's height.
            EXPECT_EQ(up, 1.0f) << o->path();
        }
        // Without these counts the test would pass on a scene where nothing matched. Only the
        // second scene is required to have striped walls.
        EXPECT_GT(lamps, 0);
        if (std::string(name) == "2ndMode") {
            EXPECT_GT(stripes, 20);
        }
    }
}

} // namespace
} // namespace kerbside
