// Scene-file loaders for the physics keys, and install_physics.
#include "platform/runtime/components.hpp"
#include "platform/physics/character.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/animation.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/runtime/json_read.hpp"
#include "platform/runtime/registry.hpp"

#include <cmath>

namespace kerbside {

using json_read::boolean;
using json_read::keys;
using json_read::number;
using json_read::text;
using nlohmann::json;

namespace {

// Reads a number that must be above 0. The test is written as a negation so that NaN, which fails
// every comparison, is refused too; infinity needs the second check.
float positive(const json& v, const std::string& key) {
    float f = number(v, key);
    if (!(f > 0) || !std::isfinite(f))
        throw FieldError("\"" + key + "\" must be more than 0, got " + describe_json(v));
    return f;
}

// As positive(), but 0 passes: for settings where none at all makes sense, such as drag or a
// volume.
float not_negative(const json& v, const std::string& key) {
    float f = number(v, key);
    if (!(f >= 0) || !std::isfinite(f))
        throw FieldError("\"" + key + "\" must be 0 or more, got " + describe_json(v));
    return f;
}

// All three parts must pass, so a flat size such as [1, 0, 1] is refused as a whole.
Vec3 positive_vec3(const json& v, const std::string& key) {
    Vec3 s = parse_vec3(v);
    if (!(s.x > 0 && s.y > 0 && s.z > 0))
        throw FieldError("\"" + key + "\" must be three sizes more than 0, got " +
                         describe_json(v));
    return s;
}

// Adds the body first and then sets only what the scene names, so a missing key keeps the
// component's own default.
void load_body(Object& o, const json& v, LoadContext&) {
    RigidBody& b = o.add<RigidBody>();
    keys(v,
         {"mass", "kinematic", "drag", "angular_drag", "freeze_rotation", "gravity", "force",
          "velocity"},
         [&](const std::string& k, const json& val) {
             if (k == "mass")
                 b.set_mass(positive(val, k));
             else if (k == "kinematic")
                 b.set_kinematic(boolean(val, k));
             else if (k == "drag")
                 b.drag = not_negative(val, k);
             else if (k == "angular_drag")
                 b.angular_drag = not_negative(val, k);
             else if (k == "gravity")
                 b.set_use_gravity(boolean(val, k));
             else if (k == "force")
                 b.constant_force = parse_vec3(val);
             else if (k == "velocity")
                 b.set_velocity(parse_vec3(val));
             else {
                 // The last branch takes whatever was not matched above, which is
                 // "freeze_rotation" alone as long as every other listed key has its own branch. A
                 // new key needs one before this.
                 if (!val.is_array() || val.size() != 3)
                     throw FieldError(
                         "\"freeze_rotation\" must be [x, y, z] of true or false, got " +
                         describe_json(val));
                 // Gathered locally and handed over in one go, so a bad third entry throws before
                 // the body's freeze setting changes.
                 std::array<bool, 3> f{};
                 for (int i = 0; i < 3; ++i)
                     f[i] = boolean(val[i], k);
                 b.set_freeze_rotation(f);
             }
         });
}

// Adds one collider of the named shape, a box if none is named. The shape is read before the other
// keys because it decides which component is added and which sizes are allowed.
void load_one_collider(Object& o, const json& v) {
    if (!v.is_object()) throw FieldError("expected {\"shape\": ..., ...}, got " + describe_json(v));
    std::string shape = "box";
    if (v.contains("shape")) shape = text(v["shape"], "shape");
    Collider* c = nullptr;
    if (shape == "box") {
        auto& box = o.add<BoxCollider>();
        // The list also names the keys common to every shape, although only the size is read here;
        // those are applied in the loop at the end, through the base class.
        keys(v, {"shape", "size", "center", "trigger", "enabled", "friction"},
             [&](const std::string& k, const json& val) {
                 if (k == "size") box.set_size(positive_vec3(val, k));
             });
        c = &box;
    } else if (shape == "sphere") {
        auto& s = o.add<SphereCollider>();
        keys(v, {"shape", "radius", "center", "trigger", "enabled", "friction"},
             [&](const std::string& k, const json& val) {
                 if (k == "radius") s.set_radius(positive(val, k));
             });
        c = &s;
    } else if (shape == "capsule") {
        auto& cap = o.add<CapsuleCollider>();
        // Radius and height start from the component's defaults and are set together afterwards,
        // because the keys may come in any order and the check needs both final values.
        float r = cap.radius(), h = cap.height();
        keys(v, {"shape", "radius", "height", "center", "trigger", "enabled", "friction"},
             [&](const std::string& k, const json& val) {
                 if (k == "radius")
                     r = positive(val, k);
                 else if (k == "height")
                     h = positive(val, k);
             });
        // The two round ends alone take up twice the radius: radius 0.5 with height 0.9 is
        // refused, while height 1 passes and is just a ball.
        if (h < 2 * r)
            throw FieldError("a capsule's \"height\" must be at least twice its \"radius\"");
        cap.set_size(r, h);
        c = &cap;
    } else {
        throw FieldError("unknown shape \"" + shape + "\" (expected box, sphere, capsule)");
    }
    // Every branch above has set c or thrown, so it is never null here. The shape's own keys pass
    // through this loop unmatched, having been read already.
    for (auto& [k, val] : v.items()) {
        if (k == "center")
            c->set_center(parse_vec3(val));
        else if (k == "trigger")
            c->set_trigger(boolean(val, k));
        else if (k == "enabled")
            c->set_enabled(boolean(val, k));
        else if (k == "friction")
            c->set_friction(not_negative(val, k));
    }
}

// Takes one collider or an array of them; each entry adds a collider of its own to the same
// object.
void load_collider(Object& o, const json& v, LoadContext&) {
    if (!v.is_array()) {
        load_one_collider(o, v);
        return;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
        try {
            load_one_collider(o, v[i]);
        } catch (const FieldError& e) {
            // Puts the entry's place, counted from 0, in front of the message: a mistake in the
            // second collider reads "[1]: ...".
            throw FieldError("[" + std::to_string(i) + "]: " + e.what());
        }
    }
}

// Reads the plain settings at once, but only collects the names of other objects; those are looked
// up in the deferred step, when paths can be resolved. A wrong name therefore fails at binding,
// not while the keys are read.
void load_vehicle(Object& o, const json& v, LoadContext& ctx) {
    VehicleController& vc = o.add<VehicleController>();
    std::vector<std::string> wheel_paths;
    std::string sound;
    keys(v, {"driven",     "enabled",       "motor_force",  "brake",          "coast",
             "max_speed",  "reverse_speed", "steer",        "steer_at_speed", "steer_rate",
             "drive",      "wheels",        "wheel_radius", "suspension",     "stiffness",
             "friction",   "wheel_objects", "engine_sound", "min_pitch",      "max_pitch",
             "min_volume", "max_volume",    "idle_volume"},
         [&](const std::string& k, const json& val) {
             if (k == "driven")
                 vc.driven = boolean(val, k);
             else if (k == "enabled")
                 vc.set_enabled(boolean(val, k));
             else if (k == "motor_force")
                 vc.motor_force = not_negative(val, k);
             else if (k == "brake")
                 vc.brake_decel = positive(val, k);
             else if (k == "coast")
                 vc.coast_decel = not_negative(val, k);
             else if (k == "max_speed")
                 vc.max_speed_kmh = positive(val, k);
             else if (k == "reverse_speed")
                 vc.reverse_speed_kmh = positive(val, k);
             else if (k == "steer")
                 vc.max_steer_degrees = not_negative(val, k);
             else if (k == "steer_at_speed")
                 vc.steer_at_speed_degrees = not_negative(val, k);
             else if (k == "steer_rate")
                 vc.steer_rate = positive(val, k);
             else if (k == "wheel_radius")
                 vc.wheel_radius = positive(val, k);
             else if (k == "suspension")
                 vc.suspension_rest = positive(val, k);
             else if (k == "stiffness")
                 vc.suspension_stiffness = positive(val, k);
             else if (k == "friction")
                 vc.friction_slip = positive(val, k);
             else if (k == "min_pitch")
                 vc.min_pitch = positive(val, k);
             else if (k == "max_pitch")
                 vc.max_pitch = positive(val, k);
             else if (k == "min_volume")
                 vc.min_volume = not_negative(val, k);
             else if (k == "max_volume")
                 vc.max_volume = not_negative(val, k);
             else if (k == "idle_volume")
                 vc.idle_volume = not_negative(val, k);
             else if (k == "engine_sound")
                 sound = text(val, k);
             else if (k == "drive") {
                 // An unknown word is refused instead of falling back to a default, so a misspelt
                 // drive does not go unnoticed.
                 std::string d = text(val, k);
                 if (d == "rear")
                     vc.drive = VehicleController::Drive::Rear;
                 else if (d == "front")
                     vc.drive = VehicleController::Drive::Front;
                 else if (d == "all")
                     vc.drive = VehicleController::Drive::All;
                 else
                     throw FieldError("\"drive\" must be rear, front or all, got \"" + d + "\"");
             } else if (k == "wheels") {
                 if (!val.is_array() || val.size() != 4)
                     throw FieldError("\"wheels\" must be four [x, y, z]: front left, front right, "
                                      "rear left, rear right");
                 // The list is emptied first, so the four given places replace what it held
                 // instead of being added behind it.
                 vc.wheel_positions.clear();
                 for (auto& w : val)
                     vc.wheel_positions.push_back(parse_vec3(w));
             } else {
                 if (!val.is_array() || val.size() != 4)
                     throw FieldError("\"wheel_objects\" must be four object paths: front left, "
                                      "front right, rear left, rear right");
                 // The order matters: the path at index i becomes wheel_objects[i], in the same
                 // front left, front right, rear left, rear right order as "wheels".
                 for (auto& w : val)
                     wheel_paths.push_back(text(w, k));
             }
         });
    // The component is captured by reference and must still exist at binding; the paths and the
    // sound are copied, since these locals are gone by then. The body is looked for here so that
    // "vehicle" may be read before "body" on the same object.
    ctx.defer([&vc, wheel_paths, sound](BindContext& b) {
        if (!vc.object().get<RigidBody>())
            throw FieldError("a vehicle needs a \"body\" on the same object");
        // There are either four paths or, without the key, none; then the loop does nothing and
        // the wheel objects stay as they were.
        for (std::size_t i = 0; i < wheel_paths.size(); ++i) {
            Object* w = b.resolve(wheel_paths[i]);
            if (!w) throw FieldError("wheel object \"" + wheel_paths[i] + "\" names no object");
            vc.wheel_objects[i] = w;
        }
        if (!sound.empty()) {
            Object* s = b.resolve(sound);
            if (!s) throw FieldError("\"engine_sound\" \"" + sound + "\" names no object");
            // The audio source must sit on the named object itself; finding the object is not
            // enough, hence the second error.
            vc.engine_sound = s->get<AudioSource>();
            if (!vc.engine_sound)
                throw FieldError("\"engine_sound\" \"" + sound + "\" has no audio source");
        }
    });
}

// Sets up the walking character in the same two stages as the vehicle: numbers and switches now,
// the camera and animation paths at binding.
void load_character(Object& o, const json& v, LoadContext& ctx) {
    CharacterController& c = o.add<CharacterController>();
    std::string camera, animation;
    keys(v,
         {"speed", "turn_speed", "radius", "height", "gravity", "camera", "animation", "enabled"},
         [&](const std::string& k, const json& val) {
             if (k == "speed")
                 c.speed = not_negative(val, k);
             else if (k == "turn_speed")
                 c.turn_speed_degrees = not_negative(val, k);
             else if (k == "radius")
                 c.radius = positive(val, k);
             else if (k == "height")
                 c.height = positive(val, k);
             else if (k == "gravity")
                 c.gravity = boolean(val, k);
             else if (k == "enabled")
                 c.set_enabled(boolean(val, k));
             else if (k == "camera")
                 camera = text(val, k);
             else
                 animation = text(val, k);
         });
    // Checked after all keys, against the defaults for those not given: "radius": 1 alone fails,
    // because the default height of 1.8 is below 2.
    if (c.height < 2 * c.radius)
        throw FieldError("a character's \"height\" must be at least twice its \"radius\"");
    // Without either path nothing is deferred and both pointers stay null, which the character's
    // step accepts: it walks by the world's axes and uses the object's own animation, if any.
    if (camera.empty() && animation.empty()) return;
    ctx.defer([&c, camera, animation](BindContext& b) {
        if (!camera.empty()) {
            c.camera = b.resolve(camera);
            if (!c.camera) throw FieldError("\"camera\" \"" + camera + "\" names no object");
        }
        if (!animation.empty()) {
            Object* a = b.resolve(animation);
            if (!a) throw FieldError("\"animation\" \"" + animation + "\" names no object");
            c.animation = a->get<Animation>();
            if (!c.animation)
                throw FieldError("\"animation\" \"" + animation + "\" has no animation");
        }
    });
}

// Unlike the character's camera, the target is required. Smoothing may be 0, which makes the
// camera stick to its place, and the look height may be negative, to aim below the target's
// origin.
void load_follow_camera(Object& o, const json& v, LoadContext& ctx) {
    FollowCamera& f = o.add<FollowCamera>();
    std::string target;
    keys(v, {"target", "offset", "smoothing", "look_height", "follow_heading"},
         [&](const std::string& k, const json& val) {
             if (k == "target")
                 target = text(val, k);
             else if (k == "offset")
                 f.offset = parse_vec3(val);
             else if (k == "smoothing")
                 f.smoothing = not_negative(val, k);
             else if (k == "look_height")
                 f.look_height = number(val, k);
             else
                 f.follow_heading = boolean(val, k);
         });
    // An empty path counts as missing, so this is reported at once, before anything is deferred.
    if (target.empty()) throw FieldError("a follow camera needs a \"target\" object path");
    ctx.defer([&f, target](BindContext& b) {
        f.target = b.resolve(target);
        if (!f.target) throw FieldError("\"target\" \"" + target + "\" names no object");
    });
}

} // namespace

// Ties each scene-file key to its loader. A loader above is reached only through its entry here.
void register_physics_components(Registry& reg) {
    reg.add_component("body", load_body);
    reg.add_component("collider", load_collider);
    reg.add_component("vehicle", load_vehicle);
    reg.add_component("character", load_character);
    reg.add_component("follow_camera", load_follow_camera);
}

// Registers a setup step that joins a scene's animation to its physics, so that an object moved by
// an animation takes its colliders along.
void install_physics(Engine& engine) {
    engine.add_scene_setup([](Scene& s) {
        PhysicsWorld& world = physics_of(s);
        AnimationSystem& anim = animation_of(s);
        // The callback outlives this setup call, so it holds the scene by pointer and the world by
        // reference; both must last as long as the animation system can call it.
        Scene* scene = &s;
        // Animated level geometry and zones follow their objects.
        anim.on_moved = [scene, &world](Object& o) {
            // The destroyed check comes first, so that a dead object is not asked for its scene.
            // An object belonging to another scene is left out, since this world holds only its
            // own scene's physics.
            if (!o.destroyed() && &o.scene() == scene) world.sync(o);
        };
    });
}

} // namespace kerbside
