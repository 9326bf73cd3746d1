/*
 * Plays keyframed clips on objects and loads them from scene JSON. Switches choose a state, the
 * state names a clip, and start() shows its first pose and lists the component with the scene's
 * AnimationSystem. That system's frame_update() then advances each listed component, whose apply()
 * writes the sampled curves into transforms, UI colours or UI rects, and drops it once it stops
 * playing. Loading works in two stages: JSON becomes clips, states and target paths first, and a
 * deferred step turns the paths into object pointers once binding runs. Clips are referred to by
 * their index in the clips vector, with −1 for none.
 */
#include "platform/runtime/animation.hpp"

#include "platform/runtime/json_read.hpp"
#include "platform/runtime/line.hpp"
#include "platform/runtime/registry.hpp"
#include "platform/ui/ui.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

using nlohmann::json;

// --- Animation -----------------------------------------------------------------------------------

int Animation::find_clip(std::string_view name) const {
    // With duplicate names the first clip wins.
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return static_cast<int>(i);
    return -1;
}

const std::string& Animation::clip_name() const {
    // Returned by reference, so the "no clip" answer needs a string that outlives the call.
    static const std::string none;
    return current_ >= 0 && current_ < static_cast<int>(clips.size()) ? clips[current_].name : none;
}

bool Animation::get_bool(std::string_view name) const {
    // A switch that was never set reads as false, so a state that wants it false can hold without
    // the switch being declared.
    auto it = switches_.find(name);
    return it != switches_.end() && it->second;
}

void Animation::set_bool(std::string_view name, bool value) {
    auto it = switches_.find(name);
    // Setting the same value again changes nothing and cannot restart a clip. A first-time false
    // is still stored and goes on to choose a clip.
    if (it != switches_.end() && it->second == value) return;
    if (it == switches_.end())
        switches_.emplace(std::string(name), value);
    else
        it->second = value;
    // While disabled the value is only remembered; set_enabled(true) chooses from it later.
    if (!enabled_) return;
    int next = pick(name);
    // A clip that is already current runs on undisturbed, so several states can share one without
    // it jumping back to the start.
    if (next != current_) start(next);
}

