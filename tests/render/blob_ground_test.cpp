#include "render/blob_ground.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kerbside::render {
namespace {

// A street as the lessons lay it: a wide grass plane, a road slab on it running along X (turned
// 90 degrees) with a kerb along its edge, and a car park's deck 3 m up over part of the road.
std::vector<FlatSurface> street() {
    const float k = 3.14159265f / 180.0f;
    return {{{0, 0, 0}, {}, {200, 0, 200}, 0},
            {{0, 0.02f, 0}, Quat::axis_angle({0, 1, 0}, 90 * k), {9, 0.04f, 24}, 1},
            {{8, 2.8f, 0}, {}, {6, 0.4f, 6}, 2},
            {{0, 0.09f, 4.65f}, Quat::axis_angle({0, 1, 0}, 90 * k), {0.3f, 0.18f, 24}, 3}};
}

TEST(BlobGround, ABlobLiesOnWhatItsObjectStandsOnOrHoversOver) {
    struct Case {
        std::string what;
        Vec3 point; // x, z under the object; y its bottom
        int self;
        std::optional<float> expected;
    };
    const Case cases[] = {
        {"a car on the road, not on the grass the road hides", {-5, 0.04f, 3}, -1, 0.04f},
        {"a car across the road, outside the slab's unturned footprint",
         {-11, 0.04f, 0},
         -1,
         0.04f},
        {"a car on the grass beside the road", {0, 0, 7}, -1, 0.0f},
        {"a box settled a little into the road", {-3, -0.1f, 1}, -1, 0.04f},
        {"a pickup hovering over the road", {-5, 1.2f, 0}, -1, 0.04f},
        {"a car on the deck", {8, 3.0f, 1}, -1, 3.0f},
        {"a car on the road under the deck", {8, 0.04f, 1}, -1, 0.04f},
        {"the kerb's own blob, on the grass and not on the kerb", {0, 0, 4.65f}, 3, 0.0f},
        {"something below everything", {0, -2, 0}, -1, std::nullopt},
        {"beyond the ground's edge", {150, 0, 0}, -1, std::nullopt},
    };
    const auto surfaces = street();
    for (const Case& c : cases) {
        auto got = surface_under(surfaces, c.point, c.point.y, 0.25f, c.self);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-4f) << c.what;
        }
    }
}

TEST(BlobGround, SlabsAndPlanesAreSurfacesWallsAndPostsAreNot) {
    EXPECT_TRUE(is_flat_surface(true, {240, 1, 240}));
    EXPECT_TRUE(is_flat_surface(false, {9, 0.04f, 24}));
    EXPECT_TRUE(is_flat_surface(false, {20, 0.4f, 30}));
    EXPECT_FALSE(is_flat_surface(false, {0.3f, 3, 10}));   // a wall
    EXPECT_FALSE(is_flat_surface(false, {0.2f, 0.2f, 4})); // a rail
    EXPECT_FALSE(is_flat_surface(false, {0.14f, 0.01f, 24}));
    EXPECT_FALSE(is_flat_surface(true, {0, 1, 10}));
}

} // namespace
} // namespace kerbside::render
