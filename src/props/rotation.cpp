/*
 * Multiplies each turn on the right, so a later axis is already tilted by the earlier ones; order
 * matters.
 */
#include "props/rotation.hpp"

namespace kerbside {

void Rotation::update() {
    const float radians = speed * static_cast<float>(delta_time()) * 3.14159265358979f / 180.0f;
    Quat& r = object().local().rotation;
    if (x) r = r * Quat::axis_angle({1, 0, 0}, radians);
    if (y) r = r * Quat::axis_angle({0, 1, 0}, radians);
    if (z) r = r * Quat::axis_angle({0, 0, 1}, radians);
}

} // namespace kerbside
