// Where a soft blob shadow lies at low quality: on the flat thing the object stands on (a road,
// a pavement, a car park's deck), not on the wide ground plane beneath them all, which those hide.
#pragma once

#include "platform/runtime/math.hpp"

#include <optional>
#include <vector>

namespace kerbside::render {

// A slab or plane of the scene that things stand on: a unit box or plane placed by a transform
// (a plane has no height).
struct FlatSurface {
    Vec3 centre;
    Quat rotation;
    Vec3 size;
    int id = -1; // the object's, so that a slab's own blob does not lie on the slab
};

// Worth standing on: a box low for its width (a slab, not a wall or a post), or a plane.
bool is_flat_surface(bool plane, Vec3 scale);

// The height of the highest surface top under the point (x, z) that is no more than `reach`
// above `bottom` (what stands a little into a surface still stands on it), leaving out the
// surface `self`; none when nothing lies there.
std::optional<float> surface_under(const std::vector<FlatSurface>& surfaces, Vec3 point,
                                   float bottom, float reach, int self = -1);

} // namespace kerbside::render
