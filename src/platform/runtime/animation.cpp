/*
 * Plays keyframed clips on scene objects and loads them from scene files. Loading reads clips,
 * states and switches, then resolves the tracks' target paths to objects in a deferred step. At
 * run time the switches select a state, the state gives a clip, and start() poses it and puts the
 * Animation on the AnimationSystem's list. Each frame the system advances the listed animations,
 * which evaluate their curves and write the values through the tracks' properties, and drops those
 * that have stopped.
 */
#include "platform/runtime/animation.hpp"

#include "platform/runtime/engine.hpp"
#include "platform/runtime/json_read.hpp"
#include "platform/runtime/line.hpp"
#include "platform/runtime/registry.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

using nlohmann::json;

// --- Animation -----------------------------------------------------------------------------------

int Animation::find_clip(std::string_view name) const {
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return static_cast<int>(i);
    return -1;
}

const std::string& Animation::clip_name() const {
    // A static empty string, so that a reference can be returned when no clip is current.
    static const std::string none;
    return current_ >= 0 && current_ < static_cast<int>(clips.size()) ? clips[current_].name : none;
}

bool Animation::get_bool(std::string_view name) const {
    auto it = switches_.find(name);
    return it != switches_.end() && it->second;
}

void Animation::set_bool(std::string_view name, bool value) {
    auto it = switches_.find(name);
    if (it != switches_.end() && it->second == value) return;
    // Setting a switch that was not there adds it and picks again, even for false, which
    // get_bool() already reported.
    if (it == switches_.end())
        switches_.emplace(std::string(name), value);
    else
        it->second = value;
    // While disabled the value is only stored; set_enabled() picks by it later.
    if (!enabled_) return;
    int next = pick(name);
    // A clip that stays the choice is left running, or resting at its end, instead of starting
    // over.
    if (next != current_) start(next);
}

// Among the states whose conditions all hold, the first that mentions the changed switch beats the
// first overall; with no match the default clip is used. Say state 0 wants walk on and state 1
// wants jump on: with both on, a change of jump picks state 1, a change of walk state 0. A state
// without conditions holds at all times, so it belongs at the end of the list.
int Animation::pick(std::string_view changed) const {
    int first = -1, preferred = -1;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const AnimationState& st = states[i];
        bool holds = true, names = false;
        for (auto& [name, want] : st.when) {
            holds = holds && get_bool(name) == want;
            names = names || name == changed;
        }
        if (!holds) continue;
        if (first < 0) first = static_cast<int>(i);
        if (names && preferred < 0) preferred = static_cast<int>(i);
    }
    int s = preferred >= 0 ? preferred : first;
    return s >= 0 ? states[s].clip : default_clip;
}

void Animation::set_enabled(bool on) {
    if (!on) {
        enabled_ = false;
        playing_ = false;
        return;
    }
    bool was = enabled_;
    enabled_ = true;
    // Enabling an animation that is already playing does not restart it, but one whose clip has
    // ended starts again.
    if (!was || !playing_) start(pick(""));
}

// Returns false only for an unknown name. On a disabled or hidden object the clip becomes current
// without playing, and enabling or showing the object later picks by the switches instead.
bool Animation::play(std::string_view clip) {
    int c = find_clip(clip);
    if (c < 0) return false;
    start(c);
    return true;
}

void Animation::start(int clip) {
    // An index out of range, such as the −1 of a missing clip, leaves no clip current.
    current_ = clip >= 0 && clip < static_cast<int>(clips.size()) ? clip : -1;
    time_ = 0;
    playing_ = current_ >= 0 && enabled_ && object().shown() && !object().destroyed();
    if (!playing_) return;
    // Applied at once, so the clip's pose at time 0 does not wait for the next frame update.
    apply();
    if (!system_) system_ = &animation_of(scene());
    system_->add_playing(*this);
}

