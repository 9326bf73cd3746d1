// Rigid bodies, colliders and the physics world of a scene, on Bullet (which no header shows).
//
// Scene-file keys:
//   "body":     {"mass": 1200, "kinematic": false, "drag": 0.05, "angular_drag": 0.05,
//                "freeze_rotation": [false, true, false], "gravity": true, "force": [0, 0, 0]}
//   "collider": {"shape": "box", "size": [2, 1, 4], "center": [0, 0.5, 0], "trigger": false,
//                "enabled": true, "friction": 0.5}
//               (sphere: "radius"; capsule: "radius", "height", upright along the object's Y);
//               an array of such objects puts several colliders on one object.
//
// A collider belongs to the body on its own object or, failing that, on its nearest ancestor: a
// solid one becomes part of that body's shape, a trigger rides along with it. A collider with no
// body above it is level geometry (or a fixed zone): it takes its object's place when it is
// attached, shown, enabled or told to with sync() / sync_physics(); it costs nothing per step.
// Whatever moves every frame by itself wants a kinematic body, which follows its object each step.
// A dynamic body writes its pose back to its object after each step; moving its object teleports
// it.
//
// Events: trigger enter, stay (every step) and exit per pair of colliders; contact enter and exit
// per pair of solid colliders, a contact ending only once the pair has been apart for
// PhysicsWorld::kContactParting (so one push against something is one contact). They are collected
// during a step, sorted by collider creation order and delivered after it to the shown, enabled
// behaviours of both colliders' objects and, for a collider that is part of a body on another
// object, of the body's object too. `other` is the other collider's object. Triggers see colliders
// of bodies and walking characters, and other triggers when either rides on a body; never level
// geometry. Switching a collider off, hiding or destroying its object ends its pairs without exit
// events.
#pragma once

#include "platform/runtime/math.hpp"
#include "platform/runtime/object.hpp"
#include "platform/runtime/scene.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kerbside {

class Engine;
class Registry;
class PhysicsWorld;
class Collider;

namespace physics_detail {
struct BodyState;
struct ColliderState;
struct Access;
} // namespace physics_detail

class RigidBody final : public Component {
public:
    static constexpr const char* kind_name = "rigid body";

    float mass() const { return mass_; }
    void set_mass(float kg);
    // A kinematic body is moved by its object (code, animation) and pushes dynamic ones; a
    // dynamic one is moved by forces. Switching keeps the pose.
    bool kinematic() const { return kinematic_; }
    void set_kinematic(bool on);
    bool use_gravity() const { return gravity_; }
    void set_use_gravity(bool on);
    // Rotation about world X, Y, Z that the body may not take up.
    const std::array<bool, 3>& freeze_rotation() const { return freeze_; }
    void set_freeze_rotation(std::array<bool, 3> axes);

    // Velocity × 1 / (1 + drag · dt) each step; likewise for the angular velocity.
    float drag = 0;
    float angular_drag = 0.05f;
    // Pushes the body at every step (world axes, newtons).
    Vec3 constant_force;

    Vec3 velocity() const;
    void set_velocity(Vec3 v);
    Vec3 angular_velocity() const; // radians per second, world axes
    void set_angular_velocity(Vec3 w);
    // Both act in the next step only.
    void add_force(Vec3 newtons);
    void add_impulse(Vec3 newton_seconds);
    // Puts the body (and its object) there at rest.
    void teleport(Vec3 position, Quat rotation);
    // In the world now: attached, and its object shown.
    bool simulated() const;

    void on_attach() override;
    void on_shown_changed(bool shown) override;
    void on_detach() override;

private:
    friend struct physics_detail::Access;
    PhysicsWorld* world_ = nullptr;
    physics_detail::BodyState* state_ = nullptr;
    float mass_ = 1;
    bool kinematic_ = false, gravity_ = true;
    std::array<bool, 3> freeze_{};
    Vec3 velocity_, angular_velocity_, force_, impulse_; // held until the body is in the world
};

enum class ColliderShape { Box, Sphere, Capsule };

class Collider : public Component {
public:
    static constexpr const char* kind_name = "collider";
    ~Collider() override;

    virtual ColliderShape shape() const = 0;
    // Offset from the object's origin, in the object's axes (scaled with it).
    Vec3 center() const { return center_; }
    void set_center(Vec3 c);
    bool is_trigger() const { return trigger_; }
    void set_trigger(bool on);
    // Off: out of the world; its pairs end without exit events.
    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    float friction() const { return friction_; }
    void set_friction(float f);

