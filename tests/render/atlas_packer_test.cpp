#include "render/atlas_packer.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kerbside::render {
namespace {

bool overlap(const AtlasSpot& a, const AtlasSpot& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(AtlasPacker, SpotsStayOnThePageAndNeverOverlapUntilItIsFull) {
    AtlasPacker page(256, 128);
    std::vector<AtlasSpot> spots;
    // Texts of mixed sizes, as a screen of labels gives.
    const int sizes[][2] = {{90, 20}, {40, 30}, {120, 17}, {60, 44}, {33, 9}};
    long area = 0;
    // Until no size of the list finds room.
    for (int i = 0, misses = 0; misses < 5; ++i) {
        const int w = sizes[i % 5][0], h = sizes[i % 5][1];
        auto s = page.allocate(w, h);
        if (!s) {
            ++misses;
            continue;
        }
        misses = 0;
        ASSERT_GE(s->x, 0);
        ASSERT_GE(s->y, 0);
        ASSERT_LE(s->x + s->w, 256);
        ASSERT_LE(s->y + s->h, 128);
        EXPECT_EQ(s->w, w);
        EXPECT_EQ(s->h, h);
        for (const AtlasSpot& o : spots)
            ASSERT_FALSE(overlap(*s, o)) << "spot " << i;
        spots.push_back(*s);
        area += static_cast<long>(w) * h;
        ASSERT_LT(i, 1000);
    }
    // Most of the page is used before it says it is full.
    EXPECT_GT(area, 256 * 128 / 2);
    EXPECT_EQ(page.used_spots(), static_cast<int>(spots.size()));
    EXPECT_FALSE(page.allocate(0, 5));
    EXPECT_FALSE(page.allocate(257, 5));
}

TEST(AtlasPacker, FreedSpotsAreReusedSoAChangingLabelNeverFillsThePage) {
    AtlasPacker page(512, 64);
    auto keep = page.allocate(100, 30);
    ASSERT_TRUE(keep);
    // A speedometer: a new text every frame, the old one given back a while later.
    std::vector<AtlasSpot> live;
    for (int frame = 0; frame < 2000; ++frame) {
        auto s = page.allocate(70 + frame % 13, 24 + frame % 5);
        ASSERT_TRUE(s) << "frame " << frame;
        EXPECT_FALSE(overlap(*s, *keep));
        for (const AtlasSpot& o : live)
            ASSERT_FALSE(overlap(*s, o));
        live.push_back(*s);
        if (live.size() > 3) {
            page.release(live.front());
            live.erase(live.begin());
        }
    }
    EXPECT_EQ(page.used_spots(), 1 + static_cast<int>(live.size()));
}

TEST(AtlasPacker, AnEmptiedShelfTakesTextsOfAnotherHeightAndBadReleasesAreIgnored) {
    AtlasPacker page(128, 40);
    auto tall = page.allocate(128, 40);
    ASSERT_TRUE(tall);
    EXPECT_FALSE(page.allocate(10, 10));
    AtlasSpot twice = *tall;
    page.release(*tall);
    page.release(twice);            // given back twice
    page.release({500, 0, 10, 10}); // never on this page
    EXPECT_EQ(page.used_spots(), 0);
    auto a = page.allocate(60, 12);
    auto b = page.allocate(60, 12);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(overlap(*a, *b));
    EXPECT_EQ(page.used_spots(), 2);
    page.clear();
    EXPECT_TRUE(page.allocate(128, 40));
}

} // namespace
} // namespace kerbside::render
