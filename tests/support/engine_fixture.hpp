// A whole engine for behaviour tests: in-memory progress, recorded ads, sound and links.
#pragma once

#include "platform/physics/physics.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/services/ads.hpp"
#include "platform/services/audio_device.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "platform/services/links.hpp"
#include "platform/services/progress_store.hpp"
#include "platform/ui/controls.hpp"
#include "platform/ui/ui.hpp"
#include "shell/game_registry.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace kerbside::testing {

inline std::string source_path(const std::string& rel) {
    return std::string(KERBSIDE_SOURCE_DIR) + "/" + rel;
}

// The game's registry plus behaviour types of a test, built once per set of types.
template <class... Ts>
const Registry& game_registry_with(const std::array<const char*, sizeof...(Ts)>& names) {
    static const Registry r = [&] {
        Registry reg = game_registry();
        std::size_t i = 0;
        (reg.add_behaviour<Ts>(names[i++]), ...);
        return reg;
    }();
    return r;
}

class EngineFixture : public ::testing::Test {
protected:
    // The ads service starts with an interstitial ready unless a test says otherwise.
    explicit EngineFixture(const Registry& registry = game_registry())
        : ads(0.0), engine(registry, services(), source_path("assets")) {
        registry.reset_run_wide();
        install_ui(engine);
        install_physics(engine);
        install_controls(engine);
        ads.update(0);
        links.set_privacy_file(source_path("assets"), std::filesystem::path(source_path("assets")) /
                                                          Links::privacy_file_name);
    }

    Services services() {
        Services s;
        s.store = &store;
        s.ads = &ads;
        s.audio = &audio;
        s.log = &log;
        s.links = &links;
        s.opener = &opener;
        return s;
    }

    // Loads a scene from JSON text (names in errors read "test").
    void load(const std::string& json, const std::string& name = "test") {
        engine.load_scene_text(name, json);
    }
    // Loads a real scene of assets/scenes/ the way the game does.
    void load_asset_scene(const std::string& name) {
        if (engine.scene_list().empty()) engine.start();
        engine.request_scene(name);
        engine.frame(0);
    }

    void step(int frames = 1, double dt = 1.0 / 60) {
        for (int i = 0; i < frames; ++i) {
            engine.frame(dt);
            ads.update(dt);
            audio.update(dt);
        }
    }
    void run_for(double seconds, double dt = 1.0 / 60) {
        step(static_cast<int>(std::lround(seconds / dt)), dt);
    }

    Scene& scene() { return *engine.scene(); }
    Object& obj(const std::string& path) {
        Object* o = engine.scene()->find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    template <class T>
    T& behaviour(const std::string& path) {
        T* b = obj(path).get<T>();
        if (!b) throw std::runtime_error("no such behaviour on " + path);
        return *b;
    }
    void tap(const std::string& path) {
        ui_of(scene()).tap(ui_rect_of(obj(path), engine.canvas()).centre(), engine.canvas());
    }
    void tap(float x, float y) { ui_of(scene()).tap({x, y}, engine.canvas()); }

    MemoryProgressStore store;
    BuiltInAds ads;
    RecordingAudioDevice audio;
    DiagnosticLog log;
    Links links;
    RecordingOpener opener;
    Engine engine;
};

} // namespace kerbside::testing