void Animation::advance(double dt) {
    if (!playing_ || current_ < 0) return;
    const AnimationClip& clip = clips[current_];
    time_ += static_cast<float>(std::max(dt, 0.0));
    // A clip without length holds its pose at time 0. It has to be handled before the fmod below,
    // which gives NaN for a divisor of 0.
    if (clip.duration <= 0) {
        time_ = 0;
        if (!clip.loop) playing_ = false;
    } else if (clip.loop) {
        // Keeping the remainder keeps the loop in time: 1.3 s into a clip of 1 s goes on at 0.3 s.
        time_ = std::fmod(time_, clip.duration);
    } else if (time_ >= clip.duration) {
        // Clamped before apply(), so a clip that overshoots in a long frame still ends on the pose
        // at its duration.
        time_ = clip.duration;
        playing_ = false;
    }
    apply();
}

void Animation::apply() {
    if (current_ < 0) return;
    const AnimationClip& clip = clips[current_];
    Object* last_moved = nullptr;
    for (const AnimationTrack& t : clip.tracks) {
        Object* o = t.target;
        // Passes over tracks whose target is not bound yet or has been destroyed.
        if (!o || o->destroyed() || !t.property) continue;
        // Components the track does not have keep these values: 0, and 1 for the fourth.
        float v[4] = {0, 0, 0, 1};
        for (int i = 0; i < t.components; ++i)
            v[i] = t.curves[i].evaluate(time_);
        t.property->apply(*o, t, v);
        bool moves = t.property->moves;
        if (moves && o != last_moved && system_ && system_->on_moved) {
            last_moved = o;
            system_->on_moved(*o);
        }
    }
}

void Animation::on_attach() {
    system_ = &animation_of(scene());
}

void Animation::on_shown_changed(bool shown) {
    if (!system_) return;
    // Shown again: the appearance plays again from the start.
    if (shown && enabled_)
        start(pick(""));
    else if (!shown)
        playing_ = false;
}

void Animation::on_detach() {
    playing_ = false;
    // The system's list holds plain pointers, so the entry must be gone before this component is.
    if (system_) system_->remove(*this);
    system_ = nullptr;
}

// --- AnimationSystem -----------------------------------------------------------------------------

void AnimationSystem::add_playing(Animation& a) {
    // listed_ mirrors membership in the list. Without it, restarting a running clip would enter it
    // twice and advance it at double speed.
    if (a.listed_) return;
    a.listed_ = true;
    playing_.push_back(&a);
}

void AnimationSystem::remove(Animation& a) {
    if (!a.listed_) return;
    a.listed_ = false;
    playing_.erase(std::remove(playing_.begin(), playing_.end(), &a), playing_.end());
}

// Advances and compacts the list in one pass: out never gets ahead of i, so the animations that go
// on move down in their old order. The second look at playing_ catches clips that ended in this
// very advance. Clearing listed_ on a dropped entry lets a later start() add it again.
void AnimationSystem::frame_update(double dt) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < playing_.size(); ++i) {
        Animation* a = playing_[i];
        if (a->playing_) a->advance(dt);
        if (a->playing_)
            playing_[out++] = a;
        else
            a->listed_ = false;
    }
    playing_.resize(out);
}

AnimationSystem& animation_of(Scene& scene) {
    if (auto* s = scene.system<AnimationSystem>()) return *s;
    return scene.add_system<AnimationSystem>();
}

// --- Loading -------------------------------------------------------------------------------------

