// The CPU canvas the map of a drive is painted on: shapes in order, straight alpha (a see-through
// shape over nothing keeps its colour), and the shrink that smooths the edges.
#include "render/raster_canvas.hpp"

#include <gtest/gtest.h>

#include <array>

namespace kerbside::render {
namespace {

std::array<int, 4> at(const RasterCanvas& c, int x, int y) {
    const unsigned char* p = &c.pixels()[(static_cast<std::size_t>(y) * c.width() + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(RasterCanvas, PaintsASketchInOrderWithStraightAlpha) {
    Sketch s;
    s.fill({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, Color::rgba8(200, 40, 20)); // opaque square
    s.disc({15, 5}, 4, Color{0, 0, 1, 0.5f}); // half blue, over nothing
    s.disc({8, 5}, 2, Color{0, 0, 1, 0.5f});  // half blue, over red
    RasterCanvas c(20, 10, Color{0, 0, 0, 0});
    c.paint(s, 1);
    EXPECT_EQ(at(c, 2, 2), (std::array<int, 4>{200, 40, 20, 255}));
    EXPECT_EQ(at(c, 15, 5), (std::array<int, 4>{0, 0, 255, 128}));
    EXPECT_EQ(at(c, 8, 5), (std::array<int, 4>{100, 20, 138, 255}));
    EXPECT_EQ(at(c, 19, 0)[3], 0);

    // Twice the size, then shrunk: the same picture with edges averaged.
    RasterCanvas fine(40, 20, Color{0, 0, 0, 0});
    fine.paint(s, 2);
    RasterCanvas small = fine.shrunk(2);
    ASSERT_EQ(small.width(), 20);
    ASSERT_EQ(small.height(), 10);
    EXPECT_EQ(at(small, 2, 2), (std::array<int, 4>{200, 40, 20, 255}));
    EXPECT_EQ(at(small, 19, 0)[3], 0);
}

} // namespace
} // namespace kerbside::render
