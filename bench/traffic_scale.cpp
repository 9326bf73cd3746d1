// Traffic at scale: a generated town of crossroads with traffic lights, as many blocks as keep
// about sixteen cars to a block, with 10, 100, 1 000 and 10 000 cars. For each it prints what one
// fixed step of the traffic costs, per step and per car, side by side, and the ratio of the
// per-car cost to that of the smallest town: near 1 while the cost grows with the number of cars
// and not with its square.
//
//   traffic_scale [STEPS]     steps timed per town (default 600, ten seconds of game time)
// Run from the build tree: build/release/bench/traffic_scale.
#include "traffic/sim.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace kerbside;
using namespace kerbside::traffic;

constexpr float kCell = 24;
constexpr int kBlock = 3; // cells from one crossroads to the next

Vec3 turn(Vec3 p, int quarter) {
    for (int q = 0; q < quarter; ++q)
        p = {p.z, 0, -p.x};
    return p;
}

std::vector<Vec3> arc(float cx, float cz, float r, float a0, float a1) {
    std::vector<Vec3> out;
    for (int i = 0; i <= 6; ++i) {
        float a = (a0 + (a1 - a0) * static_cast<float>(i) / 6) * 3.14159265f / 180;
        out.push_back({cx + r * std::cos(a), 0, cz + r * std::sin(a)});
    }
    return out;
}

// The lanes of the junction pieces and the streets between them, as the level files lay them.
std::vector<LaneLayout> town(int blocks, std::vector<Vec3>& starts) {
    std::vector<LaneLayout> lanes;
    std::vector<Vec3> straight = {{2.25f, 0, -12}, {2.25f, 0, 12}};
    std::vector<Vec3> right = {{2.25f, 0, -12}};
    for (Vec3 p : arc(6.75f, -6.75f, 4.5f, 180, 90))
        right.push_back(p);
    right.push_back({12, 0, -2.25f});
    std::vector<Vec3> left = {{2.25f, 0, -12}};
    for (Vec3 p : arc(-4.5f, -4.5f, 6.75f, 0, 90))
        left.push_back(p);
    left.push_back({-12, 0, 2.25f});
    int light = 0;
    for (int bx = 0; bx < blocks; ++bx)
        for (int bz = 0; bz < blocks; ++bz) {
            Vec3 c{bx * kBlock * kCell, 0, bz * kBlock * kCell};
            int ns = light++, ew = light++;
            for (int q = 0; q < 4; ++q) {
                for (const auto* path : {&straight, &right, &left}) {
                    LaneLayout l;
                    for (Vec3 p : *path)
                        l.points.push_back(c + turn(p, q));
                    l.rule = Rule::Light;
                    l.light = q % 2 == 0 ? ns : ew;
                    l.stop = 3.4f;
                    l.turn = path == &right ? 1 : path == &left ? -1 : 0;
                    l.limit_kmh = path == &straight ? 50 : 20;
                    lanes.push_back(std::move(l));
                }
                // The street from this crossroads' arm to the next one's, both ways.
                Vec3 a = c + turn({2.25f, 0, -12 - (kBlock - 1) * kCell}, q);
                Vec3 b = c + turn({2.25f, 0, -12}, q);
                LaneLayout road;
                road.points = {a, b};
                lanes.push_back(road);
                starts.push_back(lerp(a, b, 0.5f));
            }
        }
    return lanes;
}

} // namespace

int main(int argc, char** argv) {
    using clock = std::chrono::steady_clock;
    int steps = argc > 1 ? std::atoi(argv[1]) : 600;
    if (steps < 1) {
        std::fprintf(stderr, "usage: traffic_scale [STEPS]\n");
        return 2;
    }
    double base = 0;
    for (int cars : {10, 100, 1000, 10000}) {
        int blocks = std::max(1, static_cast<int>(std::lround(std::sqrt(cars / 16.0))));
        std::vector<Vec3> starts;
        std::vector<LaneLayout> lanes = town(blocks, starts);
        Network net(lanes);
        Random random(1);
        Sim sim(net, starts, cars, random);
        Player nobody;
        // Every light of the town on one 20 s cycle, the cross streets half a cycle on.
        long step = 0;
        auto light_of = [&](int i) {
            double t = std::fmod(step / 60.0 + (i % 2) * 10.0, 20.0);
            return t < 10 ? Light::Red : t < 18 ? Light::Green : Light::Amber;
        };
        // A minute of traffic first, so that the cars have spread out and queue at the lights.
        for (; step < 3600; ++step)
            sim.step(1.0 / 60, nobody, light_of);
        auto t0 = clock::now();
        for (int i = 0; i < steps; ++i, ++step)
            sim.step(1.0 / 60, nobody, light_of);
        double us = std::chrono::duration<double, std::micro>(clock::now() - t0).count() / steps;
        int on_road = cars - sim.waiting_to_start();
        double per_car_ns = 1000 * us / std::max(1, on_road);
        if (base == 0) base = per_car_ns;
        std::printf("cars=%d on_road=%d blocks=%dx%d lanes=%d step_us=%.2f per_car_ns=%.1f "
                    "per_car_ratio=%.2f\n",
                    cars, on_road, blocks, blocks, net.size(), us, per_car_ns, per_car_ns / base);
    }
    return 0;
}
