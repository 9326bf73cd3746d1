// A small parking course scene: the controller with its heads-up display and panels, twenty
// course roots, start points, cameras, win decorations and glide targets, five cars that each
// carry the parking run, a finish detector and two wrong-park zones, and the course's zones (van,
// barrier, stop point, bay) with an obstacle and a floor. Built in code, so the twenty-entry
// arrays stay short to read.
#pragma once

#include "menu/level_lock_m2.hpp"
#include "parking/complete_m2.hpp"
#include "parking/game_controller_m2.hpp"
#include "parking/player_script_modetwo.hpp"
#include "parking/wrong_park.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/animation.hpp"
#include "platform/ui/controls.hpp"
#include "props/mover.hpp"
#include "support/engine_fixture.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kerbside::testing {

// The course scene as JSON text: car n (1 to 5) at /Cars/Car<n>, the HUD under /UI, the course's
// zones under /Course.
std::string course_scene();

// Progress in memory that remembers which keys were written inside each transaction.
class GroupingStore final : public ProgressStore {
public:
    std::int32_t get_int(std::string_view key) const override { return values.get_int(key); }
    void set_int(std::string_view key, std::int32_t value) override {
        values.set_int(key, value);
        note(key);
    }
    std::string get_text(std::string_view key) const override { return values.get_text(key); }
    void set_text(std::string_view key, std::string_view value) override {
        values.set_text(key, value);
        note(key);
    }
    bool holds_text(std::string_view key) const override { return values.holds_text(key); }

    MemoryProgressStore values;
    std::vector<std::vector<std::string>> groups; // the keys of each finished transaction

protected:
    void begin_group() override { open_ = std::vector<std::string>{}; }
    void end_group() override {
        if (open_) groups.push_back(*open_);
        open_.reset();
    }

private:
    void note(std::string_view key) {
        if (open_) open_->emplace_back(key);
    }
    std::optional<std::vector<std::string>> open_;
};

class CourseFixture : public ::testing::Test {
protected:
    CourseFixture() : ads(0.0), engine(game_registry(), services(), source_path("assets")) {
        game_registry().reset_run_wide();
        install_ui(engine);
        install_physics(engine);
        install_controls(engine);
        ads.update(0);
        engine.provide_scene("Garage", R"({"objects": []})");
        engine.provide_scene("2ndMode", course_scene());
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

    // Loads the course for level `level` and car `car_no` and runs its first frame.
    void open(int level = 0, int car_no = 1) {
        MAINMENU_LevelNoM2() = level;
        Store_CarNo() = car_no;
        engine.load_scene_text("2ndMode", course_scene());
        step();
    }
    // The same, with the engine started.
    void open_and_drive(int level = 0, int car_no = 1) {
        open(level, car_no);
        controller().enginestart();
    }
    static int& MAINMENU_LevelNoM2() { return run_wide::MainMenuValues::LevelNoM2; }
    static int& Store_CarNo() { return run_wide::StoreValues::CarNo; }

    void step(int frames = 1, double dt = 1.0 / 60) {
        for (int i = 0; i < frames; ++i) {
            engine.frame(dt);
            ads.update(dt);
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

    GameControllerM2& controller() { return behaviour<GameControllerM2>("/GameController"); }
    std::string car_path(int n = 1) { return "/Cars/Car" + std::to_string(n); }
    PlayerScriptModetwo& run(int n = 1) { return behaviour<PlayerScriptModetwo>(car_path(n)); }
    bool shown(const std::string& path) { return obj(path).shown(); }
    std::string text(const std::string& path) { return obj(path).get<Label>()->text; }
    int dollars() const { return store.get_int("Dollars"); }
    std::vector<bool> hearts() {
        return {shown("/UI/Hearts/0"), shown("/UI/Hearts/1"), shown("/UI/Hearts/2")};
    }
    void hit(const std::string& path) { run().on_collision_enter(obj(path)); }
    void enter(const std::string& path) { run().on_trigger_enter(obj(path)); }
    void leave(const std::string& path) { run().on_trigger_exit(obj(path)); }
    Animation& anim(const std::string& path) { return *obj(path).get<Animation>(); }

    // The ads calls and log lines since the last call of each.
    std::vector<std::string> new_ad_calls() { return ads.take_calls_since(ad_cursor_); }
    std::vector<std::string> new_log() { return log.take_since(log_cursor_); }

    GroupingStore store;
    BuiltInAds ads;
    RecordingAudioDevice audio;
    DiagnosticLog log;
    Links links;
    RecordingOpener opener;
    Engine engine;

private:
    std::size_t ad_cursor_ = 0;
    std::size_t log_cursor_ = 0;
};

} // namespace kerbside::testing
