// The driven car: a raycast vehicle on a rigid body, its inputs and its engine sound. The inputs
// it shares with the on-screen controls, the control mode and the published speed are the
// engine's DriveInput.
//
// Scene-file key "vehicle" (on an object with a "body"); every field is optional:
//   {"driven": true, "motor_force": 4000, "brake": 8, "max_speed": 150, "reverse_speed": 20,
//    "steer": 35, "steer_at_speed": 8, "drive": "rear" | "front" | "all",
//    "wheels": [[-0.8, 0.3, 1.3], [0.8, 0.3, 1.3], [-0.8, 0.3, -1.3], [0.8, 0.3, -1.3]],
//    "wheel_radius": 0.35, "suspension": 0.3, "stiffness": 40, "friction": 1.6,
//    "wheel_objects": ["FL", "FR", "RL", "RR"],
//    "engine_sound": "Engine", "min_pitch": 0.8, "max_pitch": 2, "min_volume": 0.35,
//    "max_volume": 1, "idle_volume": 0.25}
// Wheels are front-left, front-right, rear-left, rear-right, in the body's axes (forward +Z,
// right +X, up +Y), at the top of their suspension; by default they sit at the corners of the
// body's first box collider. Steer −1 is full left, +1 full right.
#pragma once

#include "platform/runtime/drive.hpp"
#include "platform/runtime/input.hpp"
#include "platform/runtime/math.hpp"
#include "platform/runtime/object.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace kerbside {

class AudioSource;
class Engine;
class RigidBody;
class Scene;

namespace physics_detail {
struct VehicleState;
struct Access;
} // namespace physics_detail

class VehicleController final : public Component {
public:
    static constexpr const char* kind_name = "vehicle";
    enum class Drive { Rear, Front, All };

    // The car that takes the shared inputs and whose speed is published.
    bool driven = false;
    // Newtons over all driven wheels; 0 means 3.4 m/s² for the body's mass. Fades to nothing
    // at max_speed_kmh.
    float motor_force = 0;
    float brake_decel = 8;    // m/s² at full brake
    float coast_decel = 0.4f; // m/s² with no pedal pressed
    float max_speed_kmh = 150;
    float reverse_speed_kmh = 20;
    float max_steer_degrees = 35;     // at a standstill
    float steer_at_speed_degrees = 8; // from 100 km/h up
    float steer_rate = 3; // how fast the front wheels follow the steer input, per second
    Drive drive = Drive::Rear;
    // The wheels' tops of suspension in the body's axes; empty: from the body's box.
    std::vector<Vec3> wheel_positions;
    float wheel_radius = 0.35f;
    float suspension_rest = 0.3f;
    float suspension_stiffness = 40;
    float friction_slip = 1.6f;
    std::array<Object*, 4> wheel_objects{}; // drawn wheels, optional

    // Engine sound: pitch runs from min to max with the engine speed; the volume from min to max
    // under throttle, from idle towards min when coasting.
    AudioSource* engine_sound = nullptr;
    float min_pitch = 0.8f, max_pitch = 2.0f;
    float min_volume = 0.35f, max_volume = 1.0f, idle_volume = 0.25f;

    // Off: no engine, brakes held.
    bool enabled() const { return enabled_; }
    void set_enabled(bool on) { enabled_ = on; }

    // Its own inputs (scripts, tests, AI), held until changed; this car becomes the driven one
    // unless another is marked driven.
    void set_inputs(float throttle, float brake, float steer, bool handbrake = false);
    const DriveControls& own_inputs() const { return own_; }
    // What it drove with in the last step (own and, when driven, shared inputs).
    const DriveControls& applied_inputs() const { return applied_; }

    // In reverse gear the throttle drives backwards. In drive, braking from a standstill
    // reverses too.
    bool reverse_gear() const { return reverse_gear_; }
    void set_reverse_gear(bool on) { reverse_gear_ = on; }
    void toggle_gear() { reverse_gear_ = !reverse_gear_; }

    // |velocity| × 3.6; 0 for a kinematic body.
    float speed_kmh() const;
    // Along its heading, negative backwards.
    float forward_speed_kmh() const;
    float steer_degrees() const { return steer_angle_ * 57.29578f; }
    float engine_pitch() const { return pitch_; }
    float engine_volume() const { return volume_; }
    int wheels_on_ground() const;
    // 1 while every wheel grips; less when the tyres slide (the least of the four).
    float grip() const;
    // Puts the car there at rest, wheels settled.
    void place(Vec3 position, float yaw_degrees);
    RigidBody* body() const;

    // The engine's control mode and published speed (its DriveInput), for game code.
    static ControlMode control_mode(Engine& engine);
    // Shows the controls registered for this mode and hides the others.
    static void set_control_mode(Engine& engine, ControlMode mode);
    // The driven car's speed in km/h, published once per frame; 0 without one.
    static float current_speed_kmh(Engine& engine);
    // The driven car of a scene: the first shown, enabled one marked driven, else the last one
    // that was given inputs, else none.
    static VehicleController* driven_vehicle(Scene& scene);

    void on_attach() override;
    void on_detach() override;

private:
    friend struct physics_detail::Access;
    struct WheelCommand {
        float engine = 0, brake = 0, steer = 0;
    };
    // Turns the inputs into wheel commands for the next step.
    std::array<WheelCommand, 4> controls_for_step(double h, bool driven_now, const Input& input);
    void update_sound();

    physics_detail::VehicleState* state_ = nullptr;
    class PhysicsWorld* world_ = nullptr;
    bool enabled_ = true;
    bool reverse_gear_ = false;
    bool reversing_ = false; // driving backwards in drive (brake held from a standstill)
    DriveControls own_, applied_;
    float steer_angle_ = 0; // radians, front wheels
    float pitch_ = 1, volume_ = 0;
    std::uint64_t input_stamp_ = 0;
};

} // namespace kerbside
