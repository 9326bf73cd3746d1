// Traffic on small road networks, driven step by step: the gap kept to the car ahead, the stop at
// a red light and at a stop sign, the junction left to one car at a time, the player's car never
// driven into, one bump per contact, and the same streets from the same seed.
#include "traffic/sim.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace kerbside::traffic {
namespace {

constexpr double kStep = 1.0 / 60;

LaneLayout straight(Vec3 from, Vec3 to, Rule rule = Rule::None, float stop = 0, int light = -1) {
    LaneLayout l;
    l.points = {from, to};
    l.rule = rule;
    l.stop = stop;
    l.light = light;
    return l;
}

// A road north (x = 2) of an approach, a ruled stretch through a junction with its stop line 3 m
// in, and an exit; lane 0, 1, 2.
std::vector<LaneLayout> one_junction(Rule rule) {
    return {straight({2, 0, -200}, {2, 0, -12}), straight({2, 0, -12}, {2, 0, 12}, rule, 3, 0),
            straight({2, 0, 12}, {2, 0, 300})};
}

template <class LightOf>
void run(Sim& sim, double seconds, const Player& player, LightOf light) {
    for (int i = 0; i < static_cast<int>(seconds / kStep); ++i)
        sim.step(kStep, player, light);
}

auto always(Light l) {
    return [l](int) { return l; };
}

// Metres from the start of the network's lane 0 to car i's front, across its lanes.
float travelled(const Sim& sim, int i) {
    const Car& c = sim.cars()[static_cast<std::size_t>(i)];
    float s = c.s;
    for (int l = 0; l < c.lane; ++l)
        s += sim.network().lane(l).length;
    return s;
}

TEST(TrafficSim, LanesJoinEndToStartAndCrossingJunctionLanesConflict) {
    std::vector<LaneLayout> lanes = one_junction(Rule::Yield);
    // A lane across the junction from the west, and one beside the first that never meets it.
    lanes.push_back(straight({-12, 0, -2}, {12, 0, -2}, Rule::Yield, 3));
    lanes.push_back(straight({-2, 0, 12}, {-2, 0, -12}, Rule::Yield, 3));
    Network net(lanes);
    EXPECT_THAT(net.lane(0).next, ::testing::ElementsAre(1));
    EXPECT_THAT(net.lane(1).next, ::testing::ElementsAre(2));
    EXPECT_TRUE(net.lane(2).next.empty());
    EXPECT_THAT(net.lane(1).conflicts, ::testing::ElementsAre(3));
    EXPECT_THAT(net.lane(3).conflicts, ::testing::ElementsAre(1, 4));
    // Opposite lanes 4 m apart pass each other.
    EXPECT_THAT(net.lane(4).conflicts, ::testing::ElementsAre(3));
}

TEST(TrafficSim, AFollowerKeepsItsGapToACarStoppedAhead) {
    // A red light holds the first car; the second comes up behind at each speed and stops short
    // of it, never closer than the stopped gap less half a metre.
    for (float v0 : {0.0f, 8.0f, 14.0f}) {
        Network net(one_junction(Rule::Light));
        Random random(3);
        Sim sim(net, {}, 2, random);
        sim.place(0, 0, 180, 0);
        sim.place(1, 0, 100, v0);
        float closest = 1e9f;
        for (int i = 0; i < 40 * 60; ++i) {
            sim.step(kStep, Player{}, always(Light::Red));
            closest = std::min(closest, travelled(sim, 0) - travelled(sim, 1) - 4.2f);
        }
        float gap = travelled(sim, 0) - travelled(sim, 1) - 4.2f;
        EXPECT_NEAR(sim.cars()[1].v, 0, 0.05) << v0;
        EXPECT_GT(closest, sim.params().min_gap - 0.5f) << v0;
        EXPECT_LT(gap, sim.params().min_gap + 1.0f) << v0;
    }
}

TEST(TrafficSim, LightsHoldTheCarAtTheLineOnRedAndAmberAndLetItGoOnGreen) {
    struct Case {
        Light light;
        bool passes;
    };
    for (Case c : {Case{Light::Red, false}, Case{Light::Amber, false}, Case{Light::Green, true}}) {
        Network net(one_junction(Rule::Light));
        Random random(1);
        Sim sim(net, {}, 1, random);
        sim.place(0, 0, 120, 8);
        run(sim, 40, Player{}, always(c.light));
        const Car& car = sim.cars()[0];
        if (c.passes) {
            EXPECT_EQ(car.lane, 2);
        } else {
            // Standing with its front just short of the stop line, 3 m into the junction lane.
            EXPECT_EQ(car.lane, 1);
            EXPECT_NEAR(car.s, 3, 0.6);
            EXPECT_NEAR(car.v, 0, 0.05);
            EXPECT_TRUE(car.braking);
        }
    }
    // A red that turns green lets the waiting car go.
    Network net(one_junction(Rule::Light));
    Random random(1);
    Sim sim(net, {}, 1, random);
    sim.place(0, 0, 150, 0);
    run(sim, 30, Player{}, always(Light::Red));
    ASSERT_EQ(sim.cars()[0].lane, 1);
    run(sim, 30, Player{}, always(Light::Green));
    EXPECT_EQ(sim.cars()[0].lane, 2);
}

TEST(TrafficSim, AtAStopSignTheCarStandsStillBeforeItGoes) {
    Network net(one_junction(Rule::Stop));
    Random random(1);
    Sim sim(net, {}, 1, random);
    sim.place(0, 0, 150, 9);
    double stood = 0, passed_at = -1;
    for (int i = 0; i < 60 * 60; ++i) {
        sim.step(kStep, Player{}, always(Light::Green));
        const Car& c = sim.cars()[0];
        if (c.lane == 1 && c.s < 3 && c.v < 0.05f) stood += kStep;
        if (passed_at < 0 && c.lane == 1 && c.s > 3.5f) passed_at = i * kStep;
    }
    EXPECT_GE(stood, sim.params().stop_wait);
    EXPECT_GT(passed_at, 0) << "the car never went on";
}

TEST(TrafficSim, AtAJunctionOneCarCrossesAtATime) {
    // Two roads cross; cars come to the junction from the south and from the west at once.
    std::vector<LaneLayout> lanes = {
        straight({2, 0, -100}, {2, 0, -12}),
        straight({2, 0, -12}, {2, 0, 12}, Rule::Yield, 3),
        straight({2, 0, 12}, {2, 0, 200}),
        straight({-100, 0, -2}, {-12, 0, -2}),
        straight({-12, 0, -2}, {12, 0, -2}, Rule::Yield, 3),
        straight({12, 0, -2}, {200, 0, -2}),
    };
    Network net(lanes);
    Random random(5);
    Sim sim(net, {}, 2, random);
    sim.place(0, 0, 70, 8);
    sim.place(1, 3, 70, 8);
    bool both_inside = false;
    float closest = 1e9f;
    for (int i = 0; i < 40 * 60; ++i) {
        sim.step(kStep, Player{}, always(Light::Green));
        const Car& a = sim.cars()[0];
        const Car& b = sim.cars()[1];
        bool a_in = a.lane == 1 && a.s > 3, b_in = b.lane == 4 && b.s > 3;
        both_inside = both_inside || (a_in && b_in);
        closest = std::min(closest, length(a.position - b.position));
    }
    EXPECT_FALSE(both_inside);
    EXPECT_GT(closest, 3.0f);
    EXPECT_EQ(sim.cars()[0].lane, 2);
    EXPECT_EQ(sim.cars()[1].lane, 5);
}

TEST(TrafficSim, ACarNeverDrivesIntoThePlayersCar) {
    // The player's car stands across the lane, stands in it, or waits inside the junction; the
    // traffic car stops short each time and never touches it.
    struct Case {
        const char* what;
        Vec3 at;
        Vec3 forward;
    };
    const Case cases[] = {
        {"standing in the lane", {2, 0, -60}, {0, 0, 1}},
        {"across the lane", {2, 0, -60}, {1, 0, 0}},
        {"in the junction", {2.5f, 0, 2}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        Network net(one_junction(Rule::Yield));
        Random random(2);
        Sim sim(net, {}, 1, random);
        sim.place(0, 0, 40, 12);
        Player player;
        player.present = true;
        player.position = c.at;
        player.forward = c.forward;
        bool touched = false;
        for (int i = 0; i < 30 * 60; ++i) {
            sim.step(kStep, player, always(Light::Green));
            touched = touched || !sim.touching(player).empty();
        }
        EXPECT_FALSE(touched) << c.what;
        EXPECT_NEAR(sim.cars()[0].v, 0, 0.05) << c.what;
    }
}

TEST(TrafficSim, ContactsCountOnceWhileTheBodiesTouchAndPart) {
    Contacts contacts(30);
    int bumps = 0;
    // Touch, part for a few steps, touch again, scrape along: one contact.
    auto touch_for = [&](int steps, bool on) {
        for (int i = 0; i < steps; ++i)
            bumps += static_cast<int>(
                contacts.step(on ? std::vector<int>{4} : std::vector<int>{}).size());
    };
    touch_for(3, true);
    touch_for(5, false);
    touch_for(20, true);
    touch_for(10, false);
    touch_for(2, true);
    EXPECT_EQ(bumps, 1);
    // Apart for longer than the parting time: the next touch is a new contact.
    touch_for(31, false);
    touch_for(1, true);
    EXPECT_EQ(bumps, 2);
    // Two cars at once are two contacts.
    EXPECT_EQ(contacts.step({1, 4}).size(), 1u);
    EXPECT_EQ(contacts.step({1, 2, 4}).size(), 1u);
}

TEST(TrafficSim, FootprintsOverlapAsTwoCarBodiesWould) {
    struct Case {
        Vec3 b;
        Vec3 fb;
        bool overlap;
    };
    const Case cases[] = {
        {{0, 0, 4.1f}, {0, 0, 1}, true},     // nose to tail, just touching
        {{0, 0, 4.3f}, {0, 0, 1}, false},    // nose to tail, 10 cm apart
        {{1.7f, 0, 0}, {0, 0, 1}, true},     // side by side, touching
        {{1.9f, 0, 0}, {0, 0, 1}, false},    // side by side, apart
        {{0, 0, 2.9f}, {1, 0, 0}, true},     // crossing its nose
        {{3, 0, 3}, {0.7f, 0, 0.7f}, false}, // corner to corner, apart
    };
    for (const Case& c : cases)
        EXPECT_EQ(footprints_overlap({0, 0, 0}, {0, 0, 1}, c.b, c.fb, 2.1f, 0.9f, 0), c.overlap)
            << c.b.x << "," << c.b.z;
}

// A square of four crossroads with traffic lights' worth of lanes: the town of a lesson in small.
std::vector<LaneLayout> town() {
    std::vector<LaneLayout> lanes;
    for (int k = 0; k < 2; ++k) {
        float c = k * 100.0f;
        lanes.push_back(straight({c + 2, 0, -150}, {c + 2, 0, 250}));
        lanes.push_back(straight({c - 2, 0, 250}, {c - 2, 0, -150}));
        lanes.push_back(straight({-150, 0, c - 2}, {250, 0, c - 2}));
        lanes.push_back(straight({250, 0, c + 2}, {-150, 0, c + 2}));
    }
    return lanes;
}

TEST(TrafficSim, TheSameSeedGivesTheSameStreets) {
    auto final_state = [](std::uint64_t seed) {
        Network net(town());
        Random random(seed);
        Sim sim(net, {{2, 0, -100}, {-2, 0, 200}, {0, 0, -2}, {200, 0, 102}}, 8, random);
        run(sim, 60, Player{}, always(Light::Green));
        std::vector<float> out;
        for (const Car& c : sim.cars()) {
            out.push_back(static_cast<float>(c.lane));
            out.push_back(c.s);
            out.push_back(c.v);
            out.push_back(static_cast<float>(c.model));
        }
        return out;
    };
    EXPECT_EQ(final_state(7), final_state(7));
    EXPECT_NE(final_state(7), final_state(8));
}

TEST(TrafficSim, CarsThatDriveOffTheEdgeComeBackAtAStart) {
    Network net(one_junction(Rule::None));
    Random random(4);
    Sim sim(net, {{2, 0, -150}}, 1, random);
    ASSERT_TRUE(sim.cars()[0].active);
    sim.place(0, 2, 280, 10);
    run(sim, 3, Player{}, always(Light::Green));
    // It reached the end of the road and appeared again at the start, clear of the player.
    EXPECT_TRUE(sim.cars()[0].active);
    EXPECT_EQ(sim.cars()[0].lane, 0);
    EXPECT_EQ(sim.waiting_to_start(), 0);
}

} // namespace
} // namespace kerbside::traffic
