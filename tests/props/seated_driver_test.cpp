// The driver behind the driven car's glass is of the gender the profile chose, in the lessons and
// on the courses, for each of the five cars.
#include "support/engine_fixture.hpp"

#include "shell/progress.hpp"

#include <string>

namespace kerbside {
namespace {

class SeatedDriverTest : public testing::EngineFixture {};

TEST_F(SeatedDriverTest, TheProfilesGenderSitsInEveryDrivableCar) {
    struct Case {
        int stored; // the profile's choice; never chosen reads 0
        bool female;
    };
    const Case cases[] = {{0, false}, {1, true}};
    for (const char* scene_name : {"GamePlay", "2ndMode"})
        for (const Case& c : cases) {
            store.set_int("GetInfo", 1);
            store.set_int(std::string(keys::GetChar), c.stored);
            load_asset_scene(scene_name);
            step();
            int cars = 0;
            for (Object* o : scene().objects_in_order()) {
                if (o->name() != "Driver" || !o->parent() || o->parent()->tag() != "Player")
                    continue;
                ++cars;
                // Shown as each car is: the hidden ones are shown the same way in turn.
                if (!o->shown()) o->parent()->show();
                step();
                Object* male = o->child(0);
                Object* female = o->child(1);
                ASSERT_TRUE(male && female) << o->path();
                EXPECT_EQ(male->name(), "Male");
                EXPECT_EQ(female->shown(), c.female) << scene_name << " " << o->path();
                EXPECT_EQ(male->shown(), !c.female) << scene_name << " " << o->path();
            }
            EXPECT_EQ(cars, 5) << scene_name;
        }
}

} // namespace
} // namespace kerbside
