// People on foot on a small street, driven step by step: they wait at a zebra while a car is close
// and cross once it is clear, cross at the lights only on their own phase, traffic stops for
// someone on a crossing, and the same seed puts the same people in the same places.
#include "traffic/sim.hpp"
#include "traffic/walkers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kerbside::traffic {
namespace {

constexpr double kStep = 1.0 / 60;

// A pavement up to the kerb at (6, 0), a crossing over the street to (-6, 0) and the pavement on
// from there: walkways 0, 1, 2. The street runs north along x = 2 and x = -2.
std::vector<WalkwayLayout> one_crossing(CrossingKind kind) {
    WalkwayLayout a, c, b;
    a.points = {{6, 0, -20}, {6, 0, 0}};
    c.points = {{6, 0, 0}, {-6, 0, 0}};
    c.crossing = kind;
    c.light = kind == CrossingKind::Light ? 0 : -1;
    b.points = {{-6, 0, 0}, {-6, 0, 20}};
    return {a, c, b};
}

Mover car_at(float z, float speed) {
    Mover m;
    m.position = {2, 0, z};
    m.velocity = {0, 0, speed};
    return m;
}

// Walker 0 just short of the kerb, walking to it.
Walkers at_the_kerb(CrossingKind kind, Random& random) {
    Walkers w(one_crossing(kind), 1, random);
    w.place(0, 0, 19.9f, 1);
    return w;
}

template <class LightOf>
void walk(Walkers& w, double seconds, const std::vector<Mover>& movers, LightOf light) {
    for (int i = 0; i < static_cast<int>(seconds / kStep); ++i)
        w.step(kStep, movers, light);
}

auto always(Light l) {
    return [l](int) { return l; };
}

TEST(Walkers, AtAZebraTheyWaitWhileACarIsCloseAndCrossWhenItIsClear) {
    struct Case {
        const char* what;
        std::vector<Mover> movers;
        bool waits;
    };
    const Case cases[] = {
        {"an empty street", {}, false},
        {"a car 20 m off at 36 km/h", {car_at(-20, 10)}, true},
        {"a car 8 m off, rolling at 2 m/s", {car_at(-10, 2)}, true},
        {"a car standing 6 m off, waiting", {car_at(-6, 0)}, false},
        {"a car standing on the stripes", {car_at(0.5f, 0)}, true},
        {"a car that has passed, driving away", {car_at(6, 10)}, false},
        {"a car on the other side coming south", {car_at(-20, 10), car_at(25, -10)}, true},
        {"a car far down the street", {car_at(-150, 14)}, false},
    };
    for (auto& c : cases) {
        Random random(3);
        Walkers w = at_the_kerb(CrossingKind::Zebra, random);
        walk(w, 1.0, c.movers, always(Light::Green));
        const Walker& p = w.walkers()[0];
        if (c.waits) {
            EXPECT_EQ(p.wait_for, 1) << c.what;
            EXPECT_TRUE(w.awaited(1)) << c.what;
            EXPECT_FALSE(w.busy(1)) << c.what;
            EXPECT_NEAR(p.position.x, 6, 1e-3f) << c.what;
            // The street clears: they go.
            walk(w, 1.0, {}, always(Light::Green));
            EXPECT_EQ(w.walkers()[0].way, 1) << c.what;
            EXPECT_TRUE(w.busy(1)) << c.what;
        } else {
            EXPECT_EQ(p.way, 1) << c.what;
            EXPECT_TRUE(w.busy(1)) << c.what;
            EXPECT_LT(p.position.x, 6) << c.what;
        }
    }
}

TEST(Walkers, AtTheLightsTheyCrossOnlyOnTheirOwnPhase) {
    Random random(5);
    Walkers w = at_the_kerb(CrossingKind::Light, random);
    // The cars have green, then amber: nobody steps out, however empty the street.
    walk(w, 3.0, {}, always(Light::Green));
    EXPECT_EQ(w.walkers()[0].wait_for, 1);
    walk(w, 2.0, {}, always(Light::Amber));
    EXPECT_EQ(w.walkers()[0].wait_for, 1);
    // Red for the cars: they cross, and reach the far side in about 12 m at their pace.
    walk(w, 0.2, {}, always(Light::Red));
    EXPECT_EQ(w.walkers()[0].way, 1);
    walk(w, 12.0, {}, always(Light::Red));
    EXPECT_EQ(w.walkers()[0].way, 2);
    EXPECT_FALSE(w.busy(1));

    // A red long under way is not started on: the green could come while they are out there.
    Random random2(5);
    Walkers late = at_the_kerb(CrossingKind::Light, random2);
    walk(late, 1.0, {}, always(Light::Green));
    walk(late, 5.0, {}, always(Light::Red));
    EXPECT_EQ(late.walkers()[0].way, 1); // stepped out at once...
    Random random3(5);
    Walkers stale = at_the_kerb(CrossingKind::Light, random3);
    walk(stale, 1.0, {}, always(Light::Red)); // ...but a red not seen to begin is not trusted
    EXPECT_EQ(stale.walkers()[0].wait_for, 1);
    // Someone who reaches the kerb late in the red waits for the next one.
    Random random4(5);
    Walkers slow(one_crossing(CrossingKind::Light), 1, random4);
    slow.place(0, 0, 8, 1); // 12 m from the kerb: 8 s or more at their pace
    walk(slow, 0.5, {}, always(Light::Green));
    walk(slow, 9.5, {}, always(Light::Red));
    EXPECT_EQ(slow.walkers()[0].wait_for, 1);
    walk(slow, 8.0, {}, always(Light::Green));
    EXPECT_EQ(slow.walkers()[0].wait_for, 1);
    walk(slow, 0.5, {}, always(Light::Red));
    EXPECT_EQ(slow.walkers()[0].way, 1);
}

TEST(Walkers, TrafficStopsForSomeoneOnACrossingAndGoesOnOnceTheyAreOver) {
    LaneLayout lane;
    lane.points = {{2, 0, -200}, {2, 0, 200}};
    Network net({lane});
    Random random(7);
    Sim sim(net, {{2, 0, -150}}, 1, random);
    Walkers w(one_crossing(CrossingKind::Zebra), 1, random);
    sim.set_walkers(&w);
    ASSERT_EQ(sim.crossings_on(0).size(), 1u);
    EXPECT_NEAR(sim.crossings_on(0)[0].s, 200, 1e-3f);
    // Someone already on the stripes, a car coming at 8 m/s from 40 m.
    w.place(0, 1, 0.5f, 1);
    sim.place(0, 0, 160, 8);
    auto green = always(Light::Green);
    float closest = 1e9f;
    bool passed = false;
    for (int i = 0; i < 60 * 30; ++i) {
        std::vector<Mover> movers;
        for (auto& c : sim.cars())
            movers.push_back({c.position, c.forward * c.v, c.forward});
        w.step(kStep, movers, green);
        Player nobody;
        sim.step(kStep, nobody, green);
        const Car& c = sim.cars()[0];
        if (w.busy(1)) closest = std::min(closest, 200 - 1.3f - c.s);
        if (!w.busy(1) && c.s > 205) passed = true;
    }
    EXPECT_GT(closest, 0.5f) << "the car's front reached the stripes while someone was on them";
    EXPECT_LT(closest, 5.0f) << "the car stopped far short";
    EXPECT_TRUE(passed) << "the car never went on";
    EXPECT_EQ(w.walkers()[0].way, 2);
}

TEST(Walkers, TheSameSeedPutsTheSamePeopleInTheSamePlaces) {
    // A block walked round: four pavements meeting at four zebras.
    std::vector<WalkwayLayout> ways;
    const Vec3 corners[4] = {{0, 0, 0}, {40, 0, 0}, {40, 0, 40}, {0, 0, 40}};
    for (int i = 0; i < 4; ++i) {
        WalkwayLayout p, z;
        Vec3 a = corners[i], b = corners[(i + 1) % 4];
        Vec3 d = normalized(b - a);
        p.points = {a + d * 6.0f, b - d * 6.0f};
        z.points = {b - d * 6.0f, b + normalized(corners[(i + 2) % 4] - b) * 6.0f};
        z.crossing = CrossingKind::Zebra;
        ways.push_back(p);
        ways.push_back(z);
    }
    auto run = [&](std::uint64_t seed) {
        Random random(seed);
        Walkers w(ways, 12, random);
        std::vector<Mover> movers = {car_at(-20, 10)};
        walk(w, 120.0, movers, always(Light::Green));
        std::vector<float> out;
        for (auto& p : w.walkers()) {
            out.push_back(p.position.x);
            out.push_back(p.position.z);
            out.push_back(static_cast<float>(p.figure));
        }
        return out;
    };
    EXPECT_EQ(run(11), run(11));
    EXPECT_NE(run(11), run(12));
}

} // namespace
} // namespace kerbside::traffic
