/*
 * Sums frame time to sample the curve, then adds the scaled value to the current world yaw.
 */
#include "props/rotator.hpp"

namespace kerbside {

void Rotator::update() {
    time += delta_time();
    const float v = curve.evaluate(static_cast<float>(time));
    Transform t = object().world();
    const float heading = t.rotation.yaw_degrees() + v * speed;
    t.rotation = Quat::euler_degrees({0, heading, 0});
    object().set_world(t);
}

} // namespace kerbside
