/*
 * Moves the walking character by capsule sweeps and steers the camera that trails a target. A
 * character step runs in a fixed order: input, direction relative to the camera, slide along
 * walls, fall, measured velocity, turn, animation switch. The velocity comes from the ground
 * really covered, so a blocked walker does not play its walk. The camera takes a wanted place and
 * gaze from the view in force, or else from its mode, and then jumps there or eases towards it.
 * Clearing placed_ makes the next follow() that runs jump.
 */
#include "platform/physics/character.hpp"

#include "platform/physics/physics.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/animation.hpp"
#include "platform/runtime/components.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kLift = 0.02f; // walking sweeps run this far above the floor
constexpr float kSkin = 0.01f; // kept between the capsule and what it runs into
constexpr float kSnap = 0.1f;  // a grounded character follows a floor this far down

// Brings a finite angle into -180..180, so that a turn takes the short way: from -170 to 170 the
// difference is 340, which becomes -20.
float wrap_degrees(float d) {
    while (d > 180)
        d -= 360;
    while (d < -180)
        d += 360;
    return d;
}

} // namespace

void CharacterController::teleport(Vec3 feet, float yaw_degrees) {
    Transform w = object().world();
    w.position = feet;
    w.rotation = Quat::euler_degrees({0, yaw_degrees, 0});
    object().set_world(w);
    velocity_ = {};
    fall_speed_ = 0;
}

void CharacterController::step(double h, const Input& input) {
    Object& o = object();
    // The velocity below divides by dt, so a step of no length must leave here.
    if (!world_ || h <= 0) return;
    float dt = static_cast<float>(h);
    // Switched off, only the input is zero; the rest of the step still runs, so gravity acts and
    // "walking" goes off.
    Vec2 in =
        enabled_ ? own_walk_ + DriveInput::of(object().scene().engine()).walking(input) : Vec2{};
    float amount = std::sqrt(in.x * in.x + in.y * in.y);
    if (!std::isfinite(amount)) in = {}, amount = 0;
    // Only the excess over 1 is cut: (1, 1) has length 1.41 and becomes (0.71, 0.71), while a
    // half-pushed stick keeps its slower walk.
    if (amount > 1) in = in * (1 / amount), amount = 1;

    // "Forward" is where the camera looks, flattened.
    float heading = 0;
    if (camera && !camera->destroyed())
        heading = camera->world().rotation.yaw_degrees() * kPi / 180;
    Vec3 fwd{std::sin(heading), 0, std::cos(heading)};
    Vec3 right{std::cos(heading), 0, -std::sin(heading)};
    Vec3 dir = right * in.x + fwd * in.y;

    Transform w = o.world();
    Vec3 feet = w.position;
    float half = height * 0.5f;
    Vec3 pos = feet + Vec3{0, half + kLift, 0};

    // Walk, sliding along whatever is in the way.
    Vec3 remaining = dir * (speed * dt);
    // Each pass walks up to the obstacle and turns the rest of the way along it; four passes
    // settle a corner, and any way still left is dropped.
    for (int i = 0; i < 4 && length(remaining) > 1e-6f; ++i) {
        auto hit = world_->sweep_capsule(radius, height, pos, pos + remaining, &o);
        if (!hit) {
            pos += remaining;
            break;
        }
        float len = length(remaining);
        // The skin is turned into a share of this sweep. With 0.07 m to go and a hit at 0.5, safe
        // is 0.5 - 0.143 = 0.357, so it stops 0.025 m on, 0.01 m short of contact.
        float safe = std::max(0.0f, hit->fraction - kSkin / len);
        pos += remaining * safe;
        // Flattened, so that sliding never lifts or sinks the character. A purely vertical normal
        // leaves no wall direction, and the walk ends there.
        Vec3 n{hit->normal.x, 0, hit->normal.z};
        n = normalized(n);
        if (length(n) == 0) break;
        Vec3 left = remaining * (1 - safe);
        remaining = left - n * dot(left, n);
    }

    // Fall onto (or stay on) what is below.
    Vec3 new_feet{pos.x, feet.y, pos.z};
    if (gravity) {
        fall_speed_ += 9.81f * dt;
        // The sweep starts kLift above the feet, so that much is added back. The snap applies only
        // when the last step ended on a floor; it keeps the feet down on steps and slopes.
        float drop = kLift + fall_speed_ * dt + (grounded_ ? kSnap : 0);
        auto hit = world_->sweep_capsule(radius, height, pos, pos - Vec3{0, drop, 0}, &o);
        if (hit) {
            new_feet.y = pos.y - drop * hit->fraction - half;
            fall_speed_ = 0;
            grounded_ = true;
        } else {
            new_feet.y = pos.y - drop - half;
            grounded_ = false;
        }
    } else {
        grounded_ = true;
        fall_speed_ = 0;
    }

    velocity_ = (new_feet - feet) * (1 / dt);
    float flat = std::sqrt(velocity_.x * velocity_.x + velocity_.z * velocity_.z);
    // Both are needed: pushing against a wall gives input without movement, and being carried down
    // by a fall gives movement without input.
    moving_ = amount > 0.05f && flat > 0.05f;

    // Turn towards where it is asked to go.
    Quat rot = w.rotation;
    if (amount > 0.05f) {
        float want = std::atan2(dir.x, dir.z) * 180 / kPi;
        float have = rot.yaw_degrees();
        float diff = wrap_degrees(want - have);
        float turn = turn_speed_degrees * dt;
        // The clamp stops the turn exactly on the wanted heading. At 540 degrees a second and dt
        // 0.02 one step turns at most 10.8.
        float yaw = have + std::clamp(diff, -turn, turn);
        rot = Quat::euler_degrees({0, yaw, 0});
    }
    w.position = new_feet;
    w.rotation = rot;
    o.set_world(w);

    Animation* anim = animation ? animation : o.get<Animation>();
    if (anim && anim->get_bool("walking") != moving_) anim->set_bool("walking", moving_);
}

