// Keyframed animation of an object and its children: position, rotation (euler degrees), scale,
// and whatever other modules make animatable (the UI: colour, alpha, rect offset) over time. One
// clip plays at a time; named switches pick it ("when the switch open is on, play opening").
//
// Scene-file key "animation":
//   {"enabled": true, "rig": "male",
//    "clips": {"opening": {"loop": false, "duration": 1.2, "tracks": [
//        {"target": "Arm", "property": "rotation", "interpolation": "linear",
//         "keys": [[0, [0, 0, 0]], [1.2, [0, 0, 80]]]}]},
//              "closing": {...}},
//    "states": [{"when": {"open": true}, "clip": "opening"},
//               {"when": {"close": true}, "clip": "closing"}],
//    "clip": "idle",            // played when no state holds (optional)
//    "switches": {"open": false}}
// A clip can also be written in place: {"tracks": [...], "loop": true} is a clip named "default"
// played when no state holds. Track targets are paths from the animated object ("" or "." is the
// object itself). Properties: "position", "rotation", "scale" (three numbers, or one for scale),
// and those added with add_animated_property: the UI's "color" (a colour), "alpha" (a number)
// and "offset" ([x, y] added to the UI rect's place).
// Interpolation: "linear" (default), "smooth" or "step".
//
// When its object is shown (and each time it is shown again) an enabled animation plays its clip
// from the start; switching it on plays from the start unless the clip is still running; off
// stops it where it is. Changing a switch starts the clip the switches now pick (a state that
// names the switch just changed wins over an earlier one); with none, the default clip, else it
// stops. Clips advance every frame with the scene's scaled time.
#pragma once

#include "platform/runtime/curve.hpp"
#include "platform/runtime/math.hpp"
#include "platform/runtime/object.hpp"
#include "platform/runtime/scene.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kerbside {

class Registry;
class AnimationSystem;

struct AnimationTrack;

// What a track can animate. The runtime knows position, rotation and scale; a module that adds
// components adds the properties they offer (add_animated_property).
struct AnimatedProperty {
    std::string name;
    // One key's value as one to four numbers; throws FieldError saying what it expected.
    std::vector<float> (*read)(const nlohmann::json& value) = nullptr;
    // Checks that the target can take the property and notes what the track needs of it (where
    // it starts); throws FieldError naming what is missing. Optional.
    void (*bind)(Object& target, AnimationTrack& track) = nullptr;
    // Poses the target with the track's values at the current time.
    void (*apply)(Object& target, const AnimationTrack& track, const float* values) = nullptr;
    // It moves the object in the world (colliders follow).
    bool moves = false;
};

struct AnimationTrack {
    Object* target = nullptr;
    const AnimatedProperty* property = nullptr;
    int components = 3;          // how many of the curves are used
    std::array<Curve, 4> curves; // x y z (w) or r g b (a)
    Vec2 base_offset;            // where the target stood when the scene was loaded, if needed
};

// Makes a property animatable in every scene loaded with this registry.
void add_animated_property(Registry& registry, AnimatedProperty property);
// Exactly `count` numbers in an array; throws FieldError "expected WHAT, got ...".
std::vector<float> animation_numbers(const nlohmann::json& value, std::size_t count,
                                     const char* what);

struct AnimationClip {
    std::string name;
    float duration = 0; // seconds
    bool loop = false;
    std::vector<AnimationTrack> tracks;
};

struct AnimationState {
    std::vector<std::pair<std::string, bool>> when;
    int clip = -1;
};

class Animation final : public Component {
public:
    static constexpr const char* kind_name = "animation";

    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    bool get_bool(std::string_view name) const;
    void set_bool(std::string_view name, bool value);
    // Sets a switch without picking a clip (while the scene is being built).
    void set_initial_switch(std::string name, bool value) { switches_[std::move(name)] = value; }
    // The body rig (avatar) the model is drawn with; copied from one model to another.
    const std::string& rig() const { return rig_; }
    void set_rig(std::string rig) { rig_ = std::move(rig); }
    bool playing() const { return playing_; }
    float clip_time() const { return time_; }
    // The clip playing (or last played), empty when none.
    const std::string& clip_name() const;

    // Plays the named clip from the start; false when there is no such clip.
    bool play(std::string_view clip);
    void stop() { playing_ = false; }

    // Clip data, set up by the scene loader (or by code before the scene starts).
    std::vector<AnimationClip> clips;
    std::vector<AnimationState> states;
    int default_clip = -1;
    int find_clip(std::string_view name) const;

    // Moves time on by dt and poses the targets (called by the animation system).
    void advance(double dt);

    void on_attach() override;
    void on_shown_changed(bool shown) override;
    void on_detach() override;

private:
    int pick(std::string_view changed) const;
    void start(int clip);
    void apply();

    AnimationSystem* system_ = nullptr;
    std::map<std::string, bool, std::less<>> switches_;
    std::string rig_;
    bool enabled_ = true;
    bool playing_ = false;
    bool listed_ = false; // in the system's list of playing animations
    int current_ = -1;
    float time_ = 0;
    friend class AnimationSystem;
};

// Advances the playing animations of one scene after every behaviour's update().
class AnimationSystem final : public SceneSystem {
public:
    void frame_update(double dt) override;
    // Told of every object an animation moved (the physics makes colliders follow).
    std::function<void(Object&)> on_moved;

    void add_playing(Animation& a);
    void remove(Animation& a);
    std::size_t playing_count() const { return playing_.size(); }

private:
    std::vector<Animation*> playing_;
};

// The scene's animation system (made on first use).
AnimationSystem& animation_of(Scene& scene);

// The scene-file keys "animation" and "line".
void register_animation_components(Registry& registry);

} // namespace kerbside
