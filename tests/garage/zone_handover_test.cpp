// The real garage scene: a walker put straight from one car's stop zone into another's is
// handed over in one step, leaving the first zone before arriving in the second.
#include "garage/store.hpp"
#include "menu/mainmenu.hpp"
#include "platform/physics/character.hpp"
#include "support/engine_fixture.hpp"

namespace kerbside {
namespace {

class ZoneHandoverTest : public testing::EngineFixture {
protected:
    ZoneHandoverTest() {
        store.set_int("GetInfo", 1); // past the first start, which opens the profile panel
        load_asset_scene("Garage");
        step();
        behaviour<MAINMENU>("/Menu").shop(); // into the garage, as the shop button goes
        step();
    }
    void put_at_zone(const std::string& name) {
        Vec3 zone = obj("/Hall/Zones/" + name).world_position();
        obj("/Hall/Character").get<CharacterController>()->teleport({zone.x, 0, zone.z}, 0);
        step(2);
    }
};

TEST_F(ZoneHandoverTest, FromCarFiveStraightToCarOneLeavesCarOneCurrentAndSelectable) {
    put_at_zone("5");
    ASSERT_EQ(Store::CarNo, 5);
    put_at_zone("1");
    EXPECT_EQ(Store::CarNo, 1);
    EXPECT_TRUE(obj("/UI/GaragePanel/SelectBtn").shown());
    EXPECT_FALSE(obj("/UI/GaragePanel/BuyBtn").shown());
}

} // namespace
} // namespace kerbside
