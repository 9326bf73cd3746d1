/*
 * Each frame steps the object's world pose towards the target picked by the course number, with
 * both step sizes scaled by frame time.
 */
#include "props/mover.hpp"

#include "shell/run_wide.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

Vec3 move_towards(Vec3 from, Vec3 target, float max_distance) {
    const Vec3 d = target - from;
    const float sq = dot(d, d);
    // The zero test also covers a negative distance, which would otherwise divide by zero at the
    // target.
    if (sq == 0 || (max_distance >= 0 && sq <= max_distance * max_distance)) return target;
    return from + d * (max_distance / std::sqrt(sq));
}

Quat rotate_towards(Quat from, Quat target, float max_degrees) {
    // A quaternion and its negation are the same orientation, hence fabs; the cap keeps rounding
    // from pushing acos out of its domain.
    const float c = std::min(
        std::fabs(from.x * target.x + from.y * target.y + from.z * target.z + from.w * target.w),
        1.0f);
    const float angle = c > 0.999999f ? 0.0f : 2.0f * std::acos(c) * 57.2957795f;
    if (angle == 0) return target;
    // With 90 degrees left and 30 allowed, the fraction is 1/3.
    return slerp(from, target, std::min(1.0f, max_degrees / angle));
}

void Mover::update() {
    const int level = run_wide::MainMenuValues::LevelNoM2;
    if (level < 0 || static_cast<std::size_t>(level) >= target.size()) return;
    const Transform to = target[static_cast<std::size_t>(level)]->world();
    const auto dt = static_cast<float>(delta_time());
    Transform t = object().world();
    t.position = move_towards(t.position, to.position, moveSpeed * dt);
    t.rotation = rotate_towards(t.rotation, to.rotation, speed * dt);
    object().set_world(t);
}

} // namespace kerbside
