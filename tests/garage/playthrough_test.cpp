// From a fresh installation to the first driving lesson: the profile, the garage, buying car 2,
// equipping it and starting level 1, all through taps and walking.
#include "garage/store.hpp"
#include "menu/mainmenu.hpp"
#include "platform/physics/character.hpp"
#include "support/engine_fixture.hpp"

namespace kerbside {
namespace {

class PlaythroughTest : public testing::EngineFixture {
protected:
    bool shown(const std::string& path) { return obj(path).shown(); }
};

TEST_F(PlaythroughTest, AFreshInstallationBuysCarTwoAndStartsLevelOneWithIt) {
    load_asset_scene("Garage");
    step();
    EXPECT_EQ(store.get_int("Dollars"), 15000);
    ASSERT_TRUE(shown("/UI/InfoPanel"));

    // The profile, filled in and saved.
    tap("/UI/InfoPanel/Card/Left/NameField");
    TextField* field = ui_of(scene()).focused_field();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->type("Robin"));
    tap("/UI/InfoPanel/Card/Left/Gender/Male");
    tap("/UI/InfoPanel/Card/Middle/Pictures/Picture3");
    tap("/UI/InfoPanel/Card/Right/Flags/Country2");
    tap("/UI/InfoPanel/Card/Save");
    EXPECT_EQ(store.get_int("UserInfo"), 1);
    EXPECT_EQ(store.get_text("UserName"), "Robin");
    run_for(2.1);
    ASSERT_TRUE(shown("/UI/MainPanel"));
    EXPECT_EQ(store.get_int("Dollars"), 15100);

    // Into the garage through its loading panel.
    tap("/UI/MainPanel/Play");
    run_for(3.4);
    EXPECT_FALSE(shown("/Hall/Character"));
    run_for(0.2);
    ASSERT_TRUE(shown("/Hall/Character"));
    ASSERT_TRUE(shown("/UI/GaragePanel"));

    // Up to car 2, buy it, equip it.
    Vec3 zone = obj("/Hall/Zones/2").world_position();
    obj("/Hall/Character").get<CharacterController>()->teleport({zone.x, 0, zone.z - 3}, 0);
    step();
    obj("/Hall/Character").get<CharacterController>()->set_walk({0, 1});
    for (int i = 0; i < 180 && Store::CarNo != 2; ++i)
        step();
    obj("/Hall/Character").get<CharacterController>()->set_walk({});
    ASSERT_EQ(Store::CarNo, 2);
    EXPECT_EQ(obj("/UI/GaragePanel/Price/Label").get<Label>()->text, "2K$");
    tap("/UI/GaragePanel/BuyBtn");
    EXPECT_EQ(store.get_int("car1"), 1);
    EXPECT_EQ(store.get_int("Dollars"), 13100);
    tap("/UI/GaragePanel/SelectBtn");
    ASSERT_TRUE(shown("/UI/ModePanel"));

    // Mode one, level 1, start.
    tap("/UI/ModePanel/Cards/DrivingSchool");
    ASSERT_TRUE(shown("/UI/LevelPanel"));
    tap("/UI/LevelPanel/Buttons/Level1");
    tap("/UI/LevelPanel/Start");
    EXPECT_EQ(MAINMENU::LevelNo, 0);
    EXPECT_EQ(Store::CarNo, 2);
    run_for(1.5 - 1.0 / 60);
    EXPECT_EQ(scene().name(), "Garage");
    step();
    EXPECT_EQ(scene().name(), "GamePlay");
    EXPECT_EQ(MAINMENU::LevelNo, 0);
    EXPECT_EQ(Store::CarNo, 2);
    EXPECT_EQ(store.get_int("car1"), 1);
}

} // namespace
} // namespace kerbside
