// Trigger and contact events: when they come, who hears them, and what ends a pair quietly.
#include "physics_fixture.hpp"

#include <gmock/gmock.h>

namespace kerbside::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds a trigger box 6 m wide, 4 m high and 2 m deep as scene JSON. Its centre is at y = 2, so
// it stands on the ground, and it spans z - 1 to z + 1: zone("Zone", 30) covers 29..31. The text
// in extra goes in just before the closing brace, so it must begin with a comma.
std::string zone(const std::string& name, float z, const std::string& extra = "") {
    return R"({"name": ")" + name + R"(", "position": [0, 2, )" + std::to_string(z) + R"(],
               "collider": {"size": [6, 4, 2], "trigger": true}, "behaviours": [{"type": "Recorder"}])" +
           extra + "}";
}

TEST_F(PhysicsTest, ACarThroughAZoneEntersAndLeavesWhenItsBoxMeetsAndClearsTheZone) {
    load(scene_of({ground(), car("Car"), zone("Zone", 30)}));
    auto& car_rec = recorder("/Car");
    auto& zone_rec = recorder("/Zone");
    obj("/Car").get<VehicleController>()->set_inputs(1, 0, 0);

    // The box reaches 2 m ahead of the car's origin; the zone spans z 29..31.
    std::uint64_t first_in = 0, first_out = 0;
    // Gives up after 20 s of game time, so a car that never moves fails the assertion below
    // instead of hanging the test.
    for (int i = 0; i < 60 * 20 && !first_out; ++i) {
        step();
        float z = obj("/Car").world_position().z;
        // The collider is 4 m long and centred on the origin, so entry is due at z = 27 and exit
        // just past z = 33. Both frames are worked out from the position alone, independently of
        // what the recorders heard.
        if (!first_in && z + 2 >= 29) first_in = scene().frame_count();
        if (first_in && z - 2 > 31) first_out = scene().frame_count();
    }
    ASSERT_NE(first_out, 0u) << "the car never got through";

    auto enters = car_rec.of("enter"), exits = car_rec.of("exit");
    ASSERT_EQ(enters.size(), 1u);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(enters[0].other, "Zone");
    // Frame counts read after a step match those noted during it. The one frame of slack covers
    // the overlap being judged before or after that step's movement.
    EXPECT_NEAR(static_cast<double>(enters[0].frame), static_cast<double>(first_in), 1.0);
    EXPECT_NEAR(static_cast<double>(exits[0].frame), static_cast<double>(first_out), 1.0);
    // A stay for every step in between.
    EXPECT_EQ(car_rec.of("stay").size(), exits[0].frame - enters[0].frame - 1);
    // Both sides of a pair are told in the same frame, each with the other's name.
    EXPECT_EQ(zone_rec.of("enter"), (std::vector<PhysicsEvent>{{"enter", "Car", enters[0].frame}}));
    EXPECT_EQ(zone_rec.of("exit"), (std::vector<PhysicsEvent>{{"exit", "Car", exits[0].frame}}));
}

TEST_F(PhysicsTest, AChildTriggerOfACarTellsTheChildTheCarAndTheBay) {
    // The sensor's box reaches from 2 to 3 m ahead of the car's origin, while the car's own box
    // ends at 2 m. With the bay starting at z = 19, the sensor arrives at z = 16 and the car's box
    // at z = 17.
    std::string sensor = R"(, "children": [{"name": "Sensor", "position": [0, 0.5, 2.5],
        "collider": {"size": [1, 1, 1], "trigger": true}, "behaviours": [{"type": "Recorder"}]}])";
    load(scene_of({ground(), car("Car", sensor), zone("Bay", 20)}));
    obj("/Car").get<VehicleController>()->set_inputs(1, 0, 0);
    run_for(8);

    auto sensor_in = recorder("/Car/Sensor").of("enter");
    ASSERT_EQ(sensor_in.size(), 1u);
    EXPECT_EQ(sensor_in[0].other, "Bay");
    // The sensor sits ahead of the car's box, so it arrives first, and the car hears it.
    auto car_in = recorder("/Car").of("enter");
    // The car hears two enters for one bay: the first passed up from its child's collider, the
    // second from its own box.
    ASSERT_EQ(car_in.size(), 2u);
    EXPECT_EQ(car_in[0], (PhysicsEvent{"enter", "Bay", sensor_in[0].frame}));
    EXPECT_GT(car_in[1].frame, sensor_in[0].frame);
    auto bay_in = recorder("/Bay").of("enter");
    ASSERT_EQ(bay_in.size(), 2u);
    // The bay is told the object that carries the collider, so the child's crossing names the
    // child and not the car.
    EXPECT_EQ(bay_in[0].other, "Sensor");
    EXPECT_EQ(bay_in[1].other, "Car");
    // Its own body is no trigger for the sensor.
    for (auto& e : recorder("/Car/Sensor").events)
        EXPECT_NE(e.other, "Car");
}