// --- FollowCamera --------------------------------------------------------------------------------

void FollowCamera::snap() {
    placed_ = false;
    follow(0);
}

void FollowCamera::on_shown_changed(bool shown) {
    if (shown) placed_ = false;
    if (!shown) view_owner_ = nullptr;
    easing_back_ = false;
}

void FollowCamera::begin_view(const void* owner, Vec3 eye, Vec3 look_at) {
    if (!owner) return;
    view_owner_ = owner;
    view_eye_ = eye;
    view_look_ = look_at;
}

// An owner whose view was replaced by a later one cannot end that later view.
void FollowCamera::end_view(const void* owner) {
    if (!owner || owner != view_owner_) return;
    view_owner_ = nullptr;
    easing_back_ = true;
}

void FollowCamera::set_mode(Mode m) {
    if (m == mode) return;
    mode = m;
    placed_ = false;
    speed_share_ = 0;
    turn_lead_ = 0;
}

void FollowCamera::follow(double dt) {
    Object& self = object();
    if (!target || target->destroyed() || !self.shown()) return;
    Transform t = target->world();
    Camera* lens = self.get<Camera>();
    // Read once, before the first write to the lens; read again later, it would take in the
    // widening and grow with each frame.
    if (lens && base_fov_ < 0) base_fov_ = lens->fov_degrees;
    const float step = static_cast<float>(dt);
    // The exponential makes easing independent of the frame rate: at smoothing 5, one step of 0.02
    // s covers 9.5% of the gap, the same as two of 0.01 s.
    const float ease = placed_ && smoothing > 0 ? 1 - std::exp(-smoothing * step) : 1;
    const float car_yaw = t.rotation.yaw_degrees();
    float turn = car_yaw - last_yaw_;
    if (turn > 180) turn -= 360;
    if (turn < -180) turn += 360;
    // Kept up to date in every mode and during views, so the first turn measured afterwards spans
    // one frame.
    last_yaw_ = car_yaw;
    float fov = base_fov_;
    Vec3 want = view_eye_, want_look = view_look_;
    if (!view_owner_ && mode == Mode::Seat) {
        // Fixed to the car: no easing, or the dashboard would swim against the road.
        Transform w = self.world();
        w.position = t.position + t.rotation.rotate(seat_eye);
        w.rotation = Quat::euler_degrees({4, car_yaw, 0});
        self.set_world(w);
        if (lens && base_fov_ > 0) lens->fov_degrees = base_fov_ + 8;
        placed_ = true;
        // A point ahead is remembered so that a view begun from the seat swings its gaze from
        // there.
        look_ = w.position + w.rotation.rotate({0, 0, 10});
        easing_back_ = false;
        return;
    }
    if (!view_owner_ && mode == Mode::Above) {
        Transform w = self.world();
        w.position = t.position + Vec3{0, above_height, 0};
        w.rotation = Quat::euler_degrees({90, car_yaw, 0});
        self.set_world(w);
        if (lens && base_fov_ > 0) lens->fov_degrees = base_fov_;
        placed_ = true;
        look_ = t.position;
        easing_back_ = false;
        return;
    }
    if (!view_owner_) {
        float yaw = follow_heading ? car_yaw : 0;
        // Faster: wider and a little lower, so that speed reads on the screen.
        float kmh = 0;
        if (const auto* v = target->get<VehicleController>()) kmh = std::fabs(v->speed_kmh());
        float share = full_speed_kmh > 0 ? std::clamp(kmh / full_speed_kmh, 0.0f, 1.0f) : 0;
        speed_share_ += (share - speed_share_) * ease;
        fov = base_fov_ + widen_degrees * speed_share_;
        Vec3 off = offset;
        off.y -= drop * speed_share_;
        want = t.position + Quat::euler_degrees({0, yaw, 0}).rotate(off);
        // Into a turn the gaze leads towards its inside, from how fast the car's heading turns.
        float rate = placed_ && step > 1e-5f ? turn / step : 0; // degrees a second
        // 40 degrees a second lead by 1.6 m; from 62.5 on the lead stays at 2.5 m.
        float lead = std::clamp(rate * 0.04f, -2.5f, 2.5f);
        turn_lead_ += (lead - turn_lead_) * ease;
        want_look = t.position + Vec3{0, look_height, 0} +
                    Quat::euler_degrees({0, car_yaw, 0}).rotate({turn_lead_, 0, 0});
    }
    if (lens && base_fov_ > 0) lens->fov_degrees = fov;
    Transform w = self.world();
    Vec3 pos = want;
    Vec3 at = want_look;
    if (placed_ && smoothing > 0) {
        float k = 1 - std::exp(-smoothing * static_cast<float>(dt));
        pos = lerp(w.position, want, k);
        // Into a view and back out of it the gaze swings too; plain following looks straight
        // at the target.
        if (view_owner_ || easing_back_) at = lerp(look_, want_look, k);
        if (!view_owner_ && length(at - want_look) < 0.02f) easing_back_ = false;
    } else {
        easing_back_ = false;
    }
    placed_ = true;
    look_ = at;
    Vec3 look = at - pos;
    float flat = std::sqrt(look.x * look.x + look.z * look.z);
    // With the eye almost on the looked-at point there is no direction to take, so the old
    // rotation stays.
    if (length(look) > 1e-4f) {
        float cam_yaw = std::atan2(look.x, look.z) * 180 / kPi;
        float pitch = std::atan2(-look.y, flat) * 180 / kPi;
        w.rotation = Quat::euler_degrees({pitch, cam_yaw, 0});
    }
    w.position = pos;
    self.set_world(w);
}

} // namespace kerbside
