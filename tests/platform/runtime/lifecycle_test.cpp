// The order of behaviour hooks, deferred destruction, scene changes and weak handles.
#include "support/engine_fixture.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kerbside {
namespace {

// Records which behaviour hooks run, and in what order, while the tests step frames and change the
// scene. Hooks appends to this list and keeps a weak pointer to the last instance that woke;
// LifecycleTest empties the list and loads a scene with one active and one inactive Hooks before
// each of its tests. Loading already wakes and enables behaviours, while start and update wait for
// a step, so a test clears the list or steps first according to what it wants to see. The last two
// tests make no use of the scene: they cover seeded random numbers and curves.
std::vector<std::string> g_events;
int g_value_seen_at_start = -1;
// Global, so it outlives a scene change; the fixture sets it back to 0.
int g_run_wide_value = 0;

class Hooks final : public Behaviour {
public:
    // Each wake overwrites this, so once kScene has loaded it points to B's instance, the last to
    // wake.
    static inline Weak<Hooks> instance;
    void wake() override {
        instance = self<Hooks>();
        g_events.push_back(object().name() + " wake");
    }
    void on_enable() override { g_events.push_back(object().name() + " enable"); }
    void start() override {
        g_events.push_back(object().name() + " start");
        g_value_seen_at_start = g_run_wide_value;
    }
    // Counted and not logged, so that stepping frames adds nothing to g_events.
    void update() override { ++updates; }
    void on_disable() override { g_events.push_back(object().name() + " disable"); }
    int updates = 0;

    // Requests a scene and sets a run-wide value after the request, as the level controllers do.
    void Leave() {
        request_scene("Second");
        g_run_wide_value = 7;
    }
    static void describe(Schema<Hooks>& s) { s.operation("Leave", &Hooks::Leave); }
};

class Idle final : public Behaviour {};

const char* kScene = R"({ "objects": [
  { "name": "A", "behaviours": [ { "type": "Hooks" } ] },
  { "name": "B", "active": false, "behaviours": [ { "type": "Hooks" } ] },
  { "name": "Idle", "behaviours": [ { "type": "Idle" } ] } ] })";

class LifecycleTest : public testing::EngineFixture {
protected:
    // Static, because it is called for the base class's argument before this class's own part is
    // built.
    static const Registry& registry() {
        return testing::game_registry_with<Hooks, Idle>({"Hooks", "Idle"});
    }
    LifecycleTest() : EngineFixture(registry()) {
        // Cleared before the load, since loading runs wake at once.
        g_events.clear();
        g_run_wide_value = 0;
        load(kScene);
    }
};

TEST_F(LifecycleTest, StartRunsOnceAndEnableEachTimeTheObjectIsShown) {
    step();
    // B is inactive but still wakes; its enable and start wait until it is shown. Both wakes come
    // before the first enable.
    EXPECT_EQ(g_events, (std::vector<std::string>{"A wake", "B wake", "A enable", "A start"}));
    g_events.clear();
    obj("/B").show();
    obj("/A").hide();
    obj("/A").show();
    step();
    obj("/B").hide();
    obj("/B").show();
    step();
    // Enable and disable run inside show and hide, so they are logged before the step that starts
    // B. A is not started again, and neither is B after its second show.
    EXPECT_EQ(g_events, (std::vector<std::string>{"B enable", "A disable", "A enable", "B start",
                                                  "B disable", "B enable"}));
}

TEST_F(LifecycleTest, UpdateRunsOnlyWhileShownAndEnabled) {
    auto& a = behaviour<Hooks>("/A");
    step(3);
    EXPECT_EQ(a.updates, 3);
    a.set_enabled(false);
    step(2);
    // Enabled again before hiding, so the second pair of steps tests hiding alone.
    a.set_enabled(true);
    obj("/A").hide();
    step(2);
    EXPECT_EQ(a.updates, 3);
}

TEST_F(LifecycleTest, HidingAParentHidesItsChildren) {
    load(
        R"({ "objects": [ { "name": "P", "children": [ { "name": "C", "behaviours": [ { "type": "Hooks" } ] } ] } ] })");
    g_events.clear();
    obj("/P").hide();
    EXPECT_FALSE(obj("/P/C").shown());
    // active is the object's own flag, while shown also depends on its parents.
    EXPECT_TRUE(obj("/P/C").active());
    EXPECT_EQ(g_events, std::vector<std::string>{"C disable"});
}