// The lid is 2 m wide and falls across two separate boxes, so one landing makes two pairs. A
// covers x -1.1..-0.1 and B covers 0.1..1.1, both with their top at y = 0.5. The pairs must be
// tracked one by one, yet both be told in the same frame.
TEST_F(PhysicsTest, TwoBoxesHitAtOnceGiveTwoContactEnters) {
    load(scene_of({
        R"({"name": "A", "position": [-0.6, 0, 0], "collider": {"size": [1, 1, 1]}, "behaviours": [{"type": "Recorder"}]})",
        R"({"name": "B", "position": [0.6, 0, 0], "collider": {"size": [1, 1, 1]}, "behaviours": [{"type": "Recorder"}]})",
        R"({"name": "Lid", "position": [0, 1.5, 0], "body": {"mass": 10}, "collider": {"size": [2, 0.5, 1]},
            "behaviours": [{"type": "Recorder"}]})",
    }));
    run_for(1.5);
    auto hits = recorder("/Lid").of("hit");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].other, "A");
    EXPECT_EQ(hits[1].other, "B");
    EXPECT_EQ(hits[0].frame, hits[1].frame);
    EXPECT_EQ(recorder("/A").of("hit"), (std::vector<PhysicsEvent>{{"hit", "Lid", hits[0].frame}}));
    EXPECT_THAT(recorder("/Lid").of("part"), IsEmpty());

    obj("/Lid").get<RigidBody>()->teleport({0, 5, 0}, {});
    // 0.3 s is 18 steps, just over the 15 a pair must be apart before it ends. The lid starts so
    // high that it is still falling clear of the boxes when the events are read.
    run_for(0.3);
    auto parts = recorder("/Lid").of("part");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].other, "A");
}

TEST_F(PhysicsTest, AContactEndsOnlyOnceThePairHasBeenApartForAQuarterOfASecond) {
    load(scene_of({
        R"({"name": "Block", "position": [0, 0, 0], "collider": {"size": [1, 1, 1]}})",
        R"({"name": "Lid", "position": [0, 1.5, 0], "body": {"mass": 10}, "collider": {"size": [1, 0.5, 1]},
            "behaviours": [{"type": "Recorder"}]})",
    }));
    run_for(1.5);
    ASSERT_EQ(recorder("/Lid").of("hit").size(), 1u);
    const Vec3 resting = obj("/Lid").world_position();
    // The block's top at 0.5 plus half the lid's height, 0.25. The cases below put the lid back at
    // this measured spot, so the return is a touch and not a new fall.
    ASSERT_NEAR(resting.y, 0.75, 0.01);

    // Lifted off for some steps of 1/60 s and put back where it rested.
    struct Case {
        int steps_apart;
        bool parted; // a part when it had been apart 15 steps, and a new hit on its return
    };
    // 14 and 15 straddle the limit: 15 steps of 1/60 s are the quarter second. The case of 40
    // shows that the part comes at the limit and not when the lid returns.
    for (Case c :
         {Case{1, false}, Case{3, false}, Case{14, false}, Case{15, true}, Case{40, true}}) {
        SCOPED_TRACE(c.steps_apart);
        auto& lid = recorder("/Lid");
        lid.events.clear();
        const std::uint64_t lifted = scene().frame_count();
        // Five metres up leaves the lid clear of the block even after falling for the longest
        // case, 40 steps.
        obj("/Lid").get<RigidBody>()->teleport(resting + Vec3{0, 5, 0}, {});
        step(c.steps_apart);
        obj("/Lid").get<RigidBody>()->teleport(resting, {});
        step(2);
        if (c.parted) {
            // With 15 steps apart, the part is noted at lifted + 15 and the new hit at lifted +
            // 16, the first step after the return. With 40 the part stays at + 15 and the hit
            // moves to + 41.
            EXPECT_EQ(lid.of("part"), (std::vector<PhysicsEvent>{{"part", "Block", lifted + 15}}));
            EXPECT_EQ(lid.of("hit"),
                      (std::vector<PhysicsEvent>{{"hit", "Block", lifted + c.steps_apart + 1}}));
        } else {
            EXPECT_THAT(lid.events, IsEmpty());
        }
        // Another 30 steps, twice the limit, would bring out a late part if the time spent apart
        // were still being counted after the lid came back.
        run_for(0.5);
        EXPECT_THAT(lid.of("part").size(), c.parted ? 1u : 0u) << "it rests on the block again";
    }
}