    // The body this collider is part of (its own object's or an ancestor's), or null.
    RigidBody* attached_body() const;
    // Creation order within the scene's physics (events are sorted by it); 0 before attaching.
    std::uint64_t id() const;
    // Takes its object's current place (level geometry and fixed zones do not follow by
    // themselves).
    void sync();

    void on_attach() override;
    void on_shown_changed(bool shown) override;
    void on_detach() override;

protected:
    void shape_changed();

private:
    friend struct physics_detail::Access;
    PhysicsWorld* world_ = nullptr;
    physics_detail::ColliderState* state_ = nullptr;
    Vec3 center_;
    bool trigger_ = false, enabled_ = true;
    float friction_ = 0.5f;
};

class BoxCollider final : public Collider {
public:
    static constexpr const char* kind_name = "box collider";
    ColliderShape shape() const override { return ColliderShape::Box; }
    Vec3 size() const { return size_; }
    void set_size(Vec3 s);

private:
    Vec3 size_{1, 1, 1};
};

class SphereCollider final : public Collider {
public:
    static constexpr const char* kind_name = "sphere collider";
    ColliderShape shape() const override { return ColliderShape::Sphere; }
    float radius() const { return radius_; }
    void set_radius(float r);

private:
    float radius_ = 0.5f;
};

// Upright along the object's Y; `height` includes both caps.
class CapsuleCollider final : public Collider {
public:
    static constexpr const char* kind_name = "capsule collider";
    ColliderShape shape() const override { return ColliderShape::Capsule; }
    float radius() const { return radius_; }
    float height() const { return height_; }
    void set_size(float radius, float height);

private:
    float radius_ = 0.5f, height_ = 2;
};

struct RayHit {
    Object* object = nullptr;     // the collider's object
    Collider* collider = nullptr; // null for a walking character
    Vec3 point, normal;
    float distance = 0;
};

struct SweepHit {
    float fraction = 1; // of the way from `from` to `to`
    Vec3 point, normal;
    Object* object = nullptr;
};

class VehicleController;
class CharacterController;

// One per scene (install_physics), stepped at the scene's fixed step.
class PhysicsWorld final : public SceneSystem {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Two solid colliders pressed on each other lose their contact for a step or three at a
    // time: the solver leaves them a hair apart, and contact points that slide along a face are
    // dropped and found again a step later (a car held against a cone with the throttle on is
    // apart for up to 3 steps at a time, its contact points all gone, so no margin on their
    // distance holds it). A contact therefore ends only once the pair has been apart this long,
    // in game time of the fixed step; a touch again within it is the same contact.
    static constexpr double kContactParting = 0.25;

    void fixed_step(double h) override;
    void frame_update(double dt) override;

    Scene& scene() const { return scene_; }
    Vec3 gravity() const;
    void set_gravity(Vec3 g);
    std::uint64_t steps() const { return steps_; }

    // Every collider, body and character in the subtree takes its object's current place.
    void sync(Object& root);
    // The nearest solid collider (or trigger, if asked) along the ray within max_distance.
    std::optional<RayHit> raycast(Vec3 from, Vec3 direction, float max_distance,
                                  bool hit_triggers = false);
    // An upright capsule moved from one centre to another through solid colliders: the first
    // surface it runs into (surfaces it moves away from or along do not count). Colliders of
    // `ignore` and below it are passed through.
    std::optional<SweepHit> sweep_capsule(float radius, float height, Vec3 from, Vec3 to,
                                          const Object* ignore);

    // In the order they were attached.
    const std::vector<VehicleController*>& vehicles() const;
    const std::vector<CharacterController*>& characters() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    Scene& scene_;
    std::unique_ptr<Impl> impl_;
    std::uint64_t steps_ = 0;
};

// The scene's physics world (made on first use when install_physics was not called).
PhysicsWorld& physics_of(Scene& scene);
// sync() on the physics world of the object's scene.
void sync_physics(Object& root);

// The scene-file keys "body", "collider", "vehicle", "character" and "follow_camera".
void register_physics_components(Registry& registry);
// A physics world, an animation system and the on-screen controls for every scene the engine
// builds; the shared driving inputs start empty.
void install_physics(Engine& engine);

} // namespace kerbside
