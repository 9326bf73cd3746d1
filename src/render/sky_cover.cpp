#include "render/sky_cover.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kerbside::render {

namespace {

// Whether the ray from the eye along `dir` meets the plane's top side inside its edges, between
// the near and the far plane (a little inside both).
bool sees(const GroundPlane& p, const SkyView& v, Vec3 dir) {
    Vec3 n = p.rotation.rotate({0, 1, 0});
    float above = dot(v.eye - p.centre, n);
    float towards = dot(dir, n);
    if (above <= 0 || towards >= -1e-6f) return false;
    // Along `dir` the view depth grows by one per unit of t.
    float t = above / -towards;
    if (t < v.near_plane * 2 || t > v.far_plane * 0.98f) return false;
    Vec3 local = p.rotation.conjugate().rotate(v.eye + dir * t - p.centre);
    return std::abs(local.x) < 0.499f * std::abs(p.width) &&
           std::abs(local.z) < 0.499f * std::abs(p.depth);
}

} // namespace

void covered_sky_cells(const std::vector<GroundPlane>& planes, const SkyView& view, int columns,
                       int rows, std::vector<char>& covered) {
    covered.assign(static_cast<std::size_t>(columns > 0 && rows > 0 ? columns * rows : 0), 0);
    if (covered.empty()) return;
    // Per corner: the planes it sees, one bit each (the first 32 planes).
    std::vector<unsigned> corner(static_cast<std::size_t>((columns + 1) * (rows + 1)), 0);
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            float x = static_cast<float>(i) / static_cast<float>(columns) * 2 - 1;
            float y = static_cast<float>(j) / static_cast<float>(rows) * 2 - 1;
            Vec3 dir = view.forward + view.right * x + view.up * y;
            unsigned bits = 0;
            for (std::size_t k = 0; k < planes.size() && k < 32; ++k)
                if (sees(planes[k], view, dir)) bits |= 1u << k;
            corner[static_cast<std::size_t>(j * (columns + 1) + i)] = bits;
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            auto at = [&](int di, int dj) {
                return corner[static_cast<std::size_t>((j + dj) * (columns + 1) + i + di)];
            };
            covered[static_cast<std::size_t>(j * columns + i)] =
                (at(0, 0) & at(1, 0) & at(0, 1) & at(1, 1)) != 0 ? 1 : 0;
        }
}

void sunny_sky_cells(const SkyView& view, Vec3 to_sun, float degrees, int columns, int rows,
                     std::vector<char>& sunny) {
    sunny.assign(static_cast<std::size_t>(columns > 0 && rows > 0 ? columns * rows : 0), 0);
    Vec3 sun = normalized(to_sun);
    auto dir = [&](float i, float j) {
        float x = i / static_cast<float>(columns) * 2 - 1, y = j / static_cast<float>(rows) * 2 - 1;
        return normalized(view.forward + view.right * x + view.up * y);
    };
    const float to_radians = 3.14159265f / 180.0f;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            // The cell lies within its widest corner angle of its centre's direction.
            Vec3 centre = dir(static_cast<float>(i) + 0.5f, static_cast<float>(j) + 0.5f);
            float spread = 0;
            for (int c = 0; c < 4; ++c) {
                Vec3 corner = dir(static_cast<float>(i + (c & 1)), static_cast<float>(j + c / 2));
                spread = std::max(spread, std::acos(std::clamp(dot(centre, corner), -1.0f, 1.0f)));
            }
            float apart = std::acos(std::clamp(dot(centre, sun), -1.0f, 1.0f));
            sunny[static_cast<std::size_t>(j * columns + i)] =
                apart <= spread + degrees * to_radians ? 1 : 0;
        }
}

} // namespace kerbside::render
