#include "render/blob_ground.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside::render {

bool is_flat_surface(bool plane, Vec3 scale) {
    float w = std::min(std::abs(scale.x), std::abs(scale.z));
    if (plane) return w > 0;
    return w >= 0.25f && std::abs(scale.y) <= 0.6f && std::abs(scale.y) <= w;
}

std::optional<float> surface_under(const std::vector<FlatSurface>& surfaces, Vec3 point,
                                   float bottom, float reach, int self) {
    std::optional<float> best;
    for (const FlatSurface& s : surfaces) {
        if (self >= 0 && s.id == self) continue;
        // Far outside the footprint's circle, even for a tilted slab: left out at once.
        float hx = 0.5f * std::abs(s.size.x), hz = 0.5f * std::abs(s.size.z);
        float dx = point.x - s.centre.x, dz = point.z - s.centre.z;
        float reach_xz = std::sqrt(hx * hx + hz * hz) + std::abs(point.y - s.centre.y);
        if (dx * dx + dz * dz > reach_xz * reach_xz) continue;
        // The point in the surface's own frame, on its top face.
        Vec3 local = s.rotation.conjugate().rotate(point - s.centre);
        if (std::abs(local.x) > hx || std::abs(local.z) > hz) continue;
        Vec3 top = s.centre + s.rotation.rotate({local.x, 0.5f * std::abs(s.size.y), local.z});
        if (top.y > bottom + reach) continue;
        if (!best || top.y > *best) best = top.y;
    }
    return best;
}

} // namespace kerbside::render
