// The vehicle's driving logic: inputs to wheel commands and the engine sound. The raycast vehicle
// itself lives with the rest of Bullet in physics.cpp.
#include "platform/physics/vehicle.hpp"

#include "platform/physics/physics.hpp"
#include "platform/runtime/components.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/runtime/scene.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

namespace {

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
// The engine's pull falls off linearly to nothing at the top speed.
float fade(float kmh, float top) {
    // Negative speeds count as a standstill and give full pull; a top of 0 or less gives none. At
    // 75 km/h with a top of 150 the result is 0.5.
    return top > 0 ? std::max(0.0f, 1 - std::max(kmh, 0.0f) / top) : 0;
}

} // namespace

// --- VehicleController ---------------------------------------------------------------------------

void VehicleController::set_inputs(float throttle, float brake, float steer, bool handbrake) {
    own_ = {clamp_unit(throttle), clamp_unit(brake), clamp_finite(steer, -1, 1), handbrake};
    // driven_vehicle() chooses the highest stamp when no usable car is marked driven, and reads 0
    // as never given inputs.
    input_stamp_ = DriveInput::of(object().scene().engine()).next_input_stamp();
}

RigidBody* VehicleController::body() const {
    return object().get<RigidBody>();
}

float VehicleController::speed_kmh() const {
    RigidBody* rb = body();
    if (!rb || rb->kinematic() || !rb->simulated()) return 0;
    return length(rb->velocity()) * 3.6f;
}

float VehicleController::forward_speed_kmh() const {
    RigidBody* rb = body();
    if (!rb || rb->kinematic() || !rb->simulated()) return 0;
    // Projecting on the object's +Z leaves out sideways motion: a car sliding purely sideways at
    // 10 m/s reads 0 here but 36 in speed_kmh().
    Vec3 fwd = object().world().rotation.rotate({0, 0, 1});
    return dot(rb->velocity(), fwd) * 3.6f;
}

void VehicleController::place(Vec3 position, float yaw_degrees) {
    // Without this the car would arrive with its front wheels still turned. The inputs held in
    // own_ are kept across the move.
    steer_angle_ = 0;
    reversing_ = false;
    if (RigidBody* rb = body()) {
        rb->teleport(position, Quat::euler_degrees({0, yaw_degrees, 0}));
    } else {
        Transform w = object().world();
        w.position = position;
        w.rotation = Quat::euler_degrees({0, yaw_degrees, 0});
        object().set_world(w);
    }
}

