/*
 * Runs the sound voice behind an audio source and fills meshes, cameras, lights and audio sources
 * from scene-file JSON. A source holds at most one device voice, and the id in voice_ links
 * playing, stopping and live volume or pitch changes. Registration hands the registry one loader
 * per key: it checks that the value is an object, adds the component with its defaults, then
 * overwrites the fields the file names. Values of the wrong form raise a FieldError, and a mesh's
 * material is looked up later, at binding.
 */
#include "platform/runtime/components.hpp"

#include "platform/runtime/audio.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/runtime/json_read.hpp"
#include "platform/runtime/registry.hpp"

namespace kerbside {

using json_read::boolean;
using json_read::keys;
using json_read::number;
using nlohmann::json;

void AudioSource::play() {
    // Stopping first keeps a second play() from losing the id of a voice that still sounds, which
    // nothing could then stop. It also means that calling this on a hidden object leaves the
    // source silent with voice_ at 0.
    stop();
    if (!object().shown()) return;
    // A muted source still gets a voice, at volume 0, so is_playing() holds and a loop keeps its
    // place.
    voice_ = scene().engine().audio().play(clip, mute ? 0.0f : volume_, pitch_, loop);
}

void AudioSource::stop() {
    if (voice_ != 0) scene().engine().audio().stop(voice_);
    // Forgetting the id makes a second stop() harmless and keeps later setters away from the old
    // voice.
    voice_ = 0;
}

bool AudioSource::is_playing() const {
    // A clip that ends by itself leaves voice_ set, so the device has to be asked as well.
    return voice_ != 0 && scene().engine().audio().playing(voice_);
}

void AudioSource::set_volume(float v) {
    // The stored volume is held to 0..1 (1.5 becomes 1, -0.2 becomes 0) and is kept while muted;
    // only the value sent to the device turns to 0.
    volume_ = v < 0 ? 0 : (v > 1 ? 1 : v);
    if (voice_ != 0) scene().engine().audio().set_volume(voice_, mute ? 0.0f : volume_);
}

void AudioSource::set_pitch(float p) {
    pitch_ = p;
    if (voice_ != 0) scene().engine().audio().set_pitch(voice_, pitch_);
}

void AudioSource::on_shown_changed(bool shown) {
    // Hiding stops the voice whatever play_on_show says, while showing starts one only if it is
    // set.
    if (shown && play_on_show)
        play();
    else if (!shown)
        stop();
}

namespace {

void require_object(const json& v, const char* what) {
    if (!v.is_object())
        throw FieldError(std::string("expected ") + what + ", got " + describe_json(v));
}

// Accepts only the six primitives; Shape::Model is reached through the "model" key instead.
Shape parse_shape(const std::string& s) {
    static const std::pair<const char*, Shape> table[] = {
        {"box", Shape::Box},       {"plane", Shape::Plane},     {"cylinder", Shape::Cylinder},
        {"sphere", Shape::Sphere}, {"capsule", Shape::Capsule}, {"cone", Shape::Cone}};
    for (auto& [n, sh] : table)
        if (s == n) return sh;
    throw FieldError("unknown shape \"" + s +
                     "\" (expected box, plane, cylinder, sphere, capsule, cone)");
}

} // namespace

void register_runtime_components(Registry& reg) {
    reg.add_component("mesh", [](Object& o, const json& v, LoadContext& ctx) {
        require_object(v, "{\"shape\": ..., \"material\": ...}");
        Mesh& m = o.add<Mesh>();
        std::string material;
        keys(v, {"shape", "model", "material", "shadow"},
             [&](const std::string& k, const json& val) {
                 if (k == "shape") {
                     if (!val.is_string()) throw FieldError("\"shape\" must be a text");
                     m.shape = parse_shape(val.get<std::string>());
                 } else if (k == "model") {
                     if (!val.is_string()) throw FieldError("\"model\" must be a text");
                     // "shape" and "model" both write m.shape, so if a file gives both, the one
                     // visited later decides it.
                     m.shape = Shape::Model;
                     m.model = val.get<std::string>();
                 } else if (k == "material") {
                     if (!val.is_string()) throw FieldError("\"material\" must be a material name");
                     material = val.get<std::string>();
                 } else {
                     m.casts_shadow = boolean(val, k);
                 }
             });
        // The name is resolved in a deferred step through the BindContext. The lambda copies the
        // string, since the local is gone by then, but refers to the mesh, which must still exist
        // when it runs. With no name the material stays null.
        if (!material.empty())
            ctx.defer([&m, material](BindContext& b) {
                m.material = b.material(material);
                if (!m.material) throw FieldError("no material named \"" + material + "\"");
            });
    });
    reg.add_component("camera", [](Object& o, const json& v, LoadContext&) {
        require_object(v, "{\"depth\": ...}");
        Camera& c = o.add<Camera>();
        keys(v, {"depth", "fov", "near", "far", "background", "inset", "mirror"},
             [&](const std::string& k, const json& val) {
                 if (k == "inset") {
                     if (!val.is_array() || val.size() != 4)
                         throw FieldError("\"inset\" must be [x, y, width, height]");
                     float f[4];
                     for (std::size_t i = 0; i < 4; ++i) {
                         f[i] = number(val[i], k);
                         // Written as a negated range test so that NaN, which fails both
                         // comparisons, is refused too.
                         if (!(f[i] >= 0 && f[i] <= 1))
                             throw FieldError("\"inset\" takes fractions from 0 to 1");
                     }
                     // Each fraction can be in range while the box still sticks out: x 0.75 with
                     // width 0.5 reaches 1.25 and is refused, whereas width 0.25 ends exactly at 1
                     // and passes.
                     if (f[0] + f[2] > 1 || f[1] + f[3] > 1)
                         throw FieldError("\"inset\" must lie inside the picture");
                     c.inset_x = f[0], c.inset_y = f[1], c.inset_w = f[2], c.inset_h = f[3];
                 } else if (k == "mirror")
                     c.mirror = boolean(val, k);
                 else if (k == "depth")
                     c.depth = number(val, k);
                 else if (k == "fov")
                     c.fov_degrees = number(val, k);
                 else if (k == "near")
                     c.near_plane = number(val, k);
                 else if (k == "far")
                     c.far_plane = number(val, k);
                 else
                     c.background = parse_color(val);
             });
    });
    reg.add_component("light", [](Object& o, const json& v, LoadContext&) {
        require_object(v, "{\"color\": ..., \"intensity\": ...}");
        Light& l = o.add<Light>();
        // The last branch takes whatever listed key has no test of its own, here "ambient"; a key
        // added to the list needs its own branch before it. The other loaders work the same way.
        keys(v, {"color", "intensity", "ambient"}, [&](const std::string& k, const json& val) {
            if (k == "color")
                l.color = parse_color(val);
            else if (k == "intensity")
                l.intensity = number(val, k);
            else
                l.ambient = parse_color(val);
        });
    });
    reg.add_component("audio", [](Object& o, const json& v, LoadContext&) {
        require_object(v, "{\"clip\": ..., \"loop\": ...}");
        AudioSource& a = o.add<AudioSource>();
        // Volume and pitch go through the setters, so a volume of 3 in the file loads as 1; with
        // no voice started yet, they only store the value.
        keys(v, {"clip", "loop", "play_on_show", "volume", "pitch", "mute"},
             [&](const std::string& k, const json& val) {
                 if (k == "clip") {
                     if (!val.is_string()) throw FieldError("\"clip\" must be a clip name");
                     a.clip = val.get<std::string>();
                 } else if (k == "loop")
                     a.loop = boolean(val, k);
                 else if (k == "play_on_show")
                     a.play_on_show = boolean(val, k);
                 else if (k == "mute")
                     a.mute = boolean(val, k);
                 else if (k == "volume")
                     a.set_volume(number(val, k));
                 else
                     a.set_pitch(number(val, k));
             });
    });
}

} // namespace kerbside