// Returns the clip of the first state whose conditions all hold, but a holding state that mentions
// the changed switch goes ahead of one that doesn't. Say state 0 wants a, state 1 wants a and b,
// and a is already true: setting b to true makes both hold, first is 0, preferred is 1, and state
// 1's clip is returned.
int Animation::pick(std::string_view changed) const {
    int first = -1, preferred = -1;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const AnimationState& st = states[i];
        // A state with no conditions keeps holds true, so placed last it serves as a fallback.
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

// Turning off freezes the targets in their current pose. Turning on starts the chosen clip from
// time 0, also when already enabled but finished; while a clip is playing it changes nothing.
void Animation::set_enabled(bool on) {
    if (!on) {
        enabled_ = false;
        playing_ = false;
        return;
    }
    bool was = enabled_;
    enabled_ = true;
    if (!was || !playing_) start(pick(""));
}

// Starts the clip from the beginning even if it is the current one. True means the name exists,
// not that it is running: a disabled or hidden component only records it as current. A later
// switch change may replace it.
bool Animation::play(std::string_view clip) {
    int c = find_clip(clip);
    if (c < 0) return false;
    start(c);
    return true;
}

void Animation::start(int clip) {
    // An index out of range, such as −1 from a missing default, becomes "no clip", and the targets
    // keep their last pose.
    current_ = clip >= 0 && clip < static_cast<int>(clips.size()) ? clip : -1;
    time_ = 0;
    playing_ = current_ >= 0 && enabled_ && object().shown() && !object().destroyed();
    if (!playing_) return;
    // The pose at time 0 is written at once instead of waiting for the next frame_update(), so the
    // old pose doesn't linger.
    apply();
    if (!system_) system_ = &animation_of(scene());
    system_->add_playing(*this);
}

void Animation::advance(double dt) {
    if (!playing_ || current_ < 0) return;
    const AnimationClip& clip = clips[current_];
    // A negative step counts as 0, so time never runs backwards.
    time_ += static_cast<float>(std::max(dt, 0.0));
    // A clip without length is a single pose at time 0. Not looping, it is written once more and
    // ends; looping, it is rewritten each frame. Handling it first also keeps a zero divisor out
    // of fmod.
    if (clip.duration <= 0) {
        time_ = 0;
        if (!clip.loop) playing_ = false;
    } else if (clip.loop) {
        // Keeps the overshoot so the loop stays even: with duration 2, time 1.9 and a step of 0.3,
        // 2.2 wraps to 0.2.
        time_ = std::fmod(time_, clip.duration);
    } else if (time_ >= clip.duration) {
        // Clamped to the end, and applied below although playing_ is already false, so the clip
        // rests exactly on its final pose whatever the frame length.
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
        if (!o || o->destroyed()) continue;
        // Components the track lacks keep these values; the fourth is 1 so that a colour without
        // alpha would be opaque.
        float v[4] = {0, 0, 0, 1};
        for (int i = 0; i < t.components; ++i)
            v[i] = t.curves[i].evaluate(time_);
        switch (t.property) {
        case AnimatedProperty::Position:
            o->local().position = {v[0], v[1], v[2]};
            break;
        case AnimatedProperty::Rotation:
            o->local().rotation = Quat::euler_degrees({v[0], v[1], v[2]});
            break;
        case AnimatedProperty::Scale:
            // One component means a uniform scale, as when a key is given as a single number.
            o->local().scale = t.components == 1 ? Vec3{v[0], v[0], v[0]} : Vec3{v[0], v[1], v[2]};
            break;
        case AnimatedProperty::Color: {
            Color c{v[0], v[1], v[2], v[3]};
            if (auto* p = o->get<Panel>()) p->color = c;
            if (auto* im = o->get<Image>()) im->color = c;
            if (auto* l = o->get<Label>()) l->color = c;
            break;
        }
        case AnimatedProperty::Alpha:
            if (auto* p = o->get<Panel>()) p->color.a = v[0];
            if (auto* im = o->get<Image>()) im->color.a = v[0];
            if (auto* l = o->get<Label>()) l->color.a = v[0];
            break;
        case AnimatedProperty::Offset:
            if (auto* r = o->get<UiRect>()) {
                // Added to the rect position saved at binding, not to the current one, so offsets
                // don't pile up: base 100 and value 20 give 120 on every frame.
                r->rect.x = t.base_offset.x + v[0];
                r->rect.y = t.base_offset.y + v[1];
            }
            break;
        }
        bool moves = t.property == AnimatedProperty::Position ||
                     t.property == AnimatedProperty::Rotation ||
                     t.property == AnimatedProperty::Scale;
        // Neighbouring tracks on the same object report it once, for example position followed by
        // rotation. Only the last object is remembered, so tracks ordered A, B, A report three
        // times.
        if (moves && o != last_moved && system_ && system_->on_moved) {
            last_moved = o;
            system_->on_moved(*o);
        }
    }
}

void Animation::on_attach() {
    system_ = &animation_of(scene());
}

// Hiding only clears playing_; the next frame_update() takes the component off the list. Showing
// chooses by the switches again, so a clip begun with play() isn't resumed.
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
    // The system holds plain pointers, so the component must leave its list before it goes away.
    if (system_) system_->remove(*this);
    system_ = nullptr;
}

// --- AnimationSystem -----------------------------------------------------------------------------

void AnimationSystem::add_playing(Animation& a) {
    // The flag mirrors membership in playing_ and must change along with it. A second entry would
    // advance the clip twice per frame.
    if (a.listed_) return;
    a.listed_ = true;
    playing_.push_back(&a);
}

void AnimationSystem::remove(Animation& a) {
    if (!a.listed_) return;
    a.listed_ = false;
    playing_.erase(std::remove(playing_.begin(), playing_.end(), &a), playing_.end());
}

// Advances and compacts the list in one pass, keeping its order: if B ends in [A, B, C], C moves
// into B's slot and the list shrinks to [A, C].
void AnimationSystem::frame_update(double dt) {
    std::size_t out = 0;
    // Indexing with the size read again each turn stays valid if a start() during advance()
    // appends to the vector.
    for (std::size_t i = 0; i < playing_.size(); ++i) {
        Animation* a = playing_[i];
        if (a->playing_) a->advance(dt);
        // Tested again because advance() may just have ended the clip. Clearing listed_ lets a
        // later start() add it back.
        if (a->playing_)
            playing_[out++] = a;
        else
            a->listed_ = false;
    }
    playing_.resize(out);
}

// Created on first use, so a scene has no animation system until something asks for one.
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

