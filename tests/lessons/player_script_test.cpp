// The judge on the player's car: traffic lights and their lock, turns and indicators, stop
// signs, speed stretches, hearts and the fail path, the parking manoeuvre, and its start.
#include "lesson_fixture.hpp"

#include "platform/physics/physics.hpp"
#include "platform/runtime/engine.hpp"

namespace kerbside {
namespace {

class PlayerScriptTest : public testing::LessonFixture {
protected:
    std::string fine_text() { return text("/UI/Deduction/Amount"); }
    std::string earning_text() { return text("/UI/Earning/Amount"); }
    // The body is used without a null check, so /Car1 must carry one. It reads 3 once the level
    // has failed and 5.5 once the car has parked.
    float drag() { return obj("/Car1").get<RigidBody>()->drag; }
};

TEST_F(PlayerScriptTest, StartingShowsTheCountryBadgeAndClearsTheLevelsCounts) {
    store.set_int("CountryProfile", 2);
    store.set_int("CompleteLevelM2", 1);
    // Both counts are static and could carry over from an earlier lesson. Starting from non-zero
    // values proves that the zeros below come from the start itself.
    PlayerScript::Stoprule = 4;
    PlayerScript::notstop = 2;
    drive();
    EXPECT_TRUE(shown("/Car1/Badges/Badge2"));
    EXPECT_FALSE(shown("/Car1/Badges/Badge0"));
    EXPECT_EQ(PlayerScript::Stoprule, 0);
    EXPECT_EQ(PlayerScript::notstop, 0);
    EXPECT_EQ(store.get_int("CompleteLevelM2"), 0);

    // A stored country the badges do not cover shows none.
    store.set_int("CountryProfile", 7);
    drive();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(shown("/Car1/Badges/Badge" + std::to_string(i)));
}

TEST_F(PlayerScriptTest, ALightIsJudgedOnceInSevenAndAHalfSeconds) {
    drive();
    store.set_int("Dollars", 0);
    enter("red");
    EXPECT_EQ(dollars(), -100);
    EXPECT_EQ(fine_text(), "-100");
    EXPECT_TRUE(shown("/UI/Deduction"));
    EXPECT_EQ(PlayerScript::notstop, 1);
    EXPECT_FALSE(shown("/UI/Hearts/H0"));

    // The junction's second red zone and the next junction's green one fall in the lock.
    enter("red2");
    // With the 0.2 s further down this brackets the lock: a green light is ignored at 7.4 s and
    // judged at 7.6 s. The zones entered meanwhile must not restart the lock, or the later one
    // would be ignored too.
    run_for(7.4);
    enter("green");
    EXPECT_EQ(dollars(), -100);
    EXPECT_EQ(PlayerScript::notstop, 1);
    EXPECT_EQ(PlayerScript::Stoprule, 0);

    run_for(0.2);
    enter("green");
    EXPECT_EQ(dollars(), -50);
    EXPECT_EQ(earning_text(), "+50");
    EXPECT_EQ(PlayerScript::Stoprule, 1);
    // A paid light closes the lock just as a fined one does, so neither of these two is judged.
    enter("green2");
    enter("red");
    EXPECT_EQ(dollars(), -50);
    EXPECT_EQ(PlayerScript::Stoprule, 1);
    EXPECT_EQ(PlayerScript::notstop, 1);
}

TEST_F(PlayerScriptTest, ATurnIsPaidWhenTheAnnouncedIndicatorIsOn) {
    struct Case {
        const char* announcement; // nullptr: none
        bool left_on, right_on;
        bool paid;
    };
    // Only the announced side decides, so both indicators on together are paid either way. With no
    // announcement the turn is judged like a right one: right alone is paid, left alone is fined.
    const Case cases[] = {
        {nullptr, false, true, true},   {nullptr, true, false, false}, {"left", true, false, true},
        {"left", false, true, false},   {"left", false, false, false}, {"right", false, true, true},
        {"right", true, false, false},  {"left", true, true, true},    {"right", true, true, true},
        {"right", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.announcement ? c.announcement : "none") + " " +
                     std::to_string(c.left_on) + std::to_string(c.right_on));
        // Each case needs a fresh lesson, because the turn zone is removed once judged and the
        // counts must begin at 0.
        drive();
        store.set_int("Dollars", 1000);
        if (c.announcement) {
            enter(c.announcement);
            EXPECT_TRUE(shown(std::string(c.announcement) == "left" ? "/UI/LeftPrompt"
                                                                    : "/UI/RightPrompt"));
        }
        obj("/Car1/LeftIndicator").set_active(c.left_on);
        obj("/Car1/RightIndicator").set_active(c.right_on);
        enter("turn");
        // From 1000, a paid turn gives 1000 + 50 = 1050 and a wrong one 1000 - 100 = 900.
        EXPECT_EQ(dollars(), c.paid ? 1050 : 900);
        EXPECT_EQ(PlayerScript::Stoprule, c.paid ? 1 : 0);
        EXPECT_EQ(PlayerScript::notstop, c.paid ? 0 : 1);
        EXPECT_FALSE(shown("/Car1/LeftIndicator"));
        EXPECT_FALSE(shown("/Car1/RightIndicator"));
        EXPECT_FALSE(shown("/UI/LeftPrompt"));
        EXPECT_FALSE(shown("/UI/RightPrompt"));
        step();
        EXPECT_EQ(scene().find("/Zones/turn"), nullptr);
    }
}

TEST_F(PlayerScriptTest, TheAnnouncedTurnHoldsUntilTheNextAnnouncement) {
    drive();
    enter("left");
    obj("/Car1/LeftIndicator").show();
    enter("turn");
    // The first turn switched the indicator off, so it has to go on again. The announcement is not
    // repeated: the second turn is paid because check still holds the first one.
    obj("/Car1/LeftIndicator").show();
    enter("turn2");
    EXPECT_EQ(PlayerScript::Stoprule, 2);
    EXPECT_TRUE(judge().check);
}

TEST_F(PlayerScriptTest, AFullStopAtAStopSignPaysThirtyAfterThreeAndAHalfSeconds) {
    drive();
    store.set_int("Dollars", 0);
    enter("stop");
    EXPECT_TRUE(shown("/UI/StopPrompt"));
    EXPECT_TRUE(shown("/Zones/stop/Early"));
    // With its collider off, the zone cannot be set off again while the payment is pending.
    EXPECT_FALSE(obj("/Zones/stop").get<BoxCollider>()->enabled());
    run_for(3.45);
    EXPECT_EQ(dollars(), 0);
    run_for(0.1);
    EXPECT_EQ(dollars(), 30);
    EXPECT_EQ(earning_text(), "+30");
    EXPECT_EQ(PlayerScript::Stoprule, 1);
    EXPECT_FALSE(shown("/UI/StopPrompt"));
    EXPECT_FALSE(shown("/Zones/stop/Early"));
    run_for(5);
    EXPECT_EQ(dollars(), 30);
}

TEST_F(PlayerScriptTest, LeavingAStopSignEarlyCancelsThePayment) {
    // "Doller": fine and heart; "Doller1": warning for 2 s and heart.
    for (const char* early : {"doller", "doller1"}) {
        SCOPED_TRACE(early);
        drive();
        store.set_int("Dollars", 0);
        enter("stop");
        // The 3.5 s wait is still running here, so leaving has to stop a payment that is already
        // under way.
        run_for(2);
        enter(early);
        bool fined = std::string(early) == "doller";
        EXPECT_EQ(dollars(), fined ? -50 : 0);
        if (fined) {
            EXPECT_EQ(fine_text(), "-50");
        }
        EXPECT_EQ(PlayerScript::notstop, 1);
        EXPECT_FALSE(shown("/UI/StopPrompt"));
        EXPECT_EQ(shown("/UI/Warning"), !fined);
        run_for(1.9);
        EXPECT_EQ(shown("/UI/Warning"), !fined);
        run_for(0.2);
        EXPECT_FALSE(shown("/UI/Warning"));
        // By the end of this wait 2 + 1.9 + 0.2 + 3 = 7.1 s have passed since the stop sign, so a
        // payment that was not cancelled would show in the dollars and in Stoprule.
        run_for(3);
        EXPECT_EQ(dollars(), fined ? -50 : 0);
        EXPECT_EQ(PlayerScript::Stoprule, 0);
        EXPECT_EQ(scene().find(std::string("/Zones/") + early), nullptr);
    }
}

TEST_F(PlayerScriptTest, HeartsGoInOrderAndTheThirdFailsTheLevelAfterItsDelays) {
    drive();
    store.set_int("Dollars", 0);
    enter("red");
    EXPECT_FALSE(shown("/UI/Hearts/H0"));
    EXPECT_TRUE(shown("/UI/Hearts/H1"));
    // No indicator is on, so this costs 100 and a heart. The lock set by the red light does not
    // hold back a turn.
    enter("turn");
    EXPECT_FALSE(shown("/UI/Hearts/H1"));
    EXPECT_TRUE(shown("/UI/Hearts/H2"));
    EXPECT_TRUE(shown("/UI/Controls"));
    log.clear();
    enter("doller1"); // the third heart, lost without a fine
    EXPECT_EQ(hearts_shown(), 0);
    EXPECT_EQ(PlayerScript::notstop, 3);
    EXPECT_FLOAT_EQ(drag(), 3);
    EXPECT_FALSE(shown("/UI/Controls"));
    EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), "failcalll"), log.lines().end());
    EXPECT_EQ(dollars(), -200);

    // The waits end at 0.45, 0.55, 2.45 and 2.55 s, on either side of the two steps of the fail
    // path: the car goes after about 0.5 s, and the panel replaces the ad view about 2 s later.
    run_for(0.45);
    EXPECT_TRUE(shown("/Car1"));
    run_for(0.1);
    EXPECT_FALSE(shown("/Car1"));
    EXPECT_TRUE(shown("/UI/AdFail"));
    run_for(1.9);
    EXPECT_FALSE(shown("/UI/FailPanel"));
    run_for(0.1);
    EXPECT_TRUE(shown("/UI/FailPanel"));
    EXPECT_FALSE(shown("/UI/AdFail"));
}

