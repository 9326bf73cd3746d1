#include "garage/figure_motion.hpp"

#include "platform/physics/character.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
constexpr float kLegLength = 0.87f; // hip to sole

CharacterController* walker_of(Object* o) {
    for (; o; o = o->parent())
        if (auto* c = o->get<CharacterController>()) return c;
    return nullptr;
}

} // namespace

void FigureMotion::wake() {
    walker_ = walker_of(&object());
    auto p = parts();
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i]) rest_[i] = p[i]->local();
}

void FigureMotion::on_enable() {
    // Shown again (the other figure was switched to): from standing.
    phase_ = pace_ = idle_ = 0;
    pose();
}

void FigureMotion::update() {
    const float dt = static_cast<float>(delta_time());
    if (dt <= 0) return;
    float speed = 0, full = 1;
    if (driven_speed_ >= 0) {
        speed = driven_speed_;
        full = std::max(driven_full_, 0.1f);
    } else if (walker_) {
        Vec3 v = walker_->velocity();
        speed = std::sqrt(v.x * v.x + v.z * v.z);
        full = std::max(walker_->speed, 0.1f);
    }
    // The limbs ease into and out of the walk in about a fifth of a second.
    const float target = std::min(speed / full, 1.0f);
    pace_ += (target - pace_) * std::min(1.0f, dt * 10);
    if (stride > 0) phase_ = std::fmod(phase_ + 2 * kPi * speed * dt / stride, 2 * kPi);
    idle_ = std::fmod(idle_ + dt, 60.0f);
    pose();
}

float FigureMotion::knee_bend(bool left) const {
    // The right leg is half a cycle behind the left. A leg swings forward, its foot passing
    // under the body, while cos(phase) < 0; just after it lands (the first quarter of its
    // stance) the knee gives a little under the weight. Standing, the knees stay soft.
    const float ph = phase_ + (left ? 0.0f : kPi);
    const float through = std::max(0.0f, -std::cos(ph));
    const float landing = std::max(0.0f, -std::sin(2 * ph)) * (std::cos(ph) > 0 ? 1.0f : 0.0f);
    return 2.0f * (1 - pace_) + pace_ * (3.0f + knee * through * through + 0.15f * knee * landing);
}

float FigureMotion::elbow_bend(bool left) const {
    // An arm swings forward against its own leg: the left arm while sin(phase) > 0.
    const float forward = std::max(0.0f, std::sin(phase_) * (left ? 1.0f : -1.0f));
    return elbow * (1 + pace_ * (0.3f + 0.9f * forward));
}

void FigureMotion::pose() {
    const float s = std::sin(phase_);
    const float leg = swing * kDegrees * pace_ * s;
    const float arm = -0.75f * leg;
    // Standing: a breath every four seconds, a sway every seven.
    const float still = 1 - pace_;
    const float breath = std::sin(2 * kPi * idle_ / 4.0f);
    const float sway = std::sin(2 * kPi * idle_ / 7.0f);
    auto place = [&](Object* o, Part part, Vec3 lift, Quat turn) {
        if (!o) return;
        Transform t = rest_[part];
        t.position = t.position + lift;
        t.rotation = turn * t.rotation;
        o->local() = t;
    };
    // The hips sink as the legs part, so the feet stay near the floor: twice a cycle.
    const float drop = 0.8f * kLegLength * (1 - std::cos(leg));
    const Vec3 lift{0, -drop + 0.006f * still * breath, 0};
    place(Body, kBody, lift, Quat::axis_angle({0, 0, 1}, 1.2f * kDegrees * still * sway));
    const float out = (1.5f + 1.5f * breath) * kDegrees * still; // arms ease out as it breathes
    place(ArmL, kArmL, lift, Quat::axis_angle({1, 0, 0}, arm) * Quat::axis_angle({0, 0, 1}, -out));
    place(ArmR, kArmR, lift, Quat::axis_angle({1, 0, 0}, -arm) * Quat::axis_angle({0, 0, 1}, out));
    place(LegL, kLegL, lift, Quat::axis_angle({1, 0, 0}, leg));
    place(LegR, kLegR, lift, Quat::axis_angle({1, 0, 0}, -leg));
    // A bent knee takes the foot back (+X turns -Y towards -Z), a bent elbow the hand forward.
    const Vec3 none{};
    place(ShinL, kShinL, none, Quat::axis_angle({1, 0, 0}, knee_bend(true) * kDegrees));
    place(ShinR, kShinR, none, Quat::axis_angle({1, 0, 0}, knee_bend(false) * kDegrees));
    place(ForearmL, kForearmL, none, Quat::axis_angle({1, 0, 0}, -elbow_bend(true) * kDegrees));
    place(ForearmR, kForearmR, none, Quat::axis_angle({1, 0, 0}, -elbow_bend(false) * kDegrees));
}

} // namespace kerbside