AnimatedProperty parse_property(const std::string& s) {
    static const std::pair<const char*, AnimatedProperty> table[] = {
        {"position", AnimatedProperty::Position}, {"rotation", AnimatedProperty::Rotation},
        {"scale", AnimatedProperty::Scale},       {"color", AnimatedProperty::Color},
        {"alpha", AnimatedProperty::Alpha},       {"offset", AnimatedProperty::Offset}};
    for (auto& [n, p] : table)
        if (s == n) return p;
    throw FieldError("unknown property \"" + s +
                     "\" (expected position, rotation, scale, color, alpha, offset)");
}

// One key's value as numbers, checked against what the property takes.
std::vector<float> key_value(AnimatedProperty p, const json& v) {
    // Accepts exactly n numbers; a shorter or longer array is an error, never padded or cut.
    auto numbers = [&](std::size_t n, const char* what) {
        if (!v.is_array() || v.size() != n)
            throw FieldError(std::string("expected ") + what + ", got " + describe_json(v));
        std::vector<float> out;
        for (auto& e : v) {
            if (!e.is_number())
                throw FieldError(std::string("expected ") + what + ", got " + describe_json(v));
            out.push_back(e.get<float>());
        }
        return out;
    };
    switch (p) {
    case AnimatedProperty::Position:
    case AnimatedProperty::Rotation:
        return numbers(3, "[x, y, z]");
    case AnimatedProperty::Scale:
        // The single-element result is what later marks the track as uniform scale.
        if (v.is_number()) return {v.get<float>()};
        return numbers(3, "[x, y, z] or one number");
    case AnimatedProperty::Color: {
        Color c = parse_color(v);
        return {c.r, c.g, c.b, c.a};
    }
    case AnimatedProperty::Alpha:
        if (!v.is_number()) throw FieldError("expected a number, got " + describe_json(v));
        return {v.get<float>()};
    case AnimatedProperty::Offset:
        return numbers(2, "[x, y]");
    }
    return {};
}

