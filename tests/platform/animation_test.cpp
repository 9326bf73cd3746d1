// Keyframed animation: switches pick clips, shows restart them; lines and the active camera.
#include "physics/physics_fixture.hpp"
#include "platform/runtime/line.hpp"
#include "platform/ui/ui.hpp"

#include <gmock/gmock.h>

namespace kerbside::testing {
namespace {

using ::testing::HasSubstr;

class AnimationTest : public PhysicsTest {
protected:
    // The component is dereferenced unchecked, so the path must name an object that has an
    // animation.
    Animation& anim(const std::string& path) { return *obj(path).get<Animation>(); }
    // Valid only for a turn about z, the one axis the arm's keys use. At 80 degrees z is sin 40
    // and w is cos 40, so twice the arctangent gives 80 back; the factor turns radians into
    // degrees.
    float angle(const std::string& path) {
        Quat q = obj(path).local().rotation;
        return 2 * std::atan2(q.z, q.w) * 57.29578f;
    }
};

// One scene serves most tests here, each looking at one object: a barrier whose switches pick the
// clip, a van that is switched off, a banner that plays on its own and a blinker that loops.
// Changing a key time or value changes the numbers expected below.
const char* kBarrier = R"({"objects": [
  {"name": "Barrier", "animation": {
     "clips": {"opening": {"tracks": [{"target": "Arm", "property": "rotation", "keys": [[0, [0, 0, 0]], [1, [0, 0, 80]]]}]},
               "closing": {"tracks": [{"target": "Arm", "property": "rotation", "keys": [[0, [0, 0, 80]], [1, [0, 0, 0]]]}]}},
     "states": [{"when": {"open": true}, "clip": "opening"}, {"when": {"close": true}, "clip": "closing"}]},
   "children": [{"name": "Arm", "collider": {"size": [4, 0.2, 0.2], "center": [2, 0, 0]}}]},
  {"name": "Van", "animation": {"enabled": false, "tracks": [
     {"property": "position", "keys": [[0, [0, 0, 0]], [2, [0, 0, 20]]]}]}},
  {"name": "Banner", "ui": {"rect": [0, 0, 200, 50]}, "panel": {"color": "#ffffff"}, "animation": {"tracks": [
     {"property": "alpha", "keys": [[0, 0], [0.5, 1]]}, {"property": "offset", "keys": [[0, [0, -100]], [0.5, [0, 0]]]}]}},
  {"name": "Blinker", "animation": {"loop": true, "tracks": [{"property": "scale", "keys": [[0, 1], [1, 2]]}]}}
]})";

TEST_F(AnimationTest, TheBarrierOpensAndClosesOnItsTwoSwitches) {
    load(kBarrier);
    // Neither state matches while both switches are unset, so no clip starts and the arm keeps its
    // rest pose.
    step();
    EXPECT_FALSE(anim("/Barrier").playing());
    EXPECT_EQ(angle("/Barrier/Arm"), 0);
    anim("/Barrier").set_bool("open", true);
    // Half of a one-second turn to 80 degrees is 40. The tolerance of 2 leaves room for one frame,
    // which is 80 / 60 or about 1.3 degrees.
    run_for(0.5);
    EXPECT_NEAR(angle("/Barrier/Arm"), 40, 2);
    // Past its last key the clip holds that pose and stops playing, rather than springing back or
    // looping.
    run_for(1);
    EXPECT_NEAR(angle("/Barrier/Arm"), 80, 1e-3);
    EXPECT_FALSE(anim("/Barrier").playing());
    // "close" while "open" is still on: the switch just changed wins.
    anim("/Barrier").set_bool("close", true);
    // Read without a step in between: the clip is chosen inside set_bool, not on the next frame.
    EXPECT_EQ(anim("/Barrier").clip_name(), "closing");
    run_for(1.1);
    EXPECT_NEAR(angle("/Barrier/Arm"), 0, 1e-3);
    // Choosing "closing" does not clear the other switch, and a switch nobody has set reads as
    // false.
    EXPECT_TRUE(anim("/Barrier").get_bool("open"));
    EXPECT_FALSE(anim("/Barrier").get_bool("nothing"));
}