// A box standing in a zone; the zone's own behaviour hears it.
class ZoneTest : public PhysicsTest {
protected:
    // Leaves the box standing wholly inside the zone with one enter already heard, so the tests
    // count from one and expect a second enter when the pair starts afresh.
    void SetUp() override {
        load(scene_of({ground(0), zone("Zone", 0),
                       R"({"name": "Box", "position": [0, 0, 0], "body": {"mass": 5},
                           "collider": {"size": [1, 1, 1], "center": [0, 0.5, 0]}, "behaviours": [{"type": "Recorder"}]})"}));
        step();
        ASSERT_EQ(recorder("/Zone").of("enter").size(), 1u);
    }
};

TEST_F(ZoneTest, SwitchingTheZoneOffEndsThePairWithoutAnExitAndOnAgainEntersAgain) {
    auto* c = obj("/Zone").get<Collider>();
    c->set_enabled(false);
    step(10);
    EXPECT_THAT(recorder("/Zone").of("exit"), IsEmpty());
    EXPECT_THAT(recorder("/Box").of("exit"), IsEmpty());
    // Taken while the zone is off. The step that switches it on again must add an enter but no
    // stay, so this number may not change.
    std::size_t stays = recorder("/Zone").of("stay").size();
    c->set_enabled(true);
    step();
    EXPECT_EQ(recorder("/Zone").of("enter").size(), 2u);
    EXPECT_EQ(recorder("/Zone").of("stay").size(), stays);
}

TEST_F(ZoneTest, HidingOrDestroyingWhatIsInsideGivesNoExit) {
    obj("/Box").hide();
    step(3);
    EXPECT_THAT(recorder("/Zone").of("exit"), IsEmpty());
    obj("/Box").show();
    step();
    // One enter from the set-up and one from being shown again: hiding forgot the pair, so its
    // return counts as new.
    EXPECT_EQ(recorder("/Zone").of("enter").size(), 2u);
    // From here on just the zone's recorder is read, since the box and its behaviour are gone.
    scene().destroy(obj("/Box"));
    step(3);
    EXPECT_THAT(recorder("/Zone").of("exit"), IsEmpty());
    EXPECT_EQ(recorder("/Zone").of("enter").size(), 2u);
}

TEST_F(PhysicsTest, CrossingIntoATouchingZoneInOneStepLeavesTheFirstBeforeEnteringTheNext) {
    // Zones spanning z -1..1 and 1..3; "Near" is made after "Far", so collider order alone
    // would tell one of the two crossings in the wrong order.
    load(scene_of({ground(0), zone("Far", 2), zone("Near", 0),
                   R"({"name": "Box", "body": {"mass": 5},
                       "collider": {"size": [1, 1, 1], "center": [0, 0.5, 0]},
                       "behaviours": [{"type": "Recorder"}]})"}));
    step();
    auto& box = recorder("/Box");
    // Drops the stays, which would otherwise sit between the crossings and hide their order.
    auto crossings = [&] {
        std::vector<PhysicsEvent> out;
        for (auto& e : box.events)
            if (e.kind == "enter" || e.kind == "exit") out.push_back(e);
        return out;
    };
    ASSERT_THAT(crossings(), ElementsAre(PhysicsEvent{"enter", "Near", 1}));

    struct Crossing {
        float z;
        const char *from, *to;
    };
    // Taking Far first, as it was made first, would tell Near to Far as enter Far, then exit Near.
    // The way back would come out right by luck, so both directions are tried. At z = 2 the box
    // covers 1.5..2.5, clear of Near.
    for (Crossing c : {Crossing{2, "Near", "Far"}, Crossing{0, "Far", "Near"}}) {
        box.events.clear();
        obj("/Box").get<RigidBody>()->teleport({0, 0, c.z}, {});
        step();
        std::uint64_t f = scene().frame_count();
        EXPECT_THAT(crossings(),
                    ElementsAre(PhysicsEvent{"exit", c.from, f}, PhysicsEvent{"enter", c.to, f}))
            << c.from << " -> " << c.to;
    }
}

TEST_F(PhysicsTest, AHandlerThatHidesAndDestroysMidDispatchIsSafeAndSilencesWhatItHid) {
    load(scene_of(
        {ground(0), zone("Zone", 0),
         R"({"name": "One", "body": {"mass": 5}, "collider": {"size": [1, 1, 1], "center": [0, 0.5, 0]},
                       "behaviours": [{"type": "Recorder"}]})",
         R"({"name": "Two", "position": [1.5, 0, 0], "body": {"mass": 5},
                       "collider": {"size": [1, 1, 1], "center": [0, 0.5, 0]}, "behaviours": [{"type": "Recorder"}]})"}));
    // Both boxes stand in the zone from the first step, so Two's enter is due in the same round of
    // events. Hiding Two from inside One's enter must drop that event for Two and for the zone
    // alike.
    recorder("/Zone").on_enter = [](Recorder& r, Object& other) {
        if (other.name() != "One") return;
        r.scene().find("/Two")->hide();
        r.scene().destroy(other);
    };
    Recorder& one = recorder("/One");
    Recorder& two = recorder("/Two");
    step();
    EXPECT_THAT(recorder("/Zone").events, ElementsAre(PhysicsEvent{"enter", "One", 1}));
    // One heard its own enter after the zone (it goes at the end of the frame); Two heard nothing.
    EXPECT_THAT(one.of("enter"), ElementsAre(PhysicsEvent{"enter", "Zone", 1}));
    EXPECT_THAT(two.of("enter"), IsEmpty());
    step(5);
    // Neither the destroyed box nor the hidden one may leave an exit behind in later steps.
    EXPECT_THAT(recorder("/Zone").of("exit"), IsEmpty());
}

TEST_F(PhysicsTest, OnlyShownEnabledBehavioursHearEvents) {
    load(scene_of(
        {ground(0), zone("Zone", 0),
         R"({"name": "Box", "body": {"mass": 5}, "collider": {"size": [1, 1, 1], "center": [0, 0.5, 0]},
                       "behaviours": [{"type": "Recorder", "enabled": false}]})"}));
    step(3);
    EXPECT_THAT(recorder("/Box").events, IsEmpty());
    // The zone still hears the box, which shows that the pair exists and that the box's silence
    // comes from its disabled behaviour.
    EXPECT_FALSE(recorder("/Zone").events.empty());
}

TEST_F(PhysicsTest, ZonesIgnoreLevelGeometryAndEachOtherButSeeBodiesAndCharacters) {
    // The two zones overlap from z = -0.5 to 1, and the wall, having no body, counts as level
    // geometry. All of them share the same space, so the walker is told apart by what it is and
    // not by where it stands.
    load(scene_of(
        {ground(), zone("Zone", 0), zone("Other", 0.5),
         R"({"name": "Wall", "position": [0, 1, 0], "collider": {"size": [1, 2, 1]}})",
         R"({"name": "Walker", "position": [0, 0, 0], "character": {}, "behaviours": [{"type": "Recorder"}]})"}));
    step(2);
    auto in = recorder("/Zone").of("enter");
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].other, "Walker");
    // One enter from each of the two overlapping zones.
    EXPECT_EQ(recorder("/Walker").of("enter").size(), 2u);
}

