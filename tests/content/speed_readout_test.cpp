// The speed readout of a lesson as players get it, beside the speed check of its stretches: in
// the frame a car is fined for its speed the readout shows more than the limit in force, and a
// car that is not fined reads within it.
#include "lessons/game_controller.hpp"
#include "lessons/player_script.hpp"
#include "platform/physics/physics.hpp"
#include "props/speedometer.hpp"
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"

#include <string>

namespace kerbside {
namespace {

class SpeedReadoutTest : public testing::EngineFixture {
protected:
    Label& readout() {
        for (Object* o : scene().objects_in_order())
            if (auto* s = o->get<Speedometer>(); s && s->SpeedText) return *s->SpeedText;
        throw std::runtime_error("no speed readout");
    }
};

TEST_F(SpeedReadoutTest, AReadoutOverTheLimitIsWhatTheFineSees) {
    struct Case {
        int stretch; // 25, 50 or 100
        float kmh;   // set on the car
        const char* reads;
        bool fined;
    };
    const Case cases[] = {
        {25, 35.5f, "36", false}, {25, 36.4f, "37", true}, {25, 36.9f, "37", true},
        {50, 50.5f, "51", false}, {50, 51.4f, "52", true}, {100, 70.5f, "71", false},
        {100, 71.4f, "72", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stretch) + " stretch at " + std::to_string(c.kmh));
        run_wide::MainMenuValues::LevelNo = 0;
        run_wide::StoreValues::CarNo = 1;
        load_asset_scene("GamePlay");
        step(2);
        behaviour<GameController>("/GameController").enginestart();
        step();
        auto& rules = behaviour<PlayerScript>("/Cars/Car1");
        rules.Speedcheck25 = c.stretch == 25;
        rules.Speedcheck50 = c.stretch == 50;
        rules.Speedcheck100 = c.stretch == 100;
        Object& car = obj("/Cars/Car1");
        car.get<RigidBody>()->set_velocity(car.world().rotation.rotate(Vec3{0, 0, c.kmh / 3.6f}));
        step();
        EXPECT_EQ(readout().text, c.reads);
        EXPECT_EQ(PlayerScript::notstop, c.fined ? 1 : 0);
    }
}

} // namespace
} // namespace kerbside
