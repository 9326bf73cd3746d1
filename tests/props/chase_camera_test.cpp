// The parking aids of the driving camera: guide lines that run from the bumper along the arc the
// car will drive with its wheels as they are, and a beep that quickens as an obstacle nears.
#include "props/chase_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kerbside {
namespace {

Vec3 in_car(const Transform& car, Vec3 world) {
    Quat q = car.rotation;
    Vec3 d = world - car.position;
    return Quat{-q.x, -q.y, -q.z, q.w}.rotate(d);
}

TEST(GuideLines, StartAtTheBumperAndFollowTheArcTheWheelsWouldDrive) {
    const float wheelbase = 2.8f;
    const struct {
        const char* name;
        float steer, side;
        bool reverse;
        float first_z;   // where the line starts along the car (its bumper)
        int bends;       // -1 left, 0 straight, 1 right, seen from above along the car
        float heading_z; // the way the line runs from its start
    } cases[] = {
        {"straight ahead, left line", 0, -0.9f, false, 2.15f, 0, 1},
        {"straight back, right line", 0, 0.9f, true, -2.15f, 0, -1},
        {"ahead, wheels right", 20, -0.9f, false, 2.15f, 1, 1},
        {"ahead, wheels left", -20, 0.9f, false, 2.15f, -1, 1},
        {"back, wheels right: the tail swings right", 20, 0.9f, true, -2.15f, 1, -1},
        {"back, wheels left", -25, -0.9f, true, -2.15f, -1, -1},
    };
    const Transform cars[] = {
        Transform{}, Transform{{12, 0.3f, -40}, Quat::euler_degrees({0, 90, 0}), {1, 1, 1}}};
    for (const Transform& car : cars)
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto pts = ChaseCamera::guide_points(car, c.steer, c.side, c.reverse, wheelbase, 12);
            ASSERT_EQ(pts.size(), 12u);
            Vec3 first = in_car(car, pts.front()), last = in_car(car, pts.back());
            EXPECT_NEAR(first.x, c.side, 0.01f);
            EXPECT_NEAR(first.z, c.first_z, 0.01f);
            EXPECT_GT((last.z - first.z) * c.heading_z, 2.0f);
            for (Vec3 p : pts)
                EXPECT_NEAR(p.y, car.position.y + 0.1f, 1e-3f); // on the ground, over the road
            float sideways = last.x - first.x;
            if (c.bends == 0) {
                EXPECT_NEAR(sideways, 0, 1e-3f);
            } else {
                EXPECT_GT(sideways * static_cast<float>(c.bends), 0.4f);
                // Every point of a line keeps its distance from the centre the car turns about
                // (on the rear axle's line): the car moves as one body.
                float r = wheelbase / std::tan(c.steer * 3.14159265f / 180);
                Vec3 centre{r, 0, -0.5f * wheelbase};
                Vec3 start = first;
                start.y = 0;
                float radius = length(start - centre);
                for (Vec3 p : pts) {
                    Vec3 q = in_car(car, p);
                    q.y = 0;
                    EXPECT_NEAR(length(q - centre), radius, 0.02f);
                }
            }
        }
}

TEST(GuideLines, TheLineOnTheInsideOfATurnBendsTighter) {
    // Wheels right: the right line is inside the turn, on a smaller circle, so it turns through
    // more of its heading over the same length of line.
    Transform car;
    auto inner = ChaseCamera::guide_points(car, 25, 0.9f, false, 2.8f, 12);
    auto outer = ChaseCamera::guide_points(car, 25, -0.9f, false, 2.8f, 12);
    auto turned = [](const std::vector<Vec3>& line) {
        Vec3 a = line[1] - line[0], b = line.back() - line[line.size() - 2];
        return std::atan2(b.x, b.z) - std::atan2(a.x, a.z);
    };
    auto along = [](const std::vector<Vec3>& line) {
        float l = 0;
        for (std::size_t i = 1; i < line.size(); ++i)
            l += length(line[i] - line[i - 1]);
        return l;
    };
    EXPECT_GT(turned(inner) / along(inner), 1.1f * turned(outer) / along(outer));
    EXPECT_TRUE(ChaseCamera::guide_points(car, 0, 0, false, 2.8f, 1).empty());
}

TEST(ParkingBeep, QuickensAsTheGapClosesAndHoldsOneToneAtTheEnd) {
    // Gaps from beyond the aid's reach to touching: the pause between beeps only shrinks.
    const float gaps[] = {2.4f, 2.0f, 1.5f, 1.0f, 0.7f, 0.45f, 0.32f};
    float last = 10;
    for (float g : gaps) {
        SCOPED_TRACE(g);
        float interval = ChaseCamera::beep_interval(g);
        EXPECT_GT(interval, 0);
        EXPECT_LT(interval, last);
        last = interval;
    }
    EXPECT_LT(last, 0.15f);
    EXPECT_GT(ChaseCamera::beep_interval(2.4f), 0.7f);
    // No beep beyond its reach or for no reading; a steady tone (no pauses) right up close.
    for (float g : {2.5f, 3.0f, 100.0f, std::nanf(""), 0.3f, 0.1f, 0.0f})
        EXPECT_EQ(ChaseCamera::beep_interval(g), 0) << g;
}

} // namespace
} // namespace kerbside
