#include "render/shadow_cache.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kerbside::render {
namespace {

CasterKey key_at(float x, std::uint32_t shape = 0) {
    return {shape, {x, 0, 0, 0, 0, 0, 1, 1, 1, 1}};
}

TEST(StillCasters, CountsTheFramesInARowACasterStoodExactlyWhereItIs) {
    StillCasters still;
    struct Frame {
        std::vector<float> at;
        std::vector<int> expected;
    };
    // A caster that stays, one that moves each frame, one that goes away and comes back, and
    // two with the same key in one frame.
    const std::vector<Frame> frames = {
        {{0, 10, 20}, {1, 1, 1}},
        {{0, 11, 20}, {2, 1, 2}},
        {{0, 12}, {3, 1}},
        {{0, 13, 20, 20}, {4, 1, 1, 1}},
    };
    for (std::size_t f = 0; f < frames.size(); ++f) {
        still.begin_frame();
        for (std::size_t i = 0; i < frames[f].at.size(); ++i)
            EXPECT_EQ(still.note(key_at(frames[f].at[i])), frames[f].expected[i])
                << "frame " << f << " caster " << i;
    }
    EXPECT_EQ(still.frames(), 4);
    // A change of shape is a different caster; a placement off by the last bit too.
    still.begin_frame();
    EXPECT_EQ(still.note(key_at(0, 1)), 1);
    EXPECT_EQ(still.note(key_at(std::nextafter(13.0f, 14.0f))), 1);
    still.forget();
    EXPECT_EQ(still.frames(), 0);
    still.begin_frame();
    EXPECT_EQ(still.note(key_at(0)), 1);
}

TEST(CachedShadowArea, TellsWhenAMemberMovedOrWentAway) {
    CachedShadowArea area;
    area.reset({0, 0, 0}, 20, {0, 1, 0});
    area.add_member(key_at(1));
    area.add_member(key_at(2));
    area.add_member(key_at(2)); // two things drawn in one place
    ASSERT_EQ(area.members(), 3u);

    area.begin_frame();
    EXPECT_TRUE(area.take(key_at(1)));
    EXPECT_TRUE(area.take(key_at(2)));
    EXPECT_TRUE(area.take(key_at(2)));
    EXPECT_FALSE(area.take(key_at(2))) << "a third in that place was not drawn";
    EXPECT_FALSE(area.take(key_at(3)));
    EXPECT_TRUE(area.all_members_seen());

    // Next frame one of the pair moved away: it is not a member where it is now, and the cached
    // map still shows it where it was.
    area.begin_frame();
    EXPECT_TRUE(area.take(key_at(1)));
    EXPECT_TRUE(area.take(key_at(2)));
    EXPECT_FALSE(area.take(key_at(2.5f)));
    EXPECT_FALSE(area.all_members_seen());

    // The one not seen is handed over and is no member any more; the rest stay.
    EXPECT_EQ(area.take_missing(), std::vector<CasterKey>{key_at(2)});
    EXPECT_TRUE(area.all_members_seen());
    EXPECT_EQ(area.members(), 2u);
    area.begin_frame();
    EXPECT_TRUE(area.take(key_at(2)));
    EXPECT_FALSE(area.take(key_at(2)));
    EXPECT_FALSE(area.all_members_seen()) << "the one at 1 was not offered";
    EXPECT_EQ(area.take_missing(), std::vector<CasterKey>{key_at(1)});
    EXPECT_EQ(area.members(), 1u);

    area.invalidate();
    EXPECT_FALSE(area.valid());
    area.begin_frame();
    EXPECT_FALSE(area.take(key_at(1)));
}

TEST(CachedShadowArea, CoversAViewWhileItsSphereStaysInsideTheSquareAndTheSunStays) {
    const Vec3 right{1, 0, 0}, up{0, 0, 1}, sun{0, 1, 0};
    CachedShadowArea area;
    EXPECT_FALSE(area.covers({0, 0, 0}, 1, sun, right, up, 100)) << "nothing drawn yet";
    area.reset({0, 0, 0}, 20, sun);
    struct Case {
        Vec3 centre;
        float radius;
        Vec3 to_sun;
        bool covered;
    };
    const Case cases[] = {
        {{0, 0, 0}, 14, sun, true},
        {{5, 0, 5}, 14, sun, true},                            // moved, still inside
        {{6.5f, 0, 0}, 14, sun, false},                        // across the right edge
        {{0, 0, -7}, 14, sun, false},                          // across the lower edge
        {{0, 0, 0}, 21, sun, false},                           // the view needs more than the area
        {{0, 90, 0}, 14, sun, false},                          // beyond the depth along the sun
        {{0, 0, 0}, 14, normalized(Vec3{0.05f, 1, 0}), false}, // the sun moved
    };
    for (const Case& c : cases)
        EXPECT_EQ(area.covers(c.centre, c.radius, c.to_sun, right, up, 100), c.covered)
            << c.centre.x << "," << c.centre.y << "," << c.centre.z << " r " << c.radius;
}

TEST(MergeRects, JoinsWhatOverlapsOrNearlyTouchesAndKeepsTheRestApart) {
    struct Case {
        const char* what;
        std::vector<TexelRect> in;
        std::size_t most;
        std::vector<TexelRect> out;
    };
    const std::vector<Case> cases = {
        {"apart", {{0, 0, 10, 10}, {50, 50, 60, 60}}, 8, {{0, 0, 10, 10}, {50, 50, 60, 60}}},
        {"overlapping", {{0, 0, 10, 10}, {5, 5, 20, 20}}, 8, {{0, 0, 20, 20}}},
        {"within the gap", {{0, 0, 10, 10}, {13, 0, 20, 10}}, 8, {{0, 0, 20, 10}}},
        {"beyond the gap", {{0, 0, 10, 10}, {15, 0, 20, 10}}, 8, {{0, 0, 10, 10}, {15, 0, 20, 10}}},
        // The third joins the first two only once they are one.
        {"joined by a later one",
         {{0, 0, 10, 10}, {40, 0, 50, 10}, {8, 0, 42, 10}},
         8,
         {{0, 0, 50, 10}}},
        {"empty ones dropped", {{5, 5, 5, 9}, {0, 0, 2, 2}}, 8, {{0, 0, 2, 2}}},
        {"too many",
         {{0, 0, 2, 2}, {20, 0, 22, 2}, {40, 0, 42, 2}, {60, 0, 62, 2}},
         2,
         {{0, 0, 2, 2}, {20, 0, 62, 2}}},
    };
    for (const Case& c : cases) {
        std::vector<TexelRect> rects = c.in;
        merge_rects(rects, 3, c.most);
        EXPECT_EQ(rects, c.out) << c.what;
    }
}

TEST(TexelsUnder, CoversTheSphereAndATexelMoreClippedToTheMap) {
    // A map of 100 texels over the square [-10, 10] x [-10, 10] of x and y.
    const std::array<float, 16> m = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1};
    const float centre[3] = {0, 0, 0}, corner[3] = {-10, 9, 0}, off[3] = {30, 0, 0};
    EXPECT_EQ(texels_under(m, centre, 2, 10, 100), (TexelRect{39, 39, 61, 61}));
    EXPECT_EQ(texels_under(m, corner, 1, 10, 100), (TexelRect{0, 89, 6, 100}));
    EXPECT_EQ(texels_under(m, off, 1, 10, 100), TexelRect{});
}

} // namespace
} // namespace kerbside::render