// Hands the target path back separately, since the object it names is only looked up at binding.
AnimationTrack parse_track(const json& v, std::string& target) {
    AnimationTrack t;
    bool has_property = false;
    Curve::Mode mode = Curve::Mode::Linear;
    // Only noted while reading the fields: interpreting a key needs the property, which may come
    // after "keys" in the object.
    const json* key_list = nullptr;
    keys(v, {"target", "property", "interpolation", "keys"},
         [&](const std::string& k, const json& val) {
             if (k == "target")
                 target = text(val, k);
             else if (k == "property") {
                 t.property = parse_property(text(val, k));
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
    std::array<std::vector<Curve::Key>, 4> parts;
    std::size_t width = 0;
    // Below any valid time, so a first key at 0 passes the order check. Equal times pass too; only
    // going backwards is refused.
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
            std::vector<float> value = key_value(t.property, k[1]);
            // The first key sets the number of components. A scale track can't mix 2 with [1, 2,
            // 3], because the widths 1 and 3 differ.
            if (width == 0) width = value.size();
            if (value.size() != width)
                throw FieldError("every key of a track needs the same kind of value");
            // Splits each value into one curve per component: keys [0, [1, 2, 3]] and [1, [4, 5,
            // 6]] give curve 0 the pairs (0, 1) and (1, 4), curve 1 the pairs (0, 2) and (1, 5).
            for (std::size_t c = 0; c < width; ++c)
                parts[c].push_back({time, value[c]});
        } catch (const FieldError& e) {
            // Each level adds its own prefix, so the final message reads like: clip "open": track
            // 0: key 2: keys must be in time order.
            throw FieldError("key " + std::to_string(i) + ": " + e.what());
        }
    }
    t.components = static_cast<int>(width);
    for (std::size_t c = 0; c < width; ++c)
        t.curves[c] = Curve(std::move(parts[c]), mode);
    return t;
}

AnimationClip parse_clip(const std::string& name, const json& v,
                         std::vector<std::string>& targets) {
    AnimationClip clip;
    clip.name = name;
    // −1 means not given, which keeps an explicit 0 distinct: that one makes the clip a single
    // pose.
    float duration = -1;
    keys(v, {"loop", "duration", "tracks"}, [&](const std::string& k, const json& val) {
        if (k == "loop")
            clip.loop = boolean(val, k);
        else if (k == "duration") {
            duration = number(val, k);
            // Written as a negation so that NaN is refused as well.
            if (!(duration >= 0)) throw FieldError("\"duration\" must be 0 or more seconds");
        } else {
            if (!val.is_array()) throw FieldError("\"tracks\" must be an array of tracks");
            for (std::size_t i = 0; i < val.size(); ++i) {
                std::string target;
                try {
                    clip.tracks.push_back(parse_track(val[i], target));
                } catch (const FieldError& e) {
                    throw FieldError("track " + std::to_string(i) + ": " + e.what());
                }
                // Pushed once per track, even when empty, so targets[t] belongs to clip.tracks[t].
                targets.push_back(target);
            }
        }
    });
    float end = 0;
    // Curve 0 can speak for its track, as all of a track's components share the same key times.
    // The longest track sets the length unless "duration" was given.
    for (auto& t : clip.tracks)
        end = std::max(end, t.curves[0].duration());
    clip.duration = duration >= 0 ? duration : end;
    return clip;
}

// Fields can come in any order, so names of clips are only collected while reading and turned into
// indices once all clips exist. Errors are thrown as FieldError with the place prefixed.
void load_animation(Object& o, const json& v, LoadContext& ctx) {
    Animation& a = o.add<Animation>();
    std::vector<std::vector<std::string>> targets; // per clip, per track
    std::vector<std::pair<std::vector<std::pair<std::string, bool>>, std::string>> states;
    std::string default_name;
    json inline_clip = json::object();
    keys(v, {"enabled", "rig", "clips", "states", "clip", "switches", "tracks", "loop", "duration"},
         [&](const std::string& k, const json& val) {
             if (k == "enabled") {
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
                     // Added together with the clip so that targets[c] keeps matching a.clips[c];
                     // the deferred step relies on this.
                     targets.emplace_back();
                     try {
                         a.clips.push_back(parse_clip(name, c, targets.back()));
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
    // "tracks", "loop" and "duration" written directly on the component form one clip named
    // "default", hence the clash check. It becomes the default clip unless "clip" names another.
    if (!inline_clip.empty()) {
        if (a.find_clip("default") >= 0)
            throw FieldError("a clip in place and a clip named \"default\" cannot both be given");
        targets.emplace_back();
        try {
            a.clips.push_back(parse_clip("default", inline_clip, targets.back()));
        } catch (const FieldError& e) {
            throw FieldError("clip in place: " + std::string(e.what()));
        }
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
    // Without a default name, default_clip keeps its initial value.
    if (!default_name.empty()) a.default_clip = clip_index(default_name);
    for (auto& [when, clip] : states)
        a.states.push_back({when, clip_index(clip)});

    // targets is captured by value because the local is gone once this function returns; a is
    // captured by reference, so the component has to stay in place until binding.
    ctx.defer([&a, targets](BindContext& b) {
        for (std::size_t c = 0; c < a.clips.size(); ++c)
            for (std::size_t t = 0; t < a.clips[c].tracks.size(); ++t) {
                const std::string& path = targets[c][t];
                AnimationTrack& track = a.clips[c].tracks[t];
                std::string where =
                    "clip \"" + a.clips[c].name + "\", track " + std::to_string(t) + ": ";
                // A missing target or "." means the object that carries the animation.
                Object* obj = path.empty() || path == "." ? &a.object() : b.resolve(path);
                if (!obj) throw FieldError(where + "target \"" + path + "\" names no object");
                track.target = obj;
                bool ui_colour = track.property == AnimatedProperty::Color ||
                                 track.property == AnimatedProperty::Alpha;
                // Checked here because the target's components are known only now; apply() would
                // silently skip an object with none of the three.
                if (ui_colour && !obj->get<Panel>() && !obj->get<Image>() && !obj->get<Label>())
                    throw FieldError(
                        where + "\"" +
                        std::string(track.property == AnimatedProperty::Color ? "color" : "alpha") +
                        "\" needs a panel, image or label on \"" + obj->path() + "\"");
                if (track.property == AnimatedProperty::Offset) {
                    auto* r = obj->get<UiRect>();
                    if (!r)
                        throw FieldError(where + "\"offset\" needs a UI rect on \"" + obj->path() +
                                         "\"");
                    // Records the resting position that apply() adds offsets to, so it has to be
                    // read before any offset is written to the rect.
                    track.base_offset = {r->rect.x, r->rect.y};
                }
            }
    });
}

} // namespace

// Also registers the line component, so callers need just this one call for both.
void register_animation_components(Registry& reg) {
    reg.add_component("animation", load_animation);
    register_line_component(reg);
}

} // namespace kerbside