TEST_F(PlayerScriptTest, AFourthLossBeforeTheFailPathHidesNothingMore) {
    drive();
    for (const char* zone : {"turn", "turn2", "red", "doller"})
        enter(zone);
    // Zones go on counting after the third heart although no heart is left to hide. The extra loss
    // must not keep the panel from appearing about 2.5 s later.
    EXPECT_EQ(PlayerScript::notstop, 4);
    run_for(3);
    EXPECT_TRUE(shown("/UI/FailPanel"));
}

class SpeedTest : public PlayerScriptTest {
protected:
    // Drives the car at this speed for a number of frames; the vehicle publishes it each step.
    void cruise(float kmh, int frames) {
        RigidBody& body = *obj("/Car1").get<RigidBody>();
        for (int i = 0; i < frames; ++i) {
            // Velocity is in metres per second, so 36 km/h becomes 10. It is set again before each
            // step because the simulation may change it during one.
            body.set_velocity({0, 0, kmh / 3.6f});
            step();
        }
    }
};

TEST_F(SpeedTest, AStretchFinesOnceAboveItsLimitAndPaysAtItsEndOtherwise) {
    struct Case {
        const char *start, *end;
        float kmh;
        bool fined;
    };
    // Each limit is bracketed by a speed that passes and one that is fined: 36 and 36.1 for s25,
    // 51 and 52 for s50, 71 and 72 for s100. The number in a zone's name is therefore not the
    // speed at which it fines.
    for (const Case& c : {Case{"s25", "e25", 36, false}, Case{"s25", "e25", 37, true},
                          Case{"s25", "e25", 36.1f, true}, Case{"s50", "e50", 51, false},
                          Case{"s50", "e50", 52, true}, Case{"s100", "e100", 71, false},
                          Case{"s100", "e100", 72, true}}) {
        SCOPED_TRACE(std::string(c.start) + " " + std::to_string(c.kmh));
        drive();
        store.set_int("Dollars", 0);
        enter(c.start);
        cruise(c.kmh, 120);
        EXPECT_EQ(dollars(), c.fined ? -100 : 0);
        EXPECT_EQ(PlayerScript::notstop, c.fined ? 1 : 0);
        // The end pays only for a stretch without a fine: at 36 the dollars go from 0 to 50, at 37
        // they stay at -100.
        enter(c.end);
        EXPECT_EQ(dollars(), c.fined ? -100 : 50);
        cruise(c.kmh, 30);
        EXPECT_EQ(dollars(), c.fined ? -100 : 50);
        EXPECT_EQ(PlayerScript::notstop, c.fined ? 1 : 0);
    }
}

