// Timed sequences: when they run, how waits count scaled time, and how they end with their owner.
#include "support/engine_fixture.hpp"

#include <vector>

namespace kerbside {
namespace {

// Records the steps of its sequence so tests can see when each ran.
class Stepper final : public Behaviour {
public:
    std::vector<std::string> steps;
    // When set, go() hides this object in the middle of its second step, so a test can end the
    // sequence from code the sequence itself is running.
    Object* hide_on_step = nullptr;

    void Go() { start_sequence("go", go()); }
    void Stop() { stop_sequence("go"); }
    void Twice() {
        start_sequence("go", go());
        start_sequence("go", go());
    }

    // The step list doubles as a clock: one entry at the start, three once 2 seconds have passed,
    // four a second later. The tests compare its size with these numbers.
    Sequence go() {
        steps.push_back("first");
        co_await seconds(2);
        steps.push_back("second");
        if (hide_on_step) hide_on_step->hide();
        steps.push_back("after hide");
        co_await seconds(1);
        steps.push_back("third");
    }
};

const char* kScene =
    R"({ "objects": [ { "name": "S", "behaviours": [ { "type": "Stepper" } ] } ] })";

class SequenceTest : public testing::EngineFixture {
protected:
    static const Registry& registry() { return testing::game_registry_with<Stepper>({"Stepper"}); }
    SequenceTest() : EngineFixture(registry()) { load(kScene); }
    Stepper& stepper() { return behaviour<Stepper>("/S"); }
};

TEST_F(SequenceTest, RunsToItsFirstWaitInsideTheCallThatStartsIt) {
    stepper().Go();
    EXPECT_EQ(stepper().steps, std::vector<std::string>{"first"});
}

TEST_F(SequenceTest, WaitsCountScaledTime) {
    struct Case {
        double time_scale;
        int frames_until_second_step;
    };
    // The frame counts follow from 60 frames per second: 2 scaled seconds are 120 frames at scale
    // 1, 120 / 0.01 = 12000 at scale 0.01, and 120 / 2 = 60 at scale 2.
    for (Case c : {Case{1.0, 120}, Case{0.01, 12000}, Case{2.0, 60}}) {
        SCOPED_TRACE(c.time_scale);
        // Loading again gives each case a new Stepper with no steps, so the counts below start
        // from zero.
        load(kScene);
        engine.set_time_scale(c.time_scale);
        stepper().Go();
        // Stopping one frame short, then stepping once, pins the wait to an exact frame instead of
        // a range.
        step(c.frames_until_second_step - 1);
        EXPECT_EQ(stepper().steps.size(), 1u);
        step();
        // The size goes from 1 to 3 in one frame because no wait separates "second" from "after
        // hide".
        EXPECT_EQ(stepper().steps.size(), 3u);
    }
    engine.set_time_scale(1);
}

TEST_F(SequenceTest, HidingTheOwnerMidStepFinishesThatStepAndEndsTheSequence) {
    stepper().hide_on_step = &obj("/S");
    stepper().Go();
    run_for(2.0);
    EXPECT_EQ(stepper().steps, (std::vector<std::string>{"first", "second", "after hide"}));
    obj("/S").show();
    run_for(3.0);
    EXPECT_EQ(stepper().steps.size(), 3u) << "showing the owner again must not resume it";
    EXPECT_EQ(scene().running_sequences(), 0u);
}

TEST_F(SequenceTest, HidingTheOwnerBetweenStepsEndsIt) {
    stepper().Go();
    step(10);
    // No frame runs between hiding and showing, so the hide itself must end the sequence; a check
    // made at the next frame would find the owner visible.
    obj("/S").hide();
    obj("/S").show();
    run_for(4.0);
    EXPECT_EQ(stepper().steps, std::vector<std::string>{"first"});
}

TEST_F(SequenceTest, StopByNameEndsEverySequenceOfThatName) {
    stepper().Twice();
    EXPECT_EQ(scene().running_sequences(), 2u);
    stepper().Stop();
    run_for(4.0);
    // The two entries are the "first" of each start; a surviving sequence would have added more
    // within the 4 seconds.
    EXPECT_EQ(stepper().steps.size(), 2u);
    EXPECT_EQ(scene().running_sequences(), 0u);
}

TEST_F(SequenceTest, EndsWithItsSceneWithoutAnotherStep) {
    stepper().Go();
    load(kScene);
    run_for(3.0);
    EXPECT_TRUE(stepper().steps.empty());
}

} // namespace
} // namespace kerbside
