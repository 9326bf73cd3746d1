// On-screen driving and walking controls. They sit on UI objects (so the game places them with
// anchors and the renderer draws their panels and images) and write the shared DriveInput every
// frame; vehicles and walking characters read it together with the keyboard and the gamepad.
//
// Scene-file keys (on objects with "ui"):
//   "steering_wheel": {"max_degrees": 450, "return_speed": 720}
//       drag round with a finger; springs back when let go; drawn turned (UiRect rotation).
//       Shown in the steering-wheel control mode.
//   "steer_button":   {"direction": "left" | "right"}  held: full steer (needs a "button").
//       Shown in the touch-buttons control mode.
//   "pedal":          {"kind": "throttle" | "brake" | "handbrake"}  held (needs a "button").
//   "joystick":       {"radius": 90, "knob": "Knob"}
//       drag within the circle to walk; the knob (a child with "ui") follows the finger and
//       returns to the centre when let go.
//   "control_mode":   "wheel" | "buttons"  shows any object only in that control mode.
// Several fingers work at once: one on the wheel, one on a pedal.
#pragma once

#include "platform/runtime/drive.hpp"
#include "platform/runtime/input.hpp"
#include "platform/runtime/math.hpp"
#include "platform/runtime/object.hpp"
#include "platform/runtime/scene.hpp"

#include <vector>

namespace kerbside {

class Button;
class Engine;
class Registry;
class UiRect;
class ControlsSystem;

class SteeringWheel final : public Component {
public:
    static constexpr const char* kind_name = "steering wheel";
    float max_degrees = 450;  // turned this far is full lock
    float return_speed = 720; // degrees per second back to straight once let go

    float degrees() const { return degrees_; }
    // −1 (full left) .. 1 (full right).
    float steer() const { return max_degrees > 0 ? degrees_ / max_degrees : 0; }
    bool held() const { return finger_ != kNone; }

    void on_attach() override;
    void on_shown_changed(bool shown) override;
    void on_detach() override;

private:
    friend class ControlsSystem;
    static constexpr long kNone = -999999;
    void update(const std::vector<Touch>& fingers, Vec2 canvas, double dt);
    ControlsSystem* system_ = nullptr;
    long finger_ = kNone;
    float last_angle_ = 0;
    float degrees_ = 0;
};

class SteerButton final : public Component {
public:
    static constexpr const char* kind_name = "steer button";
    float direction = 1; // −1 left, +1 right
    bool held() const;
    void on_attach() override;
    void on_detach() override;

private:
    ControlsSystem* system_ = nullptr;
};

class Pedal final : public Component {
public:
    static constexpr const char* kind_name = "pedal";
    enum class Kind { Throttle, Brake, Handbrake };
    Kind kind = Kind::Throttle;
    bool held() const;
    void on_attach() override;
    void on_detach() override;

private:
    ControlsSystem* system_ = nullptr;
};

class Joystick final : public Component {
public:
    static constexpr const char* kind_name = "joystick";
    float radius = 90;      // reference pixels from the centre to full tilt
    Object* knob = nullptr; // moved with the finger, optional

    // x right, y forward (up on screen), length at most 1.
    Vec2 value() const { return value_; }
    bool held() const { return finger_ != kNone; }

    void on_attach() override;
    void on_shown_changed(bool shown) override;
    void on_detach() override;

private:
    friend class ControlsSystem;
    static constexpr long kNone = -999999;
    void update(const std::vector<Touch>& fingers, Vec2 canvas);
    void place_knob(Vec2 offset);
    ControlsSystem* system_ = nullptr;
    long finger_ = kNone;
    Vec2 value_;
    Vec2 knob_home_;
    bool knob_home_known_ = false;
};

// Reads the fingers every frame and writes DriveInput::screen() and screen_walk().
class ControlsSystem final : public SceneSystem {
public:
    explicit ControlsSystem(Scene& scene) : scene_(scene) {}
    void frame_update(double dt) override;

    std::vector<SteeringWheel*> wheels;
    std::vector<SteerButton*> steer_buttons;
    std::vector<Pedal*> pedals;
    std::vector<Joystick*> joysticks;

private:
    Scene& scene_;
};

// The scene's controls system (made on first use).
ControlsSystem& controls_of(Scene& scene);

// The scene-file keys "steering_wheel", "steer_button", "pedal", "joystick" and "control_mode".
void register_control_components(Registry& registry);

// Gives every new scene its controls system, so that the on-screen part of the drive input is
// written every frame (at rest in a scene without controls). Install after the physics: the cars
// step on what the controls wrote the frame before.
void install_controls(Engine& engine);

} // namespace kerbside