TEST_F(SpeedTest, InsideATwentyFiveStretchItsLimitStaysInForce) {
    drive();
    store.set_int("Dollars", 0);
    enter("s25");
    enter("s50");
    // 45 is over what s25 allows (36) but under what s50 allows (51), so this fine can only come
    // from the 25 stretch.
    cruise(45, 10);
    EXPECT_EQ(dollars(), -100);
    // The 50 stretch is examined once the 25 one no longer is.
    cruise(52, 10);
    EXPECT_EQ(dollars(), -200);
    EXPECT_EQ(PlayerScript::notstop, 2);
    enter("e50");
    EXPECT_EQ(dollars(), -200);
}

TEST_F(SpeedTest, DrivenThroughAStopSignForRealItIsJudgedOnce) {
    drive();
    store.set_int("Dollars", 0);
    // The car meets the zone through the simulation here, not through enter(). It starts 10 m
    // short of the sign and at 60 km/h covers about 16.7 m in a second.
    obj("/Car1").get<RigidBody>()->teleport({0, 0.5f, 290}, Quat{});
    cruise(60, 60); // through the zone at z = 300 and on
    EXPECT_TRUE(shown("/UI/StopPrompt"));
    EXPECT_FALSE(obj("/Zones/stop").get<BoxCollider>()->enabled());
    obj("/Car1").get<RigidBody>()->set_velocity({});
    // The wait began when the car met the zone, during the cruise, so 3.5 s more are enough.
    run_for(3.5);
    EXPECT_EQ(dollars(), 30);
    EXPECT_EQ(PlayerScript::Stoprule, 1);
}