TEST_F(PhysicsTest, AZoneMovedByCodeFollowsWhenSynced) {
    load(scene_of(
        {ground(0), zone("Zone", 50),
         R"({"name": "Box", "body": {"mass": 5}, "collider": {"size": [1, 1, 1], "center": [0, 0.5, 0]},
                       "behaviours": [{"type": "Recorder"}]})"}));
    step(2);
    EXPECT_THAT(recorder("/Box").of("enter"), IsEmpty());
    obj("/Zone").local().position = {0, 2, 0};
    // Writing the local position changes the object's transform; the sync brings the collider to
    // it before the next step looks for overlaps.
    obj("/Zone").get<Collider>()->sync();
    step();
    EXPECT_EQ(recorder("/Box").of("enter").size(), 1u);
    // Cast 4 m past the zone's edge, this ray meets the ground's top at y = 0.
    auto hit = world().raycast({0, 10, 5}, {0, -1, 0}, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Ground");
    EXPECT_NEAR(hit->point.y, 0, 1e-3);
    // The last argument lets the ray hit triggers. The zone's top at y = 4 comes before the box
    // and the ground below it.
    auto zone_hit = world().raycast({0, 10, 0}, {0, -1, 0}, 20, true);
    ASSERT_TRUE(zone_hit);
    EXPECT_EQ(zone_hit->object->name(), "Zone");
}

} // namespace
} // namespace kerbside::testing