TEST_F(AnimationTest, TheArmsColliderFollowsTheAnimation) {
    load(kBarrier);
    step();
    // The closed arm's collider covers x 0 to 4 at about y 0, so a ray straight down at x 3 meets
    // it.
    auto down = world().raycast({3, 5, 0}, {0, -1, 0}, 10);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->object->name(), "Arm");
    anim("/Barrier").set_bool("open", true);
    // Raised to 80 degrees, the four-unit arm reaches only about x 0.8, well clear of the ray. A
    // collider left at its old pose would still be hit.
    run_for(1.2);
    auto up = world().raycast({3, 5, 0}, {0, -1, 0}, 10);
    EXPECT_FALSE(up) << "still hit " << up->object->name();
}

TEST_F(AnimationTest, TheVanDrivesItsPathWhenSwitchedOnAndStopsAtTheEnd) {
    load(kBarrier);
    // The van's animation is disabled in the scene, so a second passes without moving it.
    run_for(1);
    EXPECT_EQ(obj("/Van").world_position().z, 0);
    anim("/Van").set_enabled(true);
    // One second is half of the two-second path, so the van is halfway to z 20.
    run_for(1);
    EXPECT_NEAR(obj("/Van").world_position().z, 10, 0.2);
    EXPECT_NEAR(anim("/Van").clip_time(), 1, 0.02);
    // Switching on again while it runs does not restart it.
    anim("/Van").set_enabled(true);
    // The clip is now 2.5 seconds in, past its end at 2, so the van stands at exactly 20. A
    // restart by the second call would have left it at 1.5 seconds, near z 15.
    run_for(1.5);
    EXPECT_EQ(obj("/Van").world_position().z, 20);
    EXPECT_FALSE(anim("/Van").playing());
    // Only a real change from off to on rewinds. The first key's pose is applied at once, before
    // any step.
    anim("/Van").set_enabled(false);
    anim("/Van").set_enabled(true);
    EXPECT_EQ(obj("/Van").world_position().z, 0);
}

TEST_F(AnimationTest, TheBannerPlaysItsEntranceOnceAndAgainEachTimeItIsShown) {
    load(kBarrier);
    auto* panel = obj("/Banner").get<Panel>();
    auto* rect = obj("/Banner").get<UiRect>();
    // No step has run yet: loading already puts the banner in its first pose, so it is not seen
    // for a frame at its resting place.
    EXPECT_EQ(panel->color.a, 0);
    EXPECT_EQ(rect->rect.y, -100);
    run_for(1);
    EXPECT_EQ(panel->color.a, 1);
    EXPECT_EQ(rect->rect.y, 0);
    EXPECT_FALSE(anim("/Banner").playing());
    obj("/Banner").hide();
    step();
    // Showing the object rewinds its clip and applies the first keys immediately, so the fully
    // visible end pose from the last showing does not flash up.
    obj("/Banner").show();
    EXPECT_TRUE(anim("/Banner").playing());
    EXPECT_EQ(anim("/Banner").clip_time(), 0);
    EXPECT_EQ(panel->color.a, 0);
    // Fifteen steps are a quarter of a second, half of the 0.5 second fade.
    step(15);
    EXPECT_NEAR(panel->color.a, 0.5, 0.02);
}

TEST_F(AnimationTest, LoopsWrapAndScaledTimeSlowsThem) {
    load(kBarrier);
    // At 1.5 seconds the one-second loop is halfway through its second round, so the scale is 1.5.
    // Without wrapping it would be held at 2.
    run_for(1.5);
    EXPECT_NEAR(obj("/Blinker").local().scale.x, 1.5, 0.02);
    EXPECT_TRUE(anim("/Blinker").playing());
    engine.set_time_scale(0.5);
    // The clip is near 0.5 here, and half a second at half speed adds 0.25. The sum stays below
    // the wrap at 1, which is what lets the two times be compared directly.
    float t = anim("/Blinker").clip_time();
    run_for(0.5);
    EXPECT_NEAR(anim("/Blinker").clip_time(), t + 0.25, 0.02);
}