TEST_F(PlayerScriptTest, ParkingShowsTheArrowAfterFourSecondsAndCompletesAfterTheAnimation) {
    drive();
    enter("park");
    EXPECT_FLOAT_EQ(drag(), 5.5f);
    EXPECT_TRUE(shown("/EndCamera"));
    EXPECT_FALSE(shown("/UI/EndControls"));
    run_for(3.95);
    EXPECT_FALSE(shown("/UI/ParkArrow"));
    run_for(0.1);
    EXPECT_TRUE(shown("/UI/ParkArrow"));

    // Without the button: 15 s later the animation plays by itself.
    run_for(14.9);
    EXPECT_FALSE(shown("/UI/ParkArrow/Car"));
    // This is 3.95 + 0.1 + 14.9 + 0.65 = 19.6 s after the zone, past the 4 s for the arrow and the
    // 15 s without a button press.
    run_for(0.65);
    // Only the arrow's own image goes off. Its object stays shown because Car and Bay are its
    // children.
    EXPECT_FALSE(obj("/UI/ParkArrow").get<Image>()->enabled);
    EXPECT_TRUE(shown("/UI/ParkArrow"));
    EXPECT_TRUE(shown("/UI/ParkArrow/Car"));
    EXPECT_TRUE(shown("/UI/ParkArrow/Bay"));
    run_for(2.8); // 22.4 s after the zone
    EXPECT_TRUE(shown("/Car1"));
    run_for(0.2);
    EXPECT_FALSE(shown("/UI/ParkArrow"));
    EXPECT_FALSE(shown("/Car1"));
    EXPECT_TRUE(shown("/FinishSound"));
    EXPECT_TRUE(shown("/UI/AdComplete"));
    run_for(2.05);
    EXPECT_TRUE(shown("/UI/CompletePanel"));
}

