// The walking character in the garage zones: highlights, the current car, the lock button.
#include "garage_fixture.hpp"

namespace kerbside {
namespace {

// Drives the garage character through hand-made trigger events and checks what changes at once:
// highlights, the current car, its price and buttons, and the lock button. The scene is opened
// before each test body, so values a test saves arrive after the store has started and count from
// the next zone entered. Store::CarNo is static and so outlives a scene; each test enters a zone
// or starts a fresh garage before relying on it.
class GaragePlayerTest : public testing::GarageFixture {
protected:
    GaragePlayerTest() { open_garage(); }
    // Element i answers for highlight i + 1, so with zone 3 lit the result is false, false, true,
    // false, false. Comparing the whole vector catches a stray highlight as well as a missing one.
    std::vector<bool> effects_shown() {
        std::vector<bool> out;
        for (int i = 1; i <= 5; ++i)
            out.push_back(shown("/Effects/" + std::to_string(i)));
        return out;
    }
};

TEST_F(GaragePlayerTest, AnEffectZoneLightsOnlyItsOwnHighlightAndLeavingAnyPutsAllOut) {
    for (int zone = 1; zone <= 5; ++zone) {
        SCOPED_TRACE(zone);
        enter("/EffectZones/effect" + std::to_string(zone));
        std::vector<bool> expected(5, false);
        // Zones count from 1 and the vector from 0: zone 5 sets element 4.
        expected[static_cast<std::size_t>(zone - 1)] = true;
        EXPECT_EQ(effects_shown(), expected);
        leave("/EffectZones/effect" + std::to_string(zone));
        EXPECT_EQ(effects_shown(), std::vector<bool>(5, false));
    }
    // The zone left here is neither of the two entered, so the highlights can go out only if
    // leaving clears all five, not just the one of the zone being left.
    enter("/EffectZones/effect2");
    enter("/EffectZones/effect4");
    leave("/EffectZones/effect1");
    EXPECT_EQ(effects_shown(), std::vector<bool>(5, false));
}

TEST_F(GaragePlayerTest, LeavingAnEffectZoneHidesTheFiveHighlightsAndNothingListedAfterThem) {
    // A sixth entry is no highlight of an effect zone; walking out of a zone leaves it alone.
    std::string scene = testing::kGarageScene;
    std::string five = R"("/Effects/5"])";
    // The pattern includes the closing bracket, so it matches the end of the effect list. If the
    // scene text changes and the pattern is no longer found, replace throws std::out_of_range and
    // the test fails instead of running on the unaltered scene.
    scene.replace(scene.find(five), five.size(), R"("/Effects/5", "/Locked/2"])");
    load(scene, "Garage");
    step();
    enter("/EffectZones/effect5");
    leave("/EffectZones/effect5");
    EXPECT_EQ(effects_shown(), std::vector<bool>(5, false));
    EXPECT_TRUE(shown("/Locked/2"));
}

// Each zone misses on one point: a number past the five, a capital letter in the name, or the
// wrong tag on a good name.
TEST_F(GaragePlayerTest, OtherNamesAndTagsLightNothing) {
    for (const char* zone :
         {"/EffectZones/effect6", "/EffectZones/Effect1", "/OtherZones/effect3"}) {
        enter(zone);
        EXPECT_EQ(effects_shown(), std::vector<bool>(5, false)) << zone;
    }
}

TEST_F(GaragePlayerTest, WalkingUpToLockedCarFourShowsItsPriceAndWalkingOutMakesCarOneCurrent) {
    enter("/StopZones/4");
    EXPECT_EQ(Store::CarNo, 4);
    EXPECT_EQ(price_text(), "20K$");
    EXPECT_TRUE(shown("/UI/Buy"));
    EXPECT_TRUE(shown("/UI/Price"));
    EXPECT_TRUE(shown("/Locked/4"));
    EXPECT_FALSE(shown("/UI/Select"));

    // Shown by hand so that the check after leaving proves the exit hides it; the scene starts
    // with it hidden.
    obj("/UI/Play").show();
    leave("/StopZones/4");
    EXPECT_EQ(Store::CarNo, 1);
    EXPECT_FALSE(shown("/UI/Buy"));
    EXPECT_FALSE(shown("/UI/Price"));
    EXPECT_EQ(price_text(), "");
    EXPECT_TRUE(shown("/Owned/1"));
    EXPECT_FALSE(shown("/UI/Play"));
    // The select button stays as the locked car left it, and so does its locked look.
    EXPECT_FALSE(shown("/UI/Select"));
    EXPECT_TRUE(shown("/Locked/4"));
}

TEST_F(GaragePlayerTest, WalkingUpToAnOwnedCarShowsItsOwnedLookAndSelect) {
    // The saved keys run one behind the car numbers: car1 records that car 2 is owned.
    store.set_int("car1", 1);
    obj("/UI/Select").hide();
    enter("/StopZones/2");
    EXPECT_EQ(Store::CarNo, 2);
    EXPECT_TRUE(shown("/Owned/2"));
    EXPECT_TRUE(shown("/Owned/1")); // every owned car keeps its owned look
    EXPECT_FALSE(shown("/Locked/2"));
    EXPECT_TRUE(shown("/UI/Select"));
    EXPECT_FALSE(shown("/UI/Buy"));
}

TEST_F(GaragePlayerTest, StopZoneOneShowsTheSelectButtonEvenWhenItWasHidden) {
    obj("/UI/Select").hide();
    enter("/StopZones/1");
    EXPECT_TRUE(shown("/UI/Select"));
    EXPECT_EQ(Store::CarNo, 1);
    EXPECT_TRUE(shown("/Owned/1"));
}

TEST_F(GaragePlayerTest, AStopZoneOfAnotherNameSelectsTheCarAgainUnchanged) {
    enter("/StopZones/3");
    // Buy and the price are wiped by hand, so seeing them again proves zone 7 ran the selection
    // for car 3 and did not merely leave the screen alone.
    obj("/UI/Buy").hide();
    obj("/UI/Price/Label").get<Label>()->text = "";
    enter("/StopZones/7");
    EXPECT_EQ(Store::CarNo, 3);
    EXPECT_TRUE(shown("/UI/Buy"));
    EXPECT_EQ(price_text(), "15K$");
}

TEST_F(GaragePlayerTest, OverlappingStopZonesTheLastEnteredWinsAndLeavingEitherResets) {
    // The second round starts from car 1, where the first exit left it. Leaving zone 2 or zone 5
    // has the same result, since the character does not fall back to the zone it is still in.
    for (const char* left : {"/StopZones/5", "/StopZones/2"}) {
        SCOPED_TRACE(left);
        enter("/StopZones/5");
        enter("/StopZones/2");
        EXPECT_EQ(Store::CarNo, 2);
        EXPECT_EQ(price_text(), "2K$");
        leave(left);
        EXPECT_EQ(Store::CarNo, 1);
        EXPECT_EQ(price_text(), "");
    }
}

TEST_F(GaragePlayerTest, TheLockButtonShowsOnlyInsideALockcarZone) {
    // Here the tag is LockCar, not lockcar; tags are matched with their case.
    enter("/OtherZones/LockCar");
    EXPECT_FALSE(shown("/UI/Lock"));
    enter("/OtherZones/lock");
    EXPECT_TRUE(shown("/UI/Lock"));
    leave("/OtherZones/lock");
    EXPECT_FALSE(shown("/UI/Lock"));
}

TEST_F(GaragePlayerTest, ZonesOfOtherTagsAreIgnoredBothWays) {
    enter("/StopZones/4");
    // Puts up state that a wrongly matched exit would undo: an effect exit would hide the
    // highlight, a lockcar exit the button, and a stop exit would bring back car 1.
    obj("/Effects/2").show();
    obj("/UI/Lock").show();
    for (const char* zone : {"/OtherZones/4", "/OtherZones/effect3", "/OtherZones/LockCar"}) {
        SCOPED_TRACE(zone);
        enter(zone);
        leave(zone);
        EXPECT_EQ(Store::CarNo, 4);
        EXPECT_EQ(price_text(), "20K$");
        EXPECT_TRUE(shown("/Effects/2"));
        EXPECT_TRUE(shown("/UI/Lock"));
    }
}

TEST_F(GaragePlayerTest, PlayShowsTheLoadingPanel) {
    walker().Play();
    EXPECT_TRUE(shown("/UI/Loading"));
}

} // namespace
} // namespace kerbside
