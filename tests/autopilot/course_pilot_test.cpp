// How the course driver reads a route line: where it turns back on itself the car stops and
// reverses, and nowhere else.
#include "autopilot/course_pilot.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kerbside::CoursePilot;
using kerbside::Vec3;

TEST(CoursePilotLegs, TheLineIsCutWhereItTurnsBackOnItself) {
    const Vec3 north{0, 0, 1}, south{0, 0, -1};
    struct Case {
        const char* what;
        std::vector<Vec3> line;
        Vec3 facing;
        std::vector<std::size_t> sizes; // points in each leg
        bool first_reverse;
    };
    const Case cases[] = {
        {"straight on", {{0, 0, 0}, {0, 0, 10}, {0, 0, 20}}, north, {3}, false},
        {"a right angle is a turn, not a reversal",
         {{0, 0, 0}, {0, 0, 10}, {5, 0, 10}},
         north,
         {3},
         false},
        // Past the bay, then back into it (two stretches meeting at the same point).
        {"up the lane and back into the bay",
         {{0, 0, -19},
          {0, 0, 13.5f},
          {0, 0, 13.5f},
          {0.19f, 0, 12.08f},
          {1.61f, 0, 9.61f},
          {6, 0, 8}},
         north,
         {2, 4},
         false},
        {"forward, back, forward again",
         {{0, 0, 0}, {0, 0, 10}, {1, 0, 6}, {2, 0, 12}},
         north,
         {2, 2, 2},
         false},
        {"a line that starts behind the car is reversed along first",
         {{0, 0, 0}, {0, 0, 8}, {0, 0, 16}},
         south,
         {3},
         true},
        // Steps up a ramp keep the direction: only the ground plan counts.
        {"up a ramp", {{0, 0, 0}, {0, 3, 16}, {0, 3, 24}}, north, {3}, false},
        {"one point is no line", {{0, 0, 0}, {0, 0, 0}}, north, {}, false},
    };
    for (const Case& c : cases) {
        auto legs = CoursePilot::legs_of(c.line, c.facing);
        ASSERT_EQ(legs.size(), c.sizes.size()) << c.what;
        for (std::size_t i = 0; i < legs.size(); ++i) {
            EXPECT_EQ(legs[i].points.size(), c.sizes[i]) << c.what << ", leg " << i;
            EXPECT_EQ(legs[i].reverse, c.first_reverse != (i % 2 == 1)) << c.what << ", leg " << i;
            // Each leg starts where the last one stopped.
            if (i > 0) {
                EXPECT_EQ(legs[i].points.front().x, legs[i - 1].points.back().x) << c.what;
                EXPECT_EQ(legs[i].points.front().z, legs[i - 1].points.back().z) << c.what;
            }
        }
    }
}

} // namespace