TEST_F(AnimationTest, TheRigIsCopiedFromOneModelToAnother) {
    load(
        R"({"objects": [{"name": "Male", "animation": {"rig": "male"}}, {"name": "Player", "animation": {"rig": "female"}}]})");
    anim("/Player").set_rig(anim("/Male").rig());
    EXPECT_EQ(anim("/Player").rig(), "male");
}

TEST_F(AnimationTest, BrokenClipsNameTheObjectClipTrackAndWhatWasExpected) {
    struct Case {
        std::string animation, message;
    };
    // Each message is only a fragment of the full text; the object and field are checked
    // separately for every case.
    const Case cases[] = {
        {R"({"tracks": [{"property": "spin", "keys": [[0, 1]]}]})", "unknown property \"spin\""},
        {R"({"tracks": [{"property": "position", "keys": [[0, [1, 2]]]}]})",
         "key 0: expected [x, y, z]"},
        {R"({"tracks": [{"property": "position", "keys": [[1, [0, 0, 0]], [0, [0, 0, 0]]]}]})",
         "in time order"},
        {R"({"tracks": [{"property": "position"}]})", "needs \"keys\""},
        {R"({"tracks": [{"target": "Nope", "property": "scale", "keys": [[0, 1]]}]})",
         "target \"Nope\" names no object"},
        {R"({"tracks": [{"property": "alpha", "keys": [[0, 1]]}]})",
         "needs a panel, image or label"},
        {R"({"clips": {"a": {"tracks": []}}, "states": [{"when": {"x": true}, "clip": "b"}]})",
         "no clip named \"b\" (clips: a)"},
        {R"({"states": [{"when": {"x": 1}, "clip": "a"}]})", "\"x\" must be true or false"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.animation);
        // Bad data has to be refused by load itself, before any step. Coming back normally is a
        // failure, and an exception of another type is not caught here, so it fails the test too.
        try {
            load(R"({"objects": [{"name": "X", "animation": )" + c.animation + "}]}");
            ADD_FAILURE() << "loaded";
        } catch (const LoadError& e) {
            EXPECT_THAT(e.what(), HasSubstr("object /X, field animation"));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

TEST_F(AnimationTest, LinesGuardTheirPointsAndTheHighestShownCameraIsActive) {
    load(R"({"objects": [
      {"name": "Route", "line": {"points": [[0, 0, 0], [0, 0, 5]], "width": 0.5, "color": "#ff0000"}},
      {"name": "Low", "camera": {"depth": 0}}, {"name": "High", "camera": {"depth": 2}},
      {"name": "Tie", "camera": {"depth": 2}}, {"name": "Hidden", "active": false, "camera": {"depth": 9}}]})");
    Line& line = *obj("/Route").get<Line>();
    EXPECT_EQ(line.point_count(), 2u);
    EXPECT_EQ(line.point(1), (Vec3{0, 0, 5}));
    // Reading past the end gives a zero vector instead of failing.
    EXPECT_EQ(line.point(7), (Vec3{}));
    // This write is out of range too and must leave no trace: growing to four points afterwards
    // still fills the new places with copies of the last real point.
    line.set_point(7, {1, 1, 1});
    line.set_point_count(4);
    EXPECT_EQ(line.point(3), (Vec3{0, 0, 5}));
    // Counts are clamped at both ends, negative ones to zero and huge ones to max_points. The long
    // long literal matters, since 1 << 40 does not fit in an int.
    line.set_point_count(-3);
    EXPECT_EQ(line.point_count(), 0u);
    line.set_point_count(1LL << 40);
    EXPECT_EQ(line.point_count(), Line::max_points);
    EXPECT_EQ(line.width, 0.5f);
    // "Hidden" has the greatest depth but is inactive, so it does not count. "High" and "Tie"
    // share depth 2, and the one listed first wins until it is hidden.
    EXPECT_EQ(&active_camera(scene())->object(), &obj("/High"));
    obj("/High").hide();
    EXPECT_EQ(&active_camera(scene())->object(), &obj("/Tie"));
}

} // namespace
} // namespace kerbside::testing
