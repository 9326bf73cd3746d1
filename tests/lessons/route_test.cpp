// Route guides: markers collected by the player's car, the guide line from the chosen car, and
// the registration points reached through their instance.
#include "lessons/checkpoints.hpp"
#include "lessons/line_controller.hpp"
#include "lessons/next_checkpoint.hpp"
#include "lessons/next_line.hpp"
#include "platform/runtime/engine.hpp"
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"

namespace kerbside {
namespace {

// Loads one small scene text and drives its behaviours frame by frame, checking marker collection,
// the points of a guide line, and which object a static instance refers to. open() loads the scene
// and runs one step, so run-wide inputs such as CarNo have to be set before it. The tests then
// call a trigger handler directly, teleport the car's body or show an object, step again, and read
// the result from the scene, the Line and the audio events.
const char* kRoute = R"({"objects": [
  {"name": "Car", "tag": "Player", "position": [0, 0, 0],
   "body": {"kinematic": true, "gravity": false},
   "collider": {"size": [2, 1, 4]}, "children": [{"name": "Nose", "position": [0, 0, 2]}]},
  {"name": "Ghost", "tag": "Untagged"},
  {"name": "Sound", "audio": {"clip": "coin"}},
  {"name": "Marker", "position": [0, 0, 20], "collider": {"size": [4, 2, 2], "trigger": true},
   "behaviours": [{"type": "checkpoints", "fields": {"coinsound": "/Sound"}}]},
  {"name": "Spots", "children": [{"name": "S0", "position": [1, 0, 0]},
    {"name": "S1", "position": [2, 0, 0]}, {"name": "S2", "position": [3, 0, 0]},
    {"name": "S3", "position": [4, 0, 0]}, {"name": "S4", "position": [5, 0, 0]}]},
  {"name": "P1", "position": [0, 0, 50]}, {"name": "P2", "position": [30, 0, 50]},
  {"name": "Guide", "line": {"points": []}, "behaviours": [{"type": "LineController", "fields": {
    "Carline": ["/Car/Nose", "/Spots/S1", "/Spots/S2", "/Spots/S3", "/Spots/S4"],
    "_carTransforms": ["/P1", "/P1", "/P2"]}}]},
  {"name": "LineA"}, {"name": "LineB", "active": false},
  {"name": "Switch1", "behaviours": [{"type": "NextLine", "fields": {
    "Previusline": "/LineA", "Nxtline": "/LineB"}}]},
  {"name": "Switch2", "active": false, "behaviours": [{"type": "NextLine", "fields": {
    "Previusline": "/LineB", "Nxtline": "/LineA"}}]},
  {"name": "Next", "behaviours": [{"type": "NextCheckpoint", "fields": {
    "PreviusCheckpoint": "/P1", "NxtCheckpoint": "/P2"}}]}
]})";

class RouteTest : public testing::EngineFixture {
protected:
    void open() {
        load(kRoute, "GamePlay");
        step();
    }
};

TEST_F(RouteTest, AMarkerGoesWithASoundWhenThePlayerReachesItOnly) {
    run_wide::StoreValues::CarNo = 1;
    // A slowed clock carried in from before the scene; opening it has to bring the scale back to
    // 1.
    engine.set_time_scale(0.01);
    open();
    EXPECT_EQ(engine.time_scale(), 1);
    auto& marker = behaviour<checkpoints>("/Marker");
    // Ghost lacks the Player tag, so the marker must still exist after a whole step.
    marker.on_trigger_enter(obj("/Ghost"));
    step();
    ASSERT_NE(scene().find("/Marker"), nullptr);
    std::size_t sounds = audio.events().size();

    // Reached by two colliders of the car in one frame: one sound.
    std::size_t before = audio.events().size();
    marker.on_trigger_enter(obj("/Car"));
    // The size of the first burst is measured, not assumed to be 1, so the second entry can be
    // held to adding exactly nothing.
    std::size_t one = audio.events().size() - before;
    EXPECT_GT(one, 0u);
    marker.on_trigger_enter(obj("/Car"));
    EXPECT_EQ(audio.events().size() - before, one);
    // The direct calls have already used the first marker, so a new scene supplies an untouched
    // one.
    load(kRoute, "GamePlay");
    step();
    sounds = audio.events().size();

    // Driven through for real.
    obj("/Car").get<RigidBody>()->teleport({0, 0, 20}, Quat{});
    step(3);
    EXPECT_EQ(scene().find("/Marker"), nullptr);
    EXPECT_GT(audio.events().size(), sounds);
}

TEST_F(RouteTest, TheGuideLineStartsAtTheChosenCarAndFollowsIt) {
    run_wide::StoreValues::CarNo = 1;
    open();
    step();
    const Line& line = *obj("/Guide").get<Line>();
    // Three entries in _carTransforms give three points. CarNo 1 picks the first Carline entry,
    // the car's nose, whose z is 0 + 2.
    ASSERT_EQ(line.point_count(), 3u);
    EXPECT_NEAR(line.point(0).z, 2, 1e-4);
    EXPECT_NEAR(line.point(2).x, 30, 1e-4);
    obj("/Car").get<RigidBody>()->teleport({0, 0, 10}, Quat{});
    step(2);
    // The nose keeps its offset from the moved body: 10 + 2 = 12.
    EXPECT_NEAR(line.point(0).z, 12, 1e-4);

    // CarNo counts from 1, so 3 picks the third Carline entry, S2, at x = 3. With five entries, 0
    // and 9 fall outside and the first point stays at P1, x = 0.
    for (int car : {3, 0, 9}) {
        SCOPED_TRACE(car);
        run_wide::StoreValues::CarNo = car;
        open();
        step();
        // A car number outside the cars keeps the scene's own first point.
        EXPECT_NEAR(obj("/Guide").get<Line>()->point(0).x, car == 3 ? 3 : 0, 1e-4);
    }
}

TEST_F(RouteTest, TheRegistrationPointsStartedLastAreReachedThroughInstance) {
    open();
    ASSERT_TRUE(NextLine::instance);
    EXPECT_EQ(NextLine::instance->Nxtline, &obj("/LineB"));
    // Switch2 is inactive at load and so starts only now, which makes it the latest to start and
    // the new instance.
    obj("/Switch2").show();
    step();
    EXPECT_EQ(NextLine::instance->Nxtline, &obj("/LineA"));
    ASSERT_TRUE(NextCheckpoint::instance);
    EXPECT_EQ(NextCheckpoint::instance->NxtCheckpoint, &obj("/P2"));
    // An empty scene destroys both owners, and the instances must then test false instead of
    // keeping a reference to a gone object.
    load(R"({"objects": []})");
    EXPECT_FALSE(NextLine::instance);
    EXPECT_FALSE(NextCheckpoint::instance);
}

} // namespace
} // namespace kerbside
