// The walking character (a kinematic capsule moved by the joystick and the keyboard) and the
// camera that follows it.
//
// Scene-file keys:
//   "character":     {"speed": 3.5, "turn_speed": 540, "radius": 0.3, "height": 1.8,
//                     "gravity": false, "camera": "/Camera", "animation": "Model"}
//   "follow_camera": {"target": "/Player", "offset": [0, 2.5, -5], "smoothing": 5,
//                     "look_height": 1.2, "follow_heading": true}
// The capsule stands on the object's origin (its feet). It walks at `speed` in the joystick's or
// keys' direction, taken relative to the camera's heading when one is set, turns towards where it
// walks, slides along walls and cars, and goes in and out of trigger zones like any collider (its
// own behaviours and the zone's get the events). With an animation (its own or the one named),
// the switch "walking" follows whether it moves.
#pragma once

#include "platform/runtime/input.hpp"
#include "platform/runtime/math.hpp"
#include "platform/runtime/object.hpp"

namespace kerbside {

class Animation;
class PhysicsWorld;

namespace physics_detail {
struct ColliderState;
struct Access;
} // namespace physics_detail

class CharacterController final : public Component {
public:
    static constexpr const char* kind_name = "character";

    float speed = 3.5f;             // metres per second at full stick
    float turn_speed_degrees = 540; // per second
    float radius = 0.3f, height = 1.8f;
    bool gravity = false;           // fall onto what is below (else it keeps its height)
    Object* camera = nullptr;       // whose heading "forward" means; null: world +Z
    Animation* animation = nullptr; // gets "walking"; null: the object's own, if any

    // Off: it ignores every input and stands still (it still counts in the zones it stands in).
    bool enabled() const { return enabled_; }
    void set_enabled(bool on) { enabled_ = on; }
    // Its own walking input (x right, y forward), held until changed; added to the shared one.
    void set_walk(Vec2 direction) { own_walk_ = direction; }
    Vec2 own_walk() const { return own_walk_; }

    // What it moved by in the last step, per second.
    Vec3 velocity() const { return velocity_; }
    bool moving() const { return moving_; }
    bool grounded() const { return grounded_; }
    // Puts it there facing `yaw_degrees` (0 looks down +Z), at rest.
    void teleport(Vec3 feet, float yaw_degrees);

    void on_attach() override;
    void on_shown_changed(bool shown) override;
    void on_detach() override;

private:
    friend struct physics_detail::Access;
    void step(double h, const Input& input);

    PhysicsWorld* world_ = nullptr;
    physics_detail::ColliderState* state_ = nullptr;
    bool enabled_ = true;
    Vec2 own_walk_;
    Vec3 velocity_;
    float fall_speed_ = 0;
    bool moving_ = false, grounded_ = false;
};

class FollowCamera final : public Component {
public:
    static constexpr const char* kind_name = "follow camera";

    Object* target = nullptr;
    Vec3 offset{0, 2.5f, -5}; // from the target, in its heading's axes (or the world's)
    float smoothing = 5;      // 0: sticks to its place; higher: catches up faster
    float look_height = 1.2f; // looks at this far above the target's origin
    bool follow_heading = true;

    // How it follows a car. Behind: from `offset`, eased, looking a little into the turn the
    // car is making; as the car speeds up its view widens and it drops a little. Seat: fixed at
    // `seat_eye` in the car's axes, looking ahead. Above: `above_height` over the car, looking
    // straight down with the car's nose at the top of the picture.
    enum class Mode { Behind, Seat, Above };
    Mode mode = Mode::Behind;
    Vec3 seat_eye{-0.36f, 1.22f, 0.05f};
    float above_height = 16;
    // Behind: the speed (km/h) at which the view is widest and lowest, and by how much.
    float full_speed_kmh = 60;
    float widen_degrees = 12;
    float drop = 0.5f;
    // Switches the way of following; the new place is taken at once.
    void set_mode(Mode m);

    // Jumps to its place at once (after a teleport or a scene start).
    void snap();
    // Moves towards its place; called by the physics world every frame.
    void follow(double dt);

    // Leaves the target for a set view: the camera swings (with its smoothing) to stand at `eye`
    // and look at `look_at`, until the same `owner` ends it; the latest view asked for wins.
    // Hiding the camera ends any view.
    void begin_view(const void* owner, Vec3 eye, Vec3 look_at);
    void end_view(const void* owner);
    bool in_view() const { return view_owner_ != nullptr; }

    void on_attach() override;
    void on_shown_changed(bool shown) override;
    void on_detach() override;

private:
    PhysicsWorld* world_ = nullptr;
    bool placed_ = false;
    Vec3 look_; // where it looks now, eased like its position
    const void* view_owner_ = nullptr;
    Vec3 view_eye_, view_look_;
    bool easing_back_ = false; // the gaze is still swinging back from a view
    float base_fov_ = -1;      // the camera's own field of view, before widening
    float speed_share_ = 0;    // 0..1 of full_speed_kmh, eased
    float turn_lead_ = 0;      // metres the gaze leads sideways into a turn, eased
    float last_yaw_ = 0;
};

} // namespace kerbside
