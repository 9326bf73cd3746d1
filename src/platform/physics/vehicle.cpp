// The vehicle's driving logic: inputs to wheel commands, the engine sound, the shared control mode
// and the published speed. The raycast vehicle itself lives with the rest of Bullet in physics.cpp.
#include "platform/physics/vehicle.hpp"

#include "platform/physics/physics.hpp"
#include "platform/runtime/components.hpp"
#include "platform/runtime/scene.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

namespace {

// Input channels that keep their values between steps: writers change them in place through the
// references DriveInput hands out, and driving() and walking() merge them with keys and gamepad at
// each call. A value stays in force until its writer changes it or reset() clears it.
struct Shared {
    DriveControls screen, script;
    Vec2 screen_walk, script_walk;
};
Shared& shared() {
    static Shared s;
    return s;
}

// The handle is weak, so a destroyed control leaves an empty entry, swept out by the next
// set_control_mode() or register_control().
struct Registered {
    ControlMode mode;
    Weak<Object> control;
};
std::vector<Registered>& registered() {
    static std::vector<Registered> list;
    return list;
}

ControlMode g_mode = ControlMode::SteeringWheel;
float g_speed_kmh = 0;
std::uint64_t g_input_counter = 0;

// NaN and infinity become 0, not the nearest bound: clamp(infinity, -1, 1) is 0. The ranges passed
// in this file all contain 0.
float clamp(float v, float lo, float hi) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f;
}
float clamp01(float v) {
    return clamp(v, 0, 1);
}
float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
// The engine's pull falls off linearly to nothing at the top speed.
float fade(float kmh, float top) {
    // With top 200, a speed of 50 leaves 0.75 of the pull and 200 or more leaves none. Negative
    // speeds count as 0, so rolling the wrong way never raises the pull above full.
    return top > 0 ? std::max(0.0f, 1 - std::max(kmh, 0.0f) / top) : 0;
}

Vec2 keys_walk(const Input& in) {
    Vec2 k;
    if (in.key("left") || in.key("a")) k.x -= 1;
    if (in.key("right") || in.key("d")) k.x += 1;
    if (in.key("up") || in.key("w")) k.y += 1;
    if (in.key("down") || in.key("s")) k.y -= 1;
    return k;
}

// Only shortens: (1, 1) becomes about (0.71, 0.71), while a half-pushed stick keeps its length.
Vec2 limit(Vec2 v) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return {};
    float l = std::sqrt(v.x * v.x + v.y * v.y);
    return l > 1 ? v * (1 / l) : v;
}

} // namespace

// --- DriveInput --------------------------------------------------------------------------------

DriveControls& DriveInput::screen() {
    return shared().screen;
}
DriveControls& DriveInput::script() {
    return shared().script;
}
Vec2& DriveInput::screen_walk() {
    return shared().screen_walk;
}
Vec2& DriveInput::script_walk() {
    return shared().script_walk;
}
void DriveInput::reset() {
    shared() = Shared{};
}

DriveControls DriveInput::driving(const Input& in) {
    const Shared& s = shared();
    Vec2 k = keys_walk(in);
    DriveControls out;
    // For the pedals the strongest source wins, so two half-pressed ones do not add up to a full
    // one.
    out.throttle = clamp01(std::max(
        {s.screen.throttle, s.script.throttle, k.y > 0 ? 1.0f : 0.0f, in.gamepad_throttle}));
    out.brake = clamp01(
        std::max({s.screen.brake, s.script.brake, k.y < 0 ? 1.0f : 0.0f, in.gamepad_brake}));
    // Steering sources add up, so opposite ones cancel. Each is clamped first so that none
    // outweighs the rest: a screen value of 5 with the left key held gives 1 - 1 = 0.
    out.steer = clamp(clamp(s.screen.steer, -1, 1) + clamp(s.script.steer, -1, 1) + k.x +
                          clamp(in.stick.x, -1, 1),
                      -1, 1);
    out.handbrake =
        s.screen.handbrake || s.script.handbrake || in.key("space") || in.gamepad_handbrake;
    return out;
}

Vec2 DriveInput::walking(const Input& in) {
    const Shared& s = shared();
    return limit(limit(s.screen_walk) + limit(s.script_walk) + keys_walk(in) + limit(in.stick));
}

