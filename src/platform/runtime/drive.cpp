/*
 * Merges touch controls, script, keyboard and gamepad into one set of driving or walking inputs,
 * and shows the on-screen controls that belong to the current control mode. Controls are held by
 * handles that may outlive their objects, so dead entries are dropped before the list is used.
 */
#include "platform/runtime/drive.hpp"

#include "platform/runtime/engine.hpp"
#include "platform/runtime/object.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

namespace {

// Opposite keys cancel out, and an arrow pressed with its letter counts once.
Vec2 keys_walk(const Input& in) {
    Vec2 k;
    if (in.key("left") || in.key("a")) k.x -= 1;
    if (in.key("right") || in.key("d")) k.x += 1;
    if (in.key("up") || in.key("w")) k.y += 1;
    if (in.key("down") || in.key("s")) k.y -= 1;
    return k;
}

// Shortens only vectors longer than 1, keeping their direction: (3, 4) has length 5 and becomes
// (0.6, 0.8). A non-finite part gives zero.
Vec2 limit(Vec2 v) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return {};
    float l = std::sqrt(v.x * v.x + v.y * v.y);
    return l > 1 ? v * (1 / l) : v;
}

} // namespace

DriveInput& DriveInput::of(Engine& engine) {
    return engine.service<DriveInput>();
}

DriveControls DriveInput::driving(const Input& in) const {
    Vec2 k = keys_walk(in);
    DriveControls out;
    // For the pedals the strongest source wins.
    out.throttle = clamp_unit(
        std::max({screen_.throttle, script_.throttle, k.y > 0 ? 1.0f : 0.0f, in.gamepad_throttle}));
    out.brake = clamp_unit(
        std::max({screen_.brake, script_.brake, k.y < 0 ? 1.0f : 0.0f, in.gamepad_brake}));
    // Steering adds up instead, so full right on screen and the left key give 0. Clamping each
    // source first keeps an oversized one from drowning the rest.
    out.steer =
        clamp_finite(clamp_finite(screen_.steer, -1, 1) + clamp_finite(script_.steer, -1, 1) + k.x +
                         clamp_finite(in.stick.x, -1, 1),
                     -1, 1);
    out.handbrake =
        screen_.handbrake || script_.handbrake || in.key("space") || in.gamepad_handbrake;
    return out;
}

Vec2 DriveInput::walking(const Input& in) const {
    return limit(limit(screen_walk_) + limit(script_walk_) + keys_walk(in) + limit(in.stick));
}

void DriveInput::drop_gone() {
    registered_.erase(std::remove_if(registered_.begin(), registered_.end(),
                                     [](const Registered& r) { return !r.control; }),
                      registered_.end());
}

void DriveInput::set_control_mode(ControlMode mode) {
    // Set before any control is switched, so one registered meanwhile is compared with the new
    // mode.
    mode_ = mode;
    drop_gone();
    // Hiding one control may end another's scene: copy first.
    auto copy = registered_;
    for (auto& r : copy)
        if (Object* o = r.control.get()) o->set_active(r.mode == mode);
}

void DriveInput::register_control(ControlMode mode, Object& control) {
    drop_gone();
    for (auto& r : registered_)
        if (r.control.get() == &control) {
            // Registering a control again moves it to the new mode without a second entry.
            r.mode = mode;
            control.set_active(mode == mode_);
            return;
        }
    registered_.push_back({mode, control.handle()});
    control.set_active(mode == mode_);
}

void DriveInput::publish_speed(float kmh) {
    speed_kmh_ = std::isfinite(kmh) ? kmh : 0;
}

} // namespace kerbside
