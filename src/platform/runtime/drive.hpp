// The driving state one engine's scenes share: the inputs every vehicle and walking character
// read besides their own, how the on-screen controls are shown, and the driven car's speed.
// Each engine has its own (DriveInput::of), so two engines in one process drive apart.
#pragma once

#include "platform/runtime/handle.hpp"
#include "platform/runtime/input.hpp"
#include "platform/runtime/math.hpp"

#include <cstdint>
#include <vector>

namespace kerbside {

class Engine;
class Object;

// How the driving controls are shown on screen; kept across scenes until set again.
enum class ControlMode { SteeringWheel, TouchButtons };

struct DriveControls {
    float throttle = 0, brake = 0; // 0..1
    float steer = 0;               // −1 (left) .. 1 (right)
    bool handbrake = false;
};

// The on-screen controls write their part every frame, the script holds its part until changed;
// the keyboard (arrows / WASD, space = handbrake) and the first gamepad are read from the input.
class DriveInput {
public:
    static DriveInput& of(Engine& engine);

    DriveControls& screen() { return screen_; }
    DriveControls& script() { return script_; }
    // Walking: x right, y forward, length at most 1.
    Vec2& screen_walk() { return screen_walk_; }
    Vec2& script_walk() { return script_walk_; }

    // All sources together: the largest throttle and brake, the steers added (and clamped).
    DriveControls driving(const Input& input) const;
    Vec2 walking(const Input& input) const;

    ControlMode control_mode() const { return mode_; }
    // Shows the controls registered for this mode and hides the others.
    void set_control_mode(ControlMode mode);
    // An on-screen control shown only in this mode (kept as a weak handle).
    void register_control(ControlMode mode, Object& control);

    // The driven car's speed in km/h, published once per frame; 0 without one.
    float speed_kmh() const { return speed_kmh_; }
    void publish_speed(float kmh);

    // Rising with every call: which car was given inputs last.
    std::uint64_t next_input_stamp() { return ++input_counter_; }

private:
    struct Registered {
        ControlMode mode;
        Weak<Object> control;
    };
    void drop_gone();

    DriveControls screen_, script_;
    Vec2 screen_walk_, script_walk_;
    ControlMode mode_ = ControlMode::SteeringWheel;
    std::vector<Registered> registered_;
    float speed_kmh_ = 0;
    std::uint64_t input_counter_ = 0;
};

} // namespace kerbside
