/*
 * While the pointer is held, each frame compares its movement with the value stored by the frame
 * before, and the difference sets the turn's size and direction.
 */
#include "props/rot_object.hpp"

#include "platform/runtime/engine.hpp"

#include <cmath>

namespace kerbside {

void rotObject::update() {
    const Input& in = engine().input();
    const float a = in.mouse_x;
    if (in.pointer_went_down) {
        f_difX = 0;
        return;
    }
    if (in.pointer_held) {
        f_difX = std::fabs(f_lastX - a);
        Quat& r = object().local().rotation;
        constexpr float k = 3.14159265358979f / 180.0f;
        if (f_lastX < a) {
            i_direction = 1;
            r = r * Quat::axis_angle({0, 1, 0}, f_difX * k);
        } else if (f_lastX > a) {
            i_direction = -1;
            r = r * Quat::axis_angle({0, 1, 0}, -f_difX * k);
        }
        // Stored negated, so the next frame's difference is really a sum: 3 then 2 gives |-3 - 2|
        // = 5 degrees.
        f_lastX = -a;
        return;
    }
    // Let go: the turn size eases back towards its rest value, but nothing turns.
    if (f_difX > 0.5f) f_difX -= 0.05f;
    if (f_difX < 0.5f) f_difX += 0.05f;
}

} // namespace kerbside