// --- VehicleController ---------------------------------------------------------------------------

void VehicleController::set_inputs(float throttle, float brake, float steer, bool handbrake) {
    own_ = {clamp01(throttle), clamp01(brake), clamp(steer, -1, 1), handbrake};
    // The counter is common to all vehicles, so the highest stamp marks the one commanded last; 0
    // means never commanded. driven_vehicle() relies on this.
    input_stamp_ = ++g_input_counter;
}

RigidBody* VehicleController::body() const {
    return object().get<RigidBody>();
}

// Length of the whole velocity, so falling and sideways sliding count and the result is never
// negative; 10 m/s gives 36.
float VehicleController::speed_kmh() const {
    RigidBody* rb = body();
    if (!rb || rb->kinematic() || !rb->simulated()) return 0;
    return length(rb->velocity()) * 3.6f;
}

float VehicleController::forward_speed_kmh() const {
    RigidBody* rb = body();
    if (!rb || rb->kinematic() || !rb->simulated()) return 0;
    // Forward is the object's +Z. The result is negative when rolling backwards, and
    // controls_for_step() picks between braking and driving by that sign.
    Vec3 fwd = object().world().rotation.rotate({0, 0, 1});
    return dot(rb->velocity(), fwd) * 3.6f;
}

void VehicleController::place(Vec3 position, float yaw_degrees) {
    // The wheels start straight at the new place; inputs given through set_inputs() stay in force.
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

// Merges the inputs, turns them into either engine force or deceleration, then splits that over
// the wheels. It also advances steer_angle_ by one step's turn, so a second call in the same step
// would steer twice as fast.
std::array<VehicleController::WheelCommand, 4>
VehicleController::controls_for_step(double h, bool driven_now, const Input& input) {
    DriveControls in = own_;
    if (driven_now) {
        DriveControls s = DriveInput::driving(input);
        in.throttle = std::max(in.throttle, s.throttle);
        in.brake = std::max(in.brake, s.brake);
        in.steer = clamp(in.steer + s.steer, -1, 1);
        in.handbrake = in.handbrake || s.handbrake;
    }
    if (!enabled_) in = {0, 1, 0, false};
    applied_ = in;

    RigidBody* rb = body();
    float mass = rb ? std::max(rb->mass(), 1.0f) : 1000.0f;
    // The default force scales with mass: 1200 kg gets 4080 N, or 3.4 m/s² before fading, and 2448
    // N in reverse.
    float force = motor_force > 0 ? motor_force : 3.4f * mass;
    float reverse_force = 0.6f * force;
    float v = forward_speed_kmh();
    float engine = 0, decel = 0; // decel in m/s² over all four wheels

    reversing_ = false;
    if (reverse_gear_) {
        if (in.throttle > 0) {
            // In reverse gear the throttle first brakes a car still rolling forward, then drives
            // it backwards. fade() gets -v because backward speed is negative here.
            if (v > 1)
                decel = brake_decel * in.throttle;
            else
                engine = -reverse_force * in.throttle * fade(-v, reverse_speed_kmh);
        }
        if (in.brake > 0) {
            engine = 0;
            decel = std::max(decel, brake_decel * in.brake);
        }
    } else if (in.brake > 0) {
        if (v < 1) {
            // Braking at a standstill (or already rolling back) drives backwards.
            reversing_ = true;
            engine = -reverse_force * in.brake * fade(-v, reverse_speed_kmh);
        } else {
            decel = brake_decel * in.brake;
        }
    } else if (in.throttle > 0) {
        // Mirrors the brake pedal's case: a car rolling back faster than 1 km/h is braked before
        // it is driven forward.
        if (v < -1)
            decel = brake_decel * in.throttle;
        else
            engine = force * in.throttle * fade(v, max_speed_kmh);
    }
    // Also reached with the throttle down: at top speed fade() returns 0, so the coasting
    // resistance applies.
    if (engine == 0 && decel == 0) {
        // Rolling resistance; at walking pace the car is held so that it does not creep.
        decel = std::fabs(v) < 1 ? brake_decel : coast_decel;
    }

    float step = static_cast<float>(h);
    // Bullet's brake is an impulse per wheel per step.
    float brake = mass * decel * step / 4;
    // Shared by the two rear wheels, hence the 2. With 1200 kg, brake_decel 8 and a 0.02 s step,
    // each gets 144 N·s, against 48 per wheel from the full foot brake.
    float hand = in.handbrake ? mass * brake_decel * 1.5f * step / 2 : 0;

    // Less steering lock at speed.
    float kmh = std::fabs(v);
    // The lock shrinks evenly up to 100 km/h and stays there: 35 and 10 degrees give 22.5 at 50
    // km/h. The last factor turns degrees into radians.
    float lock = lerp(max_steer_degrees, steer_at_speed_degrees, clamp01(kmh / 100)) * 0.0174533f;
    float target = in.steer * lock;
    // steer_rate counts full locks per second: at 2, the wheels need half a second from straight
    // to max_steer_degrees.
    float max_turn = steer_rate * max_steer_degrees * 0.0174533f * step;
    steer_angle_ += clamp(target - steer_angle_, -max_turn, max_turn);

    std::array<WheelCommand, 4> cmd{};
    // Any setting other than Front or Rear powers both axles, so driven_wheels is 2 or 4 and the
    // division below is never by zero.
    bool front_driven = drive != Drive::Rear, rear_driven = drive != Drive::Front;
    int driven_wheels = (front_driven ? 2 : 0) + (rear_driven ? 2 : 0);
    for (int i = 0; i < 4; ++i) {
        bool front = i < 2;
        bool powered = front ? front_driven : rear_driven;
        cmd[i].steer = front ? steer_angle_ : 0;
        // Bullet ignores the brake of a wheel that has engine force.
        cmd[i].engine =
            powered && !(in.handbrake && !front) ? engine / static_cast<float>(driven_wheels) : 0;
        cmd[i].brake = brake;
        // The larger of the two brakes applies, not their sum.
        if (in.handbrake && !front) cmd[i].brake = std::max(brake, hand);
    }
    return cmd;
}

// Works from applied_ and reversing_ as the last controls_for_step() left them.
void VehicleController::update_sound() {
    float kmh = std::fabs(forward_speed_kmh());
    // Revs peak at 60% of top speed: with 200 km/h, at 120. The floor of 1 keeps the divisor above
    // zero.
    float rev = clamp01(kmh / std::max(max_speed_kmh * 0.6f, 1.0f));
    bool pulling = applied_.throttle > 0.05f || reversing_;
    float push = reversing_ ? applied_.brake : applied_.throttle;
    // Lets the engine rev at a standstill: full pedal gives at least 0.3 here and at least half
    // the volume range below.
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

// --- Shared state ------------------------------------------------------------------------------

ControlMode VehicleController::control_mode() {
    return g_mode;
}

void VehicleController::set_control_mode(ControlMode mode) {
    g_mode = mode;
    auto& list = registered();
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const Registered& r) { return !r.control; }),
        list.end());
    // Hiding one control may end another's scene: copy first.
    auto copy = list;
    // Each handle is looked up only when its turn comes, since an earlier set_active() may have
    // destroyed the object.
    for (auto& r : copy)
        if (Object* o = r.control.get()) o->set_active(r.mode == mode);
}

void VehicleController::register_control(ControlMode mode, Object& control) {
    auto& list = registered();
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const Registered& r) { return !r.control; }),
        list.end());
    for (auto& r : list)
        if (r.control.get() == &control) {
            // Registering an object again changes its mode; a second entry would let two modes
            // switch the same object on and off.
            r.mode = mode;
            control.set_active(mode == g_mode);
            return;
        }
    list.push_back({mode, control.handle()});
    control.set_active(mode == g_mode);
}

float VehicleController::current_speed_kmh() {
    return g_speed_kmh;
}
void VehicleController::publish_speed(float kmh) {
    g_speed_kmh = std::isfinite(kmh) ? kmh : 0;
}

// The first usable vehicle flagged as driven wins, in attachment order. Failing that, the one with
// the latest set_inputs() call: of stamps 0, 4 and 7, the 7. Null when neither exists.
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

// Leaves the controls' visibility as it is and keeps g_input_counter running, so new stamps still
// exceed those of surviving vehicles.
void VehicleController::reset_shared_state() {
    g_mode = ControlMode::SteeringWheel;
    g_speed_kmh = 0;
    registered().clear();
    DriveInput::reset();
}

} // namespace kerbside
