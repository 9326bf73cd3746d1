// The map in the corner: it turns so that the car's way is up, follows the car along its route
// without jumping to a stretch the route crosses, and names the next turn with its distance.
#include "platform/ui/top_view.hpp"
#include "props/mini_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kerbside {
namespace {

TEST(MiniMapFrame, TheCarsWayIsUpAndItsRightIsRight) {
    for (float yaw : {0.0f, 90.0f, -90.0f, 180.0f, 33.0f}) {
        SCOPED_TRACE(yaw);
        Vec3 car{40, 0, -12};
        Quat q = Quat::euler_degrees({0, yaw, 0});
        MapFrame f = turning_map(car, yaw, 2, {85, 100});
        Vec2 c = f(car), ahead = f(car + q.rotate({0, 0, 10})),
             right = f(car + q.rotate({10, 0, 0}));
        EXPECT_NEAR(c.x, 85, 1e-3f);
        EXPECT_NEAR(c.y, 100, 1e-3f);
        EXPECT_NEAR(ahead.x, 85, 1e-3f);
        EXPECT_NEAR(ahead.y, 80, 1e-3f); // 10 m at 2 pixels a metre, up the picture
        EXPECT_NEAR(right.x, 105, 1e-3f);
        EXPECT_NEAR(right.y, 100, 1e-3f);
    }
}

// An L-shaped route: north 100 m, then right (east) 60 m, then left (north) 50 m.
const std::vector<Vec3> kRoute = {{0, 0, 0}, {0, 0, 100}, {60, 0, 100}, {60, 0, 150}};

TEST(MiniMapRoute, NamesTheNextTurnAndItsDistance) {
    const struct {
        Vec3 car;
        std::size_t segment;
        const char* text;
    } cases[] = {
        {{1, 0, 0}, 0, "RIGHT 100 m"},    {{-1, 0, 46}, 0, "RIGHT 50 m"},
        {{0.5f, 0, 93}, 0, "RIGHT NOW"},  {{20, 0, 99}, 1, "LEFT 40 m"},
        {{60, 0, 120}, 2, "FINISH 30 m"}, {{61, 0, 149}, 2, "FINISH NOW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MiniMap::Progress p = MiniMap::locate(kRoute, c.car, 0);
        EXPECT_EQ(p.segment, c.segment);
        auto bend = MiniMap::next_bend(kRoute, p);
        float to_end = -p.along;
        for (std::size_t i = p.segment + 1; i < kRoute.size(); ++i)
            to_end += length(kRoute[i] - kRoute[i - 1]);
        EXPECT_EQ(MiniMap::turn_text(bend, to_end), c.text);
    }
    // A gentle kink is no turn.
    const std::vector<Vec3> kinked = {{0, 0, 0}, {0, 0, 50}, {10, 0, 100}};
    EXPECT_FALSE(MiniMap::next_bend(kinked, MiniMap::locate(kinked, {0, 0, 10}, 0)).has_value());
    EXPECT_FALSE(MiniMap::next_bend({{0, 0, 0}}, MiniMap::Progress{}).has_value());
}

TEST(MiniMapRoute, StaysOnTheStretchItDrivesWhereTheRouteCrossesItself) {
    // Out east, round a block and back west across the first stretch's start.
    const std::vector<Vec3> loop = {{0, 0, 0}, {50, 0, 0}, {50, 0, 30}, {25, 0, 30}, {25, 0, -20}};
    // On the last stretch, where it crosses the first: the car has got that far.
    MiniMap::Progress late = MiniMap::locate(loop, {25, 0, 0.5f}, 3);
    EXPECT_EQ(late.segment, 3u);
    // Early on, near the crossing, the car is on the first stretch.
    MiniMap::Progress early = MiniMap::locate(loop, {24, 0, 0.5f}, 0);
    EXPECT_EQ(early.segment, 0u);
    EXPECT_NEAR(early.along, 24, 1e-3f);
    EXPECT_NEAR(early.off, 0.5f, 1e-3f);
}

} // namespace
} // namespace kerbside
