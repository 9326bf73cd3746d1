// The garage figure's limbs in the real garage scene: they swing in step with the walking pace,
// knees and elbows bend the way a body's do, the limbs come back to rest when the character
// stops, and the figure breathes while it stands.
#include "garage/figure_motion.hpp"
#include "platform/physics/character.hpp"
#include "support/engine_fixture.hpp"

#include <cmath>
#include <string>

namespace kerbside {
namespace {

class FigureMotionTest : public testing::EngineFixture {
protected:
    FigureMotionTest() {
        store.set_int("GetInfo", 1);
        load_asset_scene("Garage");
        step();
        for (Object* o : scene().objects_in_order())
            if (auto* b = o->get<Button>(); b && o->shown())
                for (auto& op : b->click_operations)
                    if (op == "MAINMENU.shop") {
                        tap(o->path());
                        step();
                        return;
                    }
        ADD_FAILURE() << "no shop button";
    }

    CharacterController& walker() { return *obj("/Hall/Character").get<CharacterController>(); }
    std::string figure(const std::string& gender) {
        return "/Hall/Character/PlayerArmature/" + gender;
    }
    // How far a limb is swung forward or back about its joint, in degrees.
    float swing_of(const std::string& path) {
        Vec3 down = obj(path).local().rotation.rotate({0, -1, 0});
        return std::atan2(down.z, -down.y) * 180.0f / 3.14159265f;
    }
    // Over `seconds` of walking: the widest leg swing and how many times the left leg passed
    // the vertical.
    struct Walk {
        float widest = 0;
        int crossings = 0;
        bool opposite = true; // legs apart the other way, each arm against its own leg
    };
    Walk walk(const std::string& who, Vec2 stick, double seconds) {
        walker().set_walk(stick);
        Walk w;
        float last = swing_of(who + "/LegL");
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            step();
            float l = swing_of(who + "/LegL"), r = swing_of(who + "/LegR");
            float al = swing_of(who + "/ArmL");
            w.widest = std::max(w.widest, std::abs(l));
            if ((l > 0) != (last > 0) && std::abs(l - last) < 30) ++w.crossings;
            if (std::abs(l) > 5 && (std::abs(l + r) > 1 || al * l > 0)) w.opposite = false;
            last = l;
        }
        walker().set_walk({});
        return w;
    }
};

TEST_F(FigureMotionTest, BothFiguresSwingTheirLimbsInStepWithThePace) {
    for (const char* gender : {"Male", "Female"}) {
        if (std::string(gender) == "Female") {
            obj(figure("Male")).hide();
            obj(figure("Female")).show();
            step();
        }
        const std::string who = figure(gender);
        walker().teleport({0, 0, -4}, 0);
        Walk full = walk(who, {1, 0}, 2.0);
        run_for(1.0);
        walker().teleport({0, 0, -4}, 0);
        Walk half = walk(who, {0.5f, 0}, 2.0);
        // At full stick (3.5 m/s over a 2.4 m cycle) the left leg crosses about six times in
        // two seconds; at half stick half as often, and not as wide.
        EXPECT_NEAR(full.crossings, 6, 1) << gender;
        EXPECT_NEAR(half.crossings, 3, 1) << gender;
        EXPECT_NEAR(full.widest, 26, 3) << gender;
        EXPECT_LT(half.widest, full.widest - 5) << gender;
        EXPECT_TRUE(full.opposite && half.opposite) << gender;
    }
}

TEST_F(FigureMotionTest, StandingStillTheLimbsRestAndTheBodyBreathes) {
    const std::string who = figure("Male");
    walker().teleport({0, 0, -4}, 0);
    walk(who, {1, 0}, 1.1);
    run_for(0.6);
    for (const char* limb : {"/LegL", "/LegR", "/ArmL", "/ArmR"})
        EXPECT_LT(std::abs(swing_of(who + limb)), 1.0f) << limb;
    // Over a few breaths the body rises and falls by millimetres, never by a step's height.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 5 * 60; ++i) {
        step();
        float y = obj(who + "/Body").local().position.y;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    EXPECT_GT(hi - lo, 0.005f);
    EXPECT_LT(hi - lo, 0.02f);
    EXPECT_LT(std::abs(obj(who + "/LegL").local().position.y - 0.87f), 0.02f);
}

TEST_F(FigureMotionTest, KneesBendAsTheLegSwingsThroughAndElbowsStayALittleBent) {
    for (const char* gender : {"Male", "Female"}) {
        if (std::string(gender) == "Female") {
            obj(figure("Male")).hide();
            obj(figure("Female")).show();
            step();
        }
        const std::string who = figure(gender);
        walker().teleport({0, 0, -4}, 0);
        walker().set_walk({1, 0});
        run_for(0.5); // up to full pace
        // Over two seconds at full pace, per side: the widest knee bend while the leg swings
        // forward and while it bears the weight (moving back), and the range of the elbow.
        struct Side {
            const char *leg, *shin, *forearm;
            float last = 0, swinging = 0, bearing = 0, elbow_lo = 1e9f, elbow_hi = -1e9f;
            float knee_lo = 1e9f;
        } sides[] = {{"/LegL", "/LegL/Shin", "/ArmL/Forearm"},
                     {"/LegR", "/LegR/Shin", "/ArmR/Forearm"}};
        for (Side& sd : sides)
            sd.last = swing_of(who + sd.leg);
        for (int i = 0; i < 120; ++i) {
            step();
            for (Side& sd : sides) {
                float leg = swing_of(who + sd.leg);
                // The knee's bend takes the foot back of the thigh; the elbow's the hand forward.
                float knee = -swing_of(who + sd.shin), elbow = swing_of(who + sd.forearm);
                float& widest = leg > sd.last ? sd.swinging : sd.bearing;
                widest = std::max(widest, knee);
                sd.knee_lo = std::min(sd.knee_lo, knee);
                sd.elbow_lo = std::min(sd.elbow_lo, elbow);
                sd.elbow_hi = std::max(sd.elbow_hi, elbow);
                sd.last = leg;
            }
        }
        walker().set_walk({});
        for (const Side& sd : sides) {
            EXPECT_GT(sd.swinging, 40.0f) << gender << sd.leg;
            EXPECT_LT(sd.bearing, sd.swinging - 20) << gender << sd.leg;
            EXPECT_GE(sd.knee_lo, 0.0f) << gender << sd.leg << ": a knee never bends forward";
            EXPECT_GT(sd.elbow_lo, 5.0f) << gender << sd.forearm;
            EXPECT_LT(sd.elbow_hi, 40.0f) << gender << sd.forearm;
            EXPECT_GT(sd.elbow_hi, sd.elbow_lo + 5) << gender << sd.forearm << ": swings";
        }
        // Standing again: soft knees, the elbows a little bent.
        run_for(1.0);
        for (const Side& sd : sides) {
            float knee = -swing_of(who + sd.shin), elbow = swing_of(who + sd.forearm);
            EXPECT_GE(knee, 0.0f) << gender << sd.leg;
            EXPECT_LT(knee, 5.0f) << gender << sd.leg;
            EXPECT_GT(elbow, 5.0f) << gender << sd.forearm;
            EXPECT_LT(elbow, 20.0f) << gender << sd.forearm;
        }
    }
}

} // namespace
} // namespace kerbside
