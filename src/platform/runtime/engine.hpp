// The engine: the current scene, the scene list, the frame loop, the global settings that survive
// scene changes (time scale, master volume), the random generator and the services.
#pragma once

#include "platform/runtime/assets.hpp"
#include "platform/runtime/input.hpp"
#include "platform/runtime/load_error.hpp"
#include "platform/runtime/random.hpp"
#include "platform/runtime/registry.hpp"
#include "platform/runtime/scene.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace kerbside {

class ProgressStore;
class AdsService;
class AudioDevice;
class DiagnosticLog;
class Links;
class UrlOpener;

struct Services {
    ProgressStore* store = nullptr;
    AdsService* ads = nullptr;
    AudioDevice* audio = nullptr;
    DiagnosticLog* log = nullptr;
    const Links* links = nullptr;
    UrlOpener* opener = nullptr;
};

class Engine {
public:
    // `assets` holds scenes/ (with scenes.json, the scene list), templates/ and pictures/.
    Engine(const Registry& registry, Services services, std::filesystem::path assets);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Loads the first scene of the scene list. Throws LoadError.
    void start();
    // Loads a scene from JSON text at once, replacing the current one (tests).
    void load_scene_text(const std::string& name, const std::string& json_text);
    // Makes a scene requestable by name from JSON text instead of its file (tests, tools).
    void provide_scene(const std::string& name, std::string json_text) {
        provided_[name] = std::move(json_text);
    }
    // One frame of `real_dt` seconds of unscaled time. Throws LoadError when a requested scene is
    // broken.
    void frame(double real_dt);

    // Takes effect at the end of the current frame (or of the next one when called between frames).
    void request_scene(std::string name);
    const std::optional<std::string>& pending_scene() const { return pending_; }
    Scene* scene() const { return scene_.get(); }
    const std::vector<std::string>& scene_list() const { return scene_list_; }
    std::filesystem::path scene_file(const std::string& name) const;

    double time_scale() const { return time_scale_; }
    void set_time_scale(double s) { time_scale_ = s < 0 ? 0 : s; }
    float master_volume() const { return master_volume_; }
    void set_master_volume(float v);

    // Scaled seconds since launch.
    double game_time() const { return game_time_; }
    double real_time() const { return real_time_; }
    std::uint64_t frame_count() const { return frames_; }

    Random& random() { return random_; }
    Input& input() { return input_; }
    const Registry& registry() const { return registry_; }
    const PictureCatalog& pictures() const { return pictures_; }
    PictureCatalog& pictures() { return pictures_; }
    const std::filesystem::path& assets() const { return assets_; }

    ProgressStore& store() const;
    AdsService& ads() const;
    AudioDevice& audio() const;
    DiagnosticLog& log() const;
    const Links& links() const;
    UrlOpener& opener() const;
    const Services& services() const { return services_; }
    // The store the game reads and writes from now on (a demo plays on a copy of the save).
    void set_store(ProgressStore& store) { services_.store = &store; }

    // A service a module keeps per engine (the drive input, the UI's input observer, the script
    // commands): made on first use, gone with the engine, so that two engines share nothing.
    template <class T>
    T& service() {
        const std::type_index key(typeid(T));
        for (auto& s : owned_)
            if (s.key == key) return *static_cast<T*>(s.object.get());
        auto made = std::make_shared<T>();
        T& ref = *made;
        owned_.push_back({key, std::move(made)});
        return ref;
    }

    void quit() { quit_ = true; }
    bool quit_requested() const { return quit_; }

    // Called for every new scene before its objects are built (physics, animation systems).
    void add_scene_setup(std::function<void(Scene&)> fn) { scene_setup_.push_back(std::move(fn)); }
    // Told of every scene entered, with the game time.
    std::function<void(const std::string& name, double game_time)> on_scene_entered;

    // A material given another picture while playing (a car's paint) wears it in every scene
    // loaded from now on that has a material of that name, for the rest of the run; nothing of
    // it is saved.
    void wear_picture(const std::string& material, Picture picture);
    const std::map<std::string, Picture, std::less<>>& worn_pictures() const { return worn_; }

    // The UI canvas in reference pixels: 1280x720 grown to the window's shape (canvas_for_window).
    Vec2 canvas() const { return canvas_; }
    void set_canvas(Vec2 c) { canvas_ = c; }

private:
    void enter(std::unique_ptr<Scene> next);
    std::unique_ptr<Scene> build(const std::string& name);
    // A new scene with the scene systems set up and its objects built from `json_text`
    // (`label` names it in errors). Throws LoadError.
    std::unique_ptr<Scene> make_scene(const std::string& name, const std::string& label,
                                      const std::string& json_text);

    struct OwnedService {
        std::type_index key;
        std::shared_ptr<void> object;
    };

    const Registry& registry_;
    Services services_;
    // Before the scene, so that a scene going away can still reach them.
    std::vector<OwnedService> owned_;
    std::filesystem::path assets_;
    std::vector<std::string> scene_list_;
    PictureCatalog pictures_;
    std::vector<std::function<void(Scene&)>> scene_setup_;
    std::map<std::string, std::string> provided_;
    std::map<std::string, Picture, std::less<>> worn_;

    std::unique_ptr<Scene> scene_;
    std::optional<std::string> pending_;
    double time_scale_ = 1;
    float master_volume_ = 1;
    double game_time_ = 0, real_time_ = 0;
    std::uint64_t frames_ = 0;
    Random random_;
    Input input_;
    Vec2 canvas_{1280, 720};
    bool quit_ = false;
};

} // namespace kerbside