TEST_F(PlayerScriptTest, TheParkingButtonCompletesThreeAndAHalfSecondsLater) {
    drive();
    enter("park");
    // The arrow is up by now, since it comes at 4 s. Pressing the button completes the lesson
    // about 8.5 s after the zone, where the path without it takes about 22.5 s.
    run_for(5);
    judge().parking_button();
    run_for(3.45);
    EXPECT_TRUE(shown("/Car1"));
    run_for(0.1);
    EXPECT_FALSE(shown("/Car1"));
    EXPECT_TRUE(shown("/FinishSound"));
}

TEST_F(PlayerScriptTest, FinishGatesAndArrowsSwitchTheirChildren) {
    drive();
    log.clear();
    enter("openfinish");
    EXPECT_TRUE(shown("/Zones/openfinish/Gate"));
    // The search compares whole lines, so the space at the end of the text counts.
    EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), "open finish "), log.lines().end());
    enter("arrow");
    EXPECT_TRUE(shown("/Zones/arrow/On"));
    EXPECT_FALSE(shown("/Zones/arrow/Off"));
    // A tag no rule knows does nothing.
    store.set_int("Dollars", 7);
    enter("plain");
    EXPECT_EQ(dollars(), 7);
}

TEST_F(PlayerScriptTest, OneZoneMetByTwoCollidersOfTheCarInOneFrameCountsOnce) {
    drive();
    store.set_int("Dollars", 0);
    enter("doller");
    // The second entry stands for the car's other collider. A total of -50 and not -100 shows that
    // it was ignored.
    enter("doller");
    EXPECT_EQ(dollars(), -50);
    EXPECT_EQ(PlayerScript::notstop, 1);
}

} // namespace
} // namespace kerbside

namespace kerbside {
namespace {

class BumpTest : public PlayerScriptTest {};

TEST_F(BumpTest, ABumpIsAFineAndAHeartButNoRuleAndTheThirdFails) {
    drive();
    store.set_int("Dollars", 0);
    judge().bump(100, "Hit a car \u2014 Quay St lights");
    EXPECT_EQ(dollars(), -100);
    EXPECT_EQ(fine_text(), "-100");
    EXPECT_EQ(PlayerScript::notstop, 1);
    EXPECT_EQ(PlayerScript::Stoprule, 0);
    EXPECT_FALSE(shown("/UI/Hearts/H0"));
    judge().bump(50, "On the pavement \u2014 Mill Ln");
    EXPECT_EQ(dollars(), -150);
    EXPECT_EQ(fine_text(), "-50");
    judge().bump(50, "On the grass \u2014 Mill Ln");
    EXPECT_EQ(PlayerScript::notstop, 3);
    // Past the third heart the lesson is over: a further bump books nothing.
    judge().bump(100, "Hit a car \u2014 Mill Ln");
    // The total stays at 100 + 50 + 50. Unlike the zones, which count on to a fourth loss, bump()
    // stops at three.
    EXPECT_EQ(dollars(), -200);
    EXPECT_EQ(PlayerScript::notstop, 3);
    run_for(1);
    // One second falls between the two steps of the fail path, when the car is already hidden and
    // the panel not yet due, so either sign is accepted.
    EXPECT_TRUE(shown("/UI/FailPanel") || !shown("/Car1")) << "the third bump fails the lesson";
}

} // namespace
} // namespace kerbside