TEST_F(LifecycleTest, ADestroyedObjectCanBeReadUntilTheFrameEnds) {
    Object& b = obj("/A");
    Weak<Object> handle = b.handle();
    scene().destroy(b);
    EXPECT_EQ(scene().find("/A"), &b);
    EXPECT_EQ(b.name(), "A");
    EXPECT_TRUE(handle);
    // After this step `b` refers to a removed object, so only the handle and a search by path may
    // be used.
    step();
    EXPECT_EQ(scene().find("/A"), nullptr);
    EXPECT_FALSE(handle);
}

TEST_F(LifecycleTest, TheTreesRevisionMovesWithEveryChangeOfShapeAndOnlyThen) {
    step();
    std::uint64_t last = scene().revision();
    // Compares with the last reading and then moves it on, so each call covers just what happened
    // since the call before.
    auto changed = [&] {
        std::uint64_t now = scene().revision();
        bool moved = now != last;
        last = now;
        return moved;
    };
    // Steps that leave the tree's shape alone: frames, hiding, moving, renaming.
    step(2);
    obj("/A").hide();
    obj("/A").show();
    obj("/A").local().position = {1, 2, 3};
    obj("/Idle").set_name("Idle");
    EXPECT_FALSE(changed());
    Object& made = scene().create("Made");
    EXPECT_TRUE(changed()) << "an object made";
    made.add<UiRect>();
    EXPECT_TRUE(changed()) << "a component added";
    made.add<Hooks>();
    EXPECT_TRUE(changed()) << "a behaviour added";
    made.set_parent(&obj("/A"));
    EXPECT_TRUE(changed()) << "an object moved";
    scene().destroy(made);
    // destroy waits for the end of the frame, so the tree changes shape in this step.
    step();
    EXPECT_TRUE(changed()) << "an object removed";
    // A scene made afresh, even where the last one lived, has a revision of its own.
    std::uint64_t before = scene().revision();
    load(kScene);
    EXPECT_NE(scene().revision(), before);
}

TEST_F(LifecycleTest, ValueSetAfterASceneRequestIsSeenByTheNextScene) {
    engine.provide_scene(
        "Second", R"({ "objects": [ { "name": "Z", "behaviours": [ { "type": "Hooks" } ] } ] })");
    step();
    behaviour<Hooks>("/A").Leave();
    EXPECT_EQ(scene().name(), "test") << "the request waits for the end of the frame";
    step();
    EXPECT_EQ(scene().name(), "Second");
    // The switch came with the previous step, and Z starts in this one. A's start had stored 0, so
    // the 7 can come from Z alone.
    step();
    EXPECT_EQ(g_value_seen_at_start, 7);
}

TEST_F(LifecycleTest, InstanceOfAGoneSceneReadsEmptyAndCallsThroughItDoNothing) {
    ASSERT_TRUE(Hooks::instance);
    load(R"({ "objects": [] })", "empty");
    EXPECT_FALSE(Hooks::instance);
    EXPECT_EQ(Hooks::instance.get(), nullptr);
    // with returns false and skips the lambda when the object is gone; had Leave run, a scene
    // request would be pending below.
    EXPECT_FALSE(Hooks::instance.with([](Hooks& h) { h.Leave(); }));
    EXPECT_FALSE(engine.pending_scene());
}

TEST_F(LifecycleTest, RandomRangeReplaysFromTheSameSeed) {
    auto draw = [](std::uint64_t seed) {
        Random r(seed);
        std::vector<int> v;
        for (int i = 0; i < 50; ++i)
            v.push_back(r.range(3, 9));
        return v;
    };
    auto a = draw(42), b = draw(42), c = draw(43);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    for (int x : a) {
        EXPECT_GE(x, 3);
        // The upper bound is excluded: range(3, 9) gives 3 to 8.
        EXPECT_LT(x, 9);
    }
    Random r(1);
    EXPECT_EQ(r.range(5, 5), 5) << "an empty range gives its minimum";
}

TEST(CurveTest, InterpolatesBetweenKeysAndHoldsTheEnds) {
    Curve linear({{0, 0}, {1, 10}, {2, 0}}, Curve::Mode::Linear);
    EXPECT_FLOAT_EQ(linear.evaluate(-1), 0);
    EXPECT_FLOAT_EQ(linear.evaluate(0.5f), 5);
    EXPECT_FLOAT_EQ(linear.evaluate(1.5f), 5);
    EXPECT_FLOAT_EQ(linear.evaluate(9), 0);
    // No mode is given, so this checks the default, which eases: it meets the straight line at the
    // middle and lies below it near the start.
    Curve smooth({{0, 0}, {1, 1}});
    EXPECT_FLOAT_EQ(smooth.evaluate(0.5f), 0.5f);
    EXPECT_LT(smooth.evaluate(0.1f), 0.1f) << "smooth curves ease in";
}

} // namespace
} // namespace kerbside