// Merges the inputs, turns pedals, gear and speed into either an engine force or a deceleration,
// then splits that over the wheels. It also updates applied_ and reversing_ for update_sound() and
// moves steer_angle_ on by one step, so it must run once per step.
std::array<VehicleController::WheelCommand, 4>
VehicleController::controls_for_step(double h, bool driven_now, const Input& input) {
    DriveControls in = own_;
    if (driven_now) {
        DriveControls s = DriveInput::of(object().scene().engine()).driving(input);
        // The stronger pedal wins, while steering adds up: own 0.5 and shared −0.5 cancel to 0.
        in.throttle = std::max(in.throttle, s.throttle);
        in.brake = std::max(in.brake, s.brake);
        in.steer = clamp_finite(in.steer + s.steer, -1, 1);
        in.handbrake = in.handbrake || s.handbrake;
    }
    if (!enabled_) in = {0, 1, 0, false};
    applied_ = in;

    RigidBody* rb = body();
    float mass = rb ? std::max(rb->mass(), 1.0f) : 1000.0f;
    float force = motor_force > 0 ? motor_force : 3.4f * mass;
    float reverse_force = 0.6f * force;
    float v = forward_speed_kmh();
    float engine = 0, decel = 0; // decel in m/s² over all four wheels

    reversing_ = false;
    if (reverse_gear_) {
        if (in.throttle > 0) {
            // A car still rolling forward is braked first; the backward push starts only at 1 km/h
            // or less.
            if (v > 1)
                decel = brake_decel * in.throttle;
            else
                engine = -reverse_force * in.throttle * fade(-v, reverse_speed_kmh);
        }
        if (in.brake > 0) {
            // In reverse gear the brake overrides the throttle and never turns into a drive.
            engine = 0;
            decel = std::max(decel, brake_decel * in.brake);
        }
    } else if (in.brake > 0) {
        if (v < 1) {
            // Braking at a standstill (or already rolling back) drives backwards.
            reversing_ = true;
            // A 1200 kg car with default force has 2448 N in reverse; at −10 km/h and a reverse
            // speed of 20 the fade halves that to 1224 N.
            engine = -reverse_force * in.brake * fade(-v, reverse_speed_kmh);
        } else {
            decel = brake_decel * in.brake;
        }
    } else if (in.throttle > 0) {
        if (v < -1)
            decel = brake_decel * in.throttle;
        else
            engine = force * in.throttle * fade(v, max_speed_kmh);
    }
    // Full throttle at or above the top speed also ends up here, because fade() then gives 0.
    if (engine == 0 && decel == 0) {
        // Rolling resistance; at walking pace the car is held so that it does not creep.
        decel = std::fabs(v) < 1 ? brake_decel : coast_decel;
    }

    float step = static_cast<float>(h);
    // Bullet's brake is an impulse per wheel per step.
    float brake = mass * decel * step / 4;
    // Only two wheels take the handbrake, hence the half. With 1200 kg, 8 m/s² and a step of 0.02
    // s each gets 144 N·s, against 48 from a full foot brake.
    float hand = in.handbrake ? mass * brake_decel * 1.5f * step / 2 : 0;

    // Less steering lock at speed.
    float kmh = std::fabs(v);
    // With the defaults the lock is 35 degrees at rest, 21.5 at 50 km/h and 8 from 100 km/h up,
    // converted to radians.
    float lock =
        lerp(max_steer_degrees, steer_at_speed_degrees, clamp_unit(kmh / 100)) * 0.0174533f;
    float target = in.steer * lock;
    // Based on the standstill lock at every speed: 3 × 35 gives 105 degrees per second, or 2.1 in
    // a step of 0.02 s.
    float max_turn = steer_rate * max_steer_degrees * 0.0174533f * step;
    steer_angle_ += clamp_finite(target - steer_angle_, -max_turn, max_turn);

    std::array<WheelCommand, 4> cmd{};
    bool front_driven = drive != Drive::Rear, rear_driven = drive != Drive::Front;
    // Either 2 or 4, so the division below is never by zero. The share per wheel stays the same
    // when the handbrake cuts the rear ones, which leaves an all-wheel-drive car half its force.
    int driven_wheels = (front_driven ? 2 : 0) + (rear_driven ? 2 : 0);
    for (int i = 0; i < 4; ++i) {
        bool front = i < 2;
        bool powered = front ? front_driven : rear_driven;
        cmd[i].steer = front ? steer_angle_ : 0;
        // Bullet ignores the brake of a wheel that has engine force.
        cmd[i].engine =
            powered && !(in.handbrake && !front) ? engine / static_cast<float>(driven_wheels) : 0;
        cmd[i].brake = brake;
        if (in.handbrake && !front) cmd[i].brake = std::max(brake, hand);
    }
    return cmd;
}

void VehicleController::update_sound() {
    float kmh = std::fabs(forward_speed_kmh());
    float rev = clamp_unit(kmh / std::max(max_speed_kmh * 0.6f, 1.0f));
    bool pulling = applied_.throttle > 0.05f || reversing_;
    // While reversing in drive the brake pedal acts as the throttle, so the sound follows it.
    float push = reversing_ ? applied_.brake : applied_.throttle;
    // Lets the pedal be heard at a standstill: full throttle lifts rev to 0.3, for a default pitch
    // of 1.16 and, through the 0.5 below, a volume of 0.675.
    rev = std::max(rev, 0.3f * push);
    pitch_ = lerp(min_pitch, max_pitch, rev);
    volume_ = pulling ? lerp(min_volume, max_volume, std::max(rev, 0.5f * push))
                      : lerp(idle_volume, min_volume, rev);
    if (!engine_sound || engine_sound->object().destroyed()) return;
    engine_sound->set_pitch(pitch_);
    engine_sound->set_volume(volume_);
    if (!engine_sound->clip.empty() && engine_sound->object().shown() &&
        !engine_sound->is_playing())
        engine_sound->play();
}

// --- The engine's driving state
// ------------------------------------------------------------------------------

ControlMode VehicleController::control_mode(Engine& engine) {
    return DriveInput::of(engine).control_mode();
}
void VehicleController::set_control_mode(Engine& engine, ControlMode mode) {
    DriveInput::of(engine).set_control_mode(mode);
}
float VehicleController::current_speed_kmh(Engine& engine) {
    return DriveInput::of(engine).speed_kmh();
}

// Returns null in a scene without a physics world instead of making one. A marked car that is
// hidden or disabled does not block the fallback to input stamps.
VehicleController* VehicleController::driven_vehicle(Scene& scene) {
    auto* w = scene.system<PhysicsWorld>();
    if (!w) return nullptr;
    auto usable = [](const VehicleController* v) {
        return v->enabled_ && v->object().shown() && !v->object().destroyed();
    };
    for (VehicleController* v : w->vehicles())
        if (v->driven && usable(v)) return v;
    VehicleController* best = nullptr;
    for (VehicleController* v : w->vehicles())
        if (v->input_stamp_ > 0 && usable(v) && (!best || v->input_stamp_ > best->input_stamp_))
            best = v;
    return best;
}

} // namespace kerbside
