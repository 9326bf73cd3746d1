/*
 * Takes a scene from its name to JSON text to a running Scene, and steps that scene once a frame.
 * Listed, provided and directly loaded scenes alike pass through make_scene and then enter, so a
 * new scene is fully built before the old one is dropped. A change asked for during a frame waits
 * in pending_ until frame() has finished with the current scene.
 */
#include "platform/runtime/engine.hpp"

#include "platform/runtime/audio.hpp"
#include "platform/runtime/json_text.hpp"
#include "platform/runtime/scene_loader.hpp"

namespace kerbside {

namespace fs = std::filesystem;

Engine::Engine(const Registry& registry, Services services, fs::path assets)
    : registry_(registry), services_(services), assets_(std::move(assets)) {}

Engine::~Engine() {
    // Members declared after scene_, such as input_ and random_, would otherwise be destroyed
    // before it; dropping the scene here keeps them alive while its objects go.
    scene_.reset();
}

fs::path Engine::scene_file(const std::string& name) const {
    return assets_ / "scenes" / (name + ".json");
}

void Engine::start() {
    fs::path list = assets_ / "scenes" / "scenes.json";
    nlohmann::json doc = read_json_file(list, list.string());
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array() ||
        doc["scenes"].empty())
        throw LoadError(list.string() +
                        ": expected {\"scenes\": [names...]} with at least one scene");
    scene_list_.clear();
    for (auto& n : doc["scenes"]) {
        if (!n.is_string() || !plain_file_name(n.get<std::string>()))
            throw LoadError(list.string() +
                            ": scene names must be texts of letters, digits, _ "
                            "and -, got " +
                            describe_json(n));
        scene_list_.push_back(n.get<std::string>());
    }
    std::string error;
    // Has to come before the first build, because load_scene is handed pictures_.
    pictures_ = PictureCatalog::load(assets_, error);
    if (!error.empty()) throw LoadError(error);
    enter(build(scene_list_.front()));
}

std::unique_ptr<Scene> Engine::build(const std::string& name) {
    if (auto it = provided_.find(name); it != provided_.end())
        return make_scene(name, name, it->second);
    // An empty list, as it is before start(), lets any name through to the file lookup.
    bool listed = scene_list_.empty();
    for (auto& n : scene_list_)
        listed = listed || n == name;
    if (!listed) throw LoadError("no scene named \"" + name + "\" in the scene list");
    fs::path file = scene_file(name);
    return make_scene(name, file.string(), read_text_file(file, file.string()));
}

std::unique_ptr<Scene> Engine::make_scene(const std::string& name, const std::string& label,
                                          const std::string& json_text) {
    auto scene = std::make_unique<Scene>(*this, name);
    for (auto& setup : scene_setup_)
        setup(*scene);
    load_scene(*scene,
               SceneSource{label, json_text, assets_ / "templates", assets_ / "levels",
                           assets_ / "lists.json"},
               registry_, pictures_);
    // Has to follow load_scene, since the materials are looked up in the loaded scene; names it
    // does not have are skipped.
    for (const auto& [material, picture] : worn_)
        if (Material* m = scene->material(material)) m->picture = picture;
    return scene;
}

void Engine::wear_picture(const std::string& material, Picture picture) {
    if (material.empty()) return;
    worn_[material] = std::move(picture);
}

void Engine::load_scene_text(const std::string& name, const std::string& json_text) {
    enter(make_scene(name, name, json_text));
}

void Engine::enter(std::unique_ptr<Scene> next) {
    // The old scene goes first, with its objects, behaviours and sequences; its weak handles
    // read empty from here on.
    scene_.reset();
    scene_ = std::move(next);
    // Cleared before the callback and begin(), so that a scene requested by either of them is kept
    // for a later frame's end.
    pending_.reset();
    if (on_scene_entered) on_scene_entered(scene_->name(), game_time_);
    scene_->begin();
}

void Engine::request_scene(std::string name) {
    pending_ = std::move(name);
}

void Engine::set_master_volume(float v) {
    master_volume_ = v < 0 ? 0 : (v > 1 ? 1 : v);
    if (services_.audio) services_.audio->set_master_volume(master_volume_);
}

void Engine::frame(double real_dt) {
    if (real_dt < 0) real_dt = 0;
    // With real_dt 0.02 and a time scale of 0.5 the scene advances by 0.01; at scale 0 it is still
    // stepped, with 0, while real_time_ and frames_ go on.
    double dt = real_dt * time_scale_;
    ++frames_;
    real_time_ += real_dt;
    game_time_ += dt;
    if (scene_) scene_->frame(dt);
    // After the scene has read this frame's presses and before a switch, so that the next scene
    // does not begin with them.
    input_.end_frame();
    if (pending_) {
        std::string name = *pending_;
        // Cleared before build, which may throw LoadError: the current scene then stays and the
        // failed request is not repeated.
        pending_.reset();
        enter(build(name));
    }
}

ProgressStore& Engine::store() const {
    return *services_.store;
}
AdsService& Engine::ads() const {
    return *services_.ads;
}
AudioDevice& Engine::audio() const {
    return *services_.audio;
}
DiagnosticLog& Engine::log() const {
    return *services_.log;
}
const Links& Engine::links() const {
    return *services_.links;
}
UrlOpener& Engine::opener() const {
    return *services_.opener;
}

} // namespace kerbside