namespace {

using json_read::boolean;
using json_read::keys;
using json_read::number;
using json_read::text;

std::vector<float> transform_value(const json& v) {
    return animation_numbers(v, 3, "[x, y, z]");
}
std::vector<float> scale_value(const json& v) {
    // A single number makes a track of one component, which the scale entry below spreads over all
    // three axes.
    if (v.is_number()) return {v.get<float>()};
    return animation_numbers(v, 3, "[x, y, z] or one number");
}

// The transform is the runtime's own; the table is constant.
const AnimatedProperty kTransform[] = {
    {"position", transform_value, nullptr,
     [](Object& o, const AnimationTrack&, const float* v) {
         o.local().position = {v[0], v[1], v[2]};
     },
     true},
    {"rotation", transform_value, nullptr,
     [](Object& o, const AnimationTrack&, const float* v) {
         // The angles are interpolated as separate curves in degrees, before the quaternion is
         // made. Linear keys of 0 and 350 therefore turn the object 350 degrees forward, not 10
         // back.
         o.local().rotation = Quat::euler_degrees({v[0], v[1], v[2]});
     },
     true},
    {"scale", scale_value, nullptr,
     [](Object& o, const AnimationTrack& t, const float* v) {
         o.local().scale = t.components == 1 ? Vec3{v[0], v[0], v[0]} : Vec3{v[0], v[1], v[2]};
     },
     true},
};

// The transform's names are tried first, so a registered property cannot replace them. Tracks keep
// the address of the result, so the registry must outlive them.
const AnimatedProperty& parse_property(const std::string& s, const Registry& reg) {
    for (auto& p : kTransform)
        if (s == p.name) return p;
    for (auto& p : reg.animated_properties())
        if (s == p->name) return *p;
    std::string known;
    for (auto& p : kTransform)
        known += (known.empty() ? "" : ", ") + p.name;
    for (auto& p : reg.animated_properties())
        known += ", " + p->name;
    throw FieldError("unknown property \"" + s + "\" (expected " + known + ")");
}

// Hands the target's path back through target, since the object itself is bound later; a track
// without one leaves the caller's string as it was.
AnimationTrack parse_track(const json& v, std::string& target, const Registry& reg) {
    AnimationTrack t;
    bool has_property = false;
    Curve::Mode mode = Curve::Mode::Linear;
    const json* key_list = nullptr;
    keys(v, {"target", "property", "interpolation", "keys"},
         [&](const std::string& k, const json& val) {
             if (k == "target")
                 target = text(val, k);
             else if (k == "property") {
                 t.property = &parse_property(text(val, k), reg);
                 has_property = true;
             } else if (k == "interpolation") {
                 std::string m = text(val, k);
                 if (m == "linear")
                     mode = Curve::Mode::Linear;
                 else if (m == "smooth")
                     mode = Curve::Mode::Smooth;
                 else if (m == "step")
                     mode = Curve::Mode::Step;
                 else
                     throw FieldError("\"interpolation\" must be linear, smooth or step, got \"" +
                                      m + "\"");
             } else
                 key_list = &val;
         });
    if (!has_property) throw FieldError("a track needs a \"property\"");
    if (!key_list || !key_list->is_array() || key_list->empty())
        throw FieldError("a track needs \"keys\": [[time, value], ...] with at least one key");
    // One list of keys per component. There are four, so a property's read() must not return more
    // values than that.
    std::array<std::vector<Curve::Key>, 4> parts;
    std::size_t width = 0;
    // Lower than any permitted time, so a first key at 0 passes. Two keys at the same time are
    // accepted, as only a smaller time is refused.
    float last = -1;
    for (std::size_t i = 0; i < key_list->size(); ++i) {
        const json& k = (*key_list)[i];
        try {
            if (!k.is_array() || k.size() != 2 || !k[0].is_number())
                throw FieldError("expected [time, value], got " + describe_json(k));
            float time = k[0].get<float>();
            if (!std::isfinite(time) || time < 0)
                throw FieldError("a key's time must be 0 or more");
            if (time < last) throw FieldError("keys must be in time order");
            last = time;
            std::vector<float> value = t.property->read(k[1]);
            // The first key sets the width for the whole track: a scale track cannot mix 2 with
            // [1, 2, 1].
            if (width == 0) width = value.size();
            if (value.size() != width)
                throw FieldError("every key of a track needs the same kind of value");
            for (std::size_t c = 0; c < width; ++c)
                parts[c].push_back({time, value[c]});
        } catch (const FieldError& e) {
            // Each level puts its place in front, so the final message reads like: clip "walk":
            // track 0: key 2: keys must be in time order.
            throw FieldError("key " + std::to_string(i) + ": " + e.what());
        }
    }
    t.components = static_cast<int>(width);
    for (std::size_t c = 0; c < width; ++c)
        t.curves[c] = Curve(std::move(parts[c]), mode);
    return t;
}

AnimationClip parse_clip(const std::string& name, const json& v, std::vector<std::string>& targets,
                         const Registry& reg) {
    AnimationClip clip;
    clip.name = name;
    // Negative means not given, which keeps an explicit duration of 0 apart from a missing one.
    float duration = -1;
    keys(v, {"loop", "duration", "tracks"}, [&](const std::string& k, const json& val) {
        if (k == "loop")
            clip.loop = boolean(val, k);
        else if (k == "duration") {
            duration = number(val, k);
            // The negated comparison refuses NaN as well as negative numbers.
            if (!(duration >= 0)) throw FieldError("\"duration\" must be 0 or more seconds");
        } else {
            if (!val.is_array()) throw FieldError("\"tracks\" must be an array of tracks");
            for (std::size_t i = 0; i < val.size(); ++i) {
                std::string target;
                try {
                    clip.tracks.push_back(parse_track(val[i], target, reg));
                } catch (const FieldError& e) {
                    throw FieldError("track " + std::to_string(i) + ": " + e.what());
                }
                // Pushed once per track, in the same order, because binding finds the path by the
                // track's index.
                targets.push_back(target);
            }
        }
    });
    // A track's components share their key times, so its first curve is enough. Tracks ending at
    // 0.5 and 1.2 s make a clip of 1.2 s, unless a duration is given, which wins even when
    // shorter.
    float end = 0;
    for (auto& t : clip.tracks)
        end = std::max(end, t.curves[0].duration());
    clip.duration = duration >= 0 ? duration : end;
    return clip;
}

void load_animation(Object& o, const json& v, LoadContext& ctx) {
    const Registry& reg = ctx.scene().engine().registry();
    Animation& a = o.add<Animation>();
    // targets[c] belongs to a.clips[c], so the two must grow together and in the same order.
    std::vector<std::vector<std::string>> targets; // per clip, per track
    // Clips are held by name here and turned into indexes after all keys are read, so "states" and
    // "clip" do not depend on where "clips" stands.
    std::vector<std::pair<std::vector<std::pair<std::string, bool>>, std::string>> states;
    std::string default_name;
    json inline_clip = json::object();
    keys(v, {"enabled", "rig", "clips", "states", "clip", "switches", "tracks", "loop", "duration"},
         [&](const std::string& k, const json& val) {
             if (k == "enabled") {
                 // Only false is passed on: set_enabled(true) could pick and start a clip in the
                 // middle of loading.
                 if (!boolean(val, k)) a.set_enabled(false);
             } else if (k == "rig")
                 a.set_rig(text(val, k));
             else if (k == "clip")
                 default_name = text(val, k);
             else if (k == "tracks" || k == "loop" || k == "duration")
                 inline_clip[k] = val;
             else if (k == "clips") {
                 if (!val.is_object())
                     throw FieldError("\"clips\" must be an object of named clips");
                 for (auto& [name, c] : val.items()) {
                     // Added before parsing, so that parse_clip() can fill it through
                     // targets.back().
                     targets.emplace_back();
                     try {
                         a.clips.push_back(parse_clip(name, c, targets.back(), reg));
                     } catch (const FieldError& e) {
                         throw FieldError("clip \"" + name + "\": " + e.what());
                     }
                 }
             } else if (k == "states") {
                 if (!val.is_array())
                     throw FieldError(
                         "\"states\" must be an array of {\"when\": ..., \"clip\": ...}");
                 for (std::size_t i = 0; i < val.size(); ++i) {
                     const json& s = val[i];
                     std::vector<std::pair<std::string, bool>> when;
                     std::string clip;
                     try {
                         keys(s, {"when", "clip"}, [&](const std::string& sk, const json& sv) {
                             if (sk == "clip")
                                 clip = text(sv, sk);
                             else {
                                 if (!sv.is_object())
                                     throw FieldError(
                                         "\"when\" must be {\"switch\": true or false, ...}");
                                 for (auto& [name, b] : sv.items())
                                     when.emplace_back(name, boolean(b, name));
                             }
                         });
                         if (clip.empty()) throw FieldError("a state needs a \"clip\"");
                     } catch (const FieldError& e) {
                         throw FieldError("state " + std::to_string(i) + ": " + e.what());
                     }
                     states.emplace_back(std::move(when), clip);
                 }
             } else {
                 if (!val.is_object())
                     throw FieldError("\"switches\" must be {\"name\": true or false, ...}");
                 for (auto& [name, b] : val.items())
                     a.set_initial_switch(name, boolean(b, name));
             }
         });
    // Tracks, loop or duration given directly on the component form one more clip, read by the
    // same parser as the named ones.
    if (!inline_clip.empty()) {
        // find_clip() returns the first match, so a second clip of this name could not be reached
        // by name.
        if (a.find_clip("default") >= 0)
            throw FieldError("a clip in place and a clip named \"default\" cannot both be given");
        targets.emplace_back();
        try {
            a.clips.push_back(parse_clip("default", inline_clip, targets.back(), reg));
        } catch (const FieldError& e) {
            throw FieldError("clip in place: " + std::string(e.what()));
        }
        // A "clip" key still decides the default when there is also a clip in place.
        if (default_name.empty()) default_name = "default";
    }
    auto clip_index = [&](const std::string& name) {
        int c = a.find_clip(name);
        if (c < 0) {
            std::string known;
            for (auto& cl : a.clips)
                known += (known.empty() ? "" : ", ") + cl.name;
            throw FieldError("no clip named \"" + name +
                             "\" (clips: " + (known.empty() ? "none" : known) + ")");
        }
        return c;
    };
    if (!default_name.empty()) a.default_clip = clip_index(default_name);
    for (auto& [when, clip] : states)
        a.states.push_back({when, clip_index(clip)});

    // The paths are copied into the closure because the local vector ends with this function,
    // while the Animation is held by reference and must still exist. Its clips and tracks must not
    // be reordered before this runs, or the paths would go to the wrong tracks.
    ctx.defer([&a, targets](BindContext& b) {
        for (std::size_t c = 0; c < a.clips.size(); ++c)
            for (std::size_t t = 0; t < a.clips[c].tracks.size(); ++t) {
                const std::string& path = targets[c][t];
                AnimationTrack& track = a.clips[c].tracks[t];
                std::string where =
                    "clip \"" + a.clips[c].name + "\", track " + std::to_string(t) + ": ";
                // No path, or ".", means the animation's own object.
                Object* obj = path.empty() || path == "." ? &a.object() : b.resolve(path);
                if (!obj) throw FieldError(where + "target \"" + path + "\" names no object");
                track.target = obj;
                // Binding is optional; the transform properties have none.
                if (track.property->bind) {
                    try {
                        track.property->bind(*obj, track);
                    } catch (const FieldError& e) {
                        throw FieldError(where + e.what());
                    }
                }
            }
    });
}

} // namespace

void add_animated_property(Registry& registry, AnimatedProperty property) {
    // Registering a module twice adds nothing twice.
    for (auto& p : registry.animated_properties())
        if (p->name == property.name) return;
    // Shared ownership gives the property an address of its own that stays put as more are
    // registered, which the plain pointers in the tracks need.
    registry.add_animated_property(std::make_shared<const AnimatedProperty>(std::move(property)));
}

// Requires exactly n numbers; what words the expected form for the error message, which also
// describes the whole value that was found.
std::vector<float> animation_numbers(const json& v, std::size_t n, const char* what) {
    if (!v.is_array() || v.size() != n)
        throw FieldError(std::string("expected ") + what + ", got " + describe_json(v));
    std::vector<float> out;
    for (auto& e : v) {
        if (!e.is_number())
            throw FieldError(std::string("expected ") + what + ", got " + describe_json(v));
        out.push_back(e.get<float>());
    }
    return out;
}

void register_animation_components(Registry& reg) {
    reg.add_component("animation", load_animation);
    register_line_component(reg);
}

} // namespace kerbside
