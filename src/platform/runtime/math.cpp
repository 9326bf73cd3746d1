/*
 * Blends two unit quaternions; b is negated when the dot product is negative, since both signs are
 * one rotation and this takes the shorter arc.
 */
#include "platform/runtime/math.hpp"

namespace kerbside {

Quat slerp(Quat a, Quat b, float t) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa = 1 - t, wb = t;
    // Closer than this, sin(angle) nears zero, so linear weights avoid dividing by it.
    if (d < 0.9995f) {
        float angle = std::acos(d);
        float s = std::sin(angle);
        wa = std::sin((1 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    Quat q{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
    float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

} // namespace kerbside
