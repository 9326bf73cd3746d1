#include "render/sky_cover.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kerbside::render {
namespace {

constexpr int kColumns = 8, kRows = 6;

// A camera 2 m up looking along +Z, pitched down by `pitch` degrees, 60 degrees high, 16:9.
SkyView view_from(float height, float pitch, float far_plane = 160) {
    float a = pitch * 3.14159265f / 180.0f, th = std::tan(30 * 3.14159265f / 180.0f);
    Vec3 f{0, -std::sin(a), std::cos(a)}, u{0, std::cos(a), std::sin(a)};
    return {{0, height, 0}, f, Vec3{1, 0, 0} * (th * 16 / 9), u * th, 0.1f, far_plane};
}

int covered_in_row(const std::vector<char>& covered, int row) {
    int n = 0;
    for (int i = 0; i < kColumns; ++i)
        n += covered[static_cast<std::size_t>(row * kColumns + i)];
    return n;
}

TEST(SkyCover, OnlyCellsThatShowTheGroundWholeAreLeftOut) {
    const GroundPlane wide{{0, 0, 0}, {}, 700, 700};
    struct Case {
        std::string what;
        std::vector<GroundPlane> planes;
        SkyView view;
        std::vector<int> per_row; // covered cells in each row, bottom row first
    };
    const Case cases[] = {
        {"level view over a wide ground: the lower half is ground, the horizon's row and the sky "
         "are drawn",
         {wide},
         view_from(2, 0),
         {8, 8, 0, 0, 0, 0}},
        {"looking down steeply: all ground", {wide}, view_from(2, 80), {8, 8, 8, 8, 8, 8}},
        {"a ground that ends 8 m ahead leaves the rows towards the horizon to the sky",
         {{{0, 0, 0}, {}, 700, 16}},
         view_from(2, 0),
         {8, 0, 0, 0, 0, 0}},
        {"a far plane short of the ground's reach", {wide}, view_from(2, 0, 8), {8, 0, 0, 0, 0, 0}},
        {"from below the ground shows nothing", {wide}, view_from(-2, -80), {0, 0, 0, 0, 0, 0}},
        {"no planes", {}, view_from(2, 80), {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<char> covered;
        covered_sky_cells(c.planes, c.view, kColumns, kRows, covered);
        ASSERT_EQ(covered.size(), static_cast<std::size_t>(kColumns * kRows)) << c.what;
        for (int row = 0; row < kRows; ++row)
            EXPECT_EQ(covered_in_row(covered, row), c.per_row[static_cast<std::size_t>(row)])
                << c.what << ", row " << row;
    }
}

TEST(SkyCover, ACellOverTheSeamOfTwoPlanesIsDrawn) {
    // Two planes meeting at x = 3 m under a camera 20 m up looking straight down: the cells
    // across the seam could show a gap between them, so only cells wholly on one plane are left
    // out. The seam falls in the fifth column.
    std::vector<GroundPlane> halves{{{-47, 0, 0}, {}, 100, 700}, {{53, 0, 0}, {}, 100, 700}};
    std::vector<char> covered;
    covered_sky_cells(halves, view_from(20, 90), kColumns, kRows, covered);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            EXPECT_EQ(covered[static_cast<std::size_t>(row * kColumns + column)],
                      column == 4 ? 0 : 1)
                << "row " << row << ", column " << column;
}

TEST(SkyCover, TheSunsDiscIsWorkedOutOnlyInTheCellsItCanReach) {
    std::vector<char> sunny;
    // The sun straight ahead: the four cells round the middle of the screen, and nothing in the
    // corners of the view.
    sunny_sky_cells(view_from(2, 0), {0, 0, 1}, 10, kColumns, kRows, sunny);
    ASSERT_EQ(sunny.size(), static_cast<std::size_t>(kColumns * kRows));
    for (int row : {2, 3})
        for (int column : {3, 4})
            EXPECT_EQ(sunny[static_cast<std::size_t>(row * kColumns + column)], 1) << row << column;
    for (int corner : {0, kColumns - 1, kColumns * kRows - kColumns, kColumns * kRows - 1})
        EXPECT_EQ(sunny[static_cast<std::size_t>(corner)], 0) << corner;
    // Behind the camera: nowhere.
    sunny_sky_cells(view_from(2, 0), {0, 0, -1}, 10, kColumns, kRows, sunny);
    for (char c : sunny)
        EXPECT_EQ(c, 0);
    // Just beyond the view's top edge, the disc still reaches into the top row.
    float above = (30 + 5) * 3.14159265f / 180.0f;
    sunny_sky_cells(view_from(2, 0), {0, std::sin(above), std::cos(above)}, 10, kColumns, kRows,
                    sunny);
    EXPECT_EQ(sunny[static_cast<std::size_t>((kRows - 1) * kColumns + 3)], 1);
    EXPECT_EQ(sunny[static_cast<std::size_t>(3)], 0);
}

} // namespace
} // namespace kerbside::render
