// Which cells of the sky's screen grid the ground hides whole: the sky is drawn after the world
// with the depth test, and a software rasteriser still pays for every pixel it rejects, so the
// cells that can only be rejected are left out.
#pragma once

#include "platform/runtime/math.hpp"

#include <vector>

namespace kerbside::render {

// A plane of the ground (unit plane facing +Y, placed by a transform), width along X and depth
// along Z.
struct GroundPlane {
    Vec3 centre;
    Quat rotation;
    float width = 0, depth = 0;
};

// The view: a corner at screen (x, y) in [-1, 1] looks from `eye` along forward + x * right +
// y * up, with `forward` a unit vector, `right` and `up` scaled by the field of view.
struct SkyView {
    Vec3 eye, forward, right, up;
    float near_plane = 0.1f, far_plane = 1000;
};

// covered[row * columns + column] (row 0 at the bottom of the screen) is 1 where every corner
// of the cell looks onto the same plane from above, nearer than the far plane: a plane seen is
// convex on the screen, so the whole cell shows that plane.
void covered_sky_cells(const std::vector<GroundPlane>& planes, const SkyView& view, int columns,
                       int rows, std::vector<char>& covered);

// sunny[row * columns + column] is 1 where some direction of the cell lies within `degrees` of
// the direction to the sun (the cells that must work out the sun's disc per pixel).
void sunny_sky_cells(const SkyView& view, Vec3 to_sun, float degrees, int columns, int rows,
                     std::vector<char>& sunny);

} // namespace kerbside::render
