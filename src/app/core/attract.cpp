/*
 * Runs the demo as a four-state machine: Waiting, Starting, Playing, Returning and back to
 * Waiting. before_step() counts idle time and calls begin(), which copies the save, remembers the
 * run-wide values and requests a level. The engine keeps the player's store until scene_entered()
 * reports that level and puts the copy in its place. end() only requests the garage; the restoring
 * happens in back_home() once that scene is entered, so a store is swapped between two scenes and
 * not under a running one.
 */
#include "app/core/attract.hpp"

#include "app/core/recording.hpp"
#include "menu/mainmenu.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/services/ads.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/scenes.hpp"

namespace kerbside {

namespace {

constexpr int kLessons = 5, kCourses = 20;

MAINMENU* main_menu_of(Scene& scene) {
    for (Behaviour* b : scene.behaviours_in_order())
        if (auto* m = dynamic_cast<MAINMENU*>(b); m && !b->object().destroyed()) return m;
    return nullptr;
}

bool is_level(const std::string& name) {
    return name == scenes::GamePlay || name == scenes::ModeTwo;
}

} // namespace

AttractMode::AttractMode(Engine& engine, SqliteProgressStore& player, DiagnosticLog& log)
    : engine_(engine), player_(player), log_(log) {}

// The engine may be gone by now (the host ends it first): nothing of it is touched here.
AttractMode::~AttractMode() = default;

ProgressStore* AttractMode::scratch_store() const {
    return scratch_.get();
}

bool AttractMode::on_main_menu(Engine& engine) {
    Scene* scene = engine.scene();
    // A scene change already requested counts as having left the menu, so the idle count restarts
    // instead of a demo request following on top of it.
    if (!scene || scene->name() != scenes::Garage || engine.pending_scene()) return false;
    MAINMENU* m = main_menu_of(*scene);
    if (!m || !m->Manupanel || !m->Manupanel->shown()) return false;
    for (Object* other : {m->InfoPanel, m->settingpannel, m->exitpanel, m->modepanel, m->levelpanel,
                          m->levelpanelM2, m->geragepanel, m->loadingPanel})
        if (other && other->shown()) return false;
    if (auto* ads = dynamic_cast<BuiltInAds*>(&engine.ads()); ads && ads->interstitial_showing())
        return false;
    return true;
}

bool AttractMode::input() {
    switch (state_) {
    case State::Waiting:
        idle_ = 0;
        return false;
    case State::Starting:
    case State::Playing:
        end();
        return true;
    // The garage has been requested but not entered yet, so input is still swallowed; otherwise it
    // would reach the demo's level, which may still be on screen.
    case State::Returning:
        return true;
    }
    return false;
}

void AttractMode::before_step(double dt) {
    switch (state_) {
    case State::Waiting:
        if (!on_main_menu(engine_)) {
            idle_ = 0;
            return;
        }
        idle_ += dt;
        if (idle_ >= kIdleSeconds && !begin()) idle_ = 0; // told in the log; tried again later
        return;
    case State::Starting:
        return;
    case State::Playing: {
        Scene* scene = engine_.scene();
        demo_time_ += dt;
        // The scene tests come first because the others assume a level is loaded. A win, a loss, a
        // scene change made by the game itself and the time limit all leave through end().
        if (!scene || !is_level(scene->name()) || driver_->over() || demo_time_ > kDemoLimit) {
            end();
            return;
        }
        driver_->update(engine_, dt);
        return;
    }
    case State::Returning:
        return;
    }
}

bool AttractMode::begin() {
    // The copy is taken from the file as it stands: what the menu wrote is in it first.
    player_.checkpoint();
    player_.settle();
    auto folder = std::make_unique<ScratchFolder>();
    if (folder->path().empty()) {
        log_.write("attract: no folder for the demo's copy of the save; no demo");
        return false;
    }
    std::string why;
    if (!copy_save(player_.file().parent_path(), folder->path(), why)) {
        log_.write("attract: cannot copy the save for the demo: " + why);
        return false;
    }
    // The members are set only after the copy succeeded. On an earlier return the local folder
    // object goes away and state_ is still Waiting, so nothing needs undoing.
    scratch_ = SqliteProgressStore::open(folder->path() / player_.file().filename());
    folder_ = std::move(folder);

    // Taken before the level number is overwritten below, so that back_home() also restores the
    // level the player had chosen.
    run_wide_.clear();
    for (const auto& [name, info] : engine_.registry().run_wide_values())
        run_wide_.emplace_back(name, info.get());

    // Lessons and courses alternate, each with its own rotation: demos_ 0 is lesson 1, 1 is course
    // 1, 2 is lesson 2, 7 is course 4 (7 / 2 = 3), and 10 wraps round to lesson 1.
    const bool course = demos_ % 2 == 1;
    const int index = course ? (demos_ / 2) % kCourses : (demos_ / 2) % kLessons;
    ++demos_;
    if (const RunWideInfo* number =
            engine_.registry().run_wide(course ? "MAINMENU.LevelNoM2" : "MAINMENU.LevelNo"))
        number->set(std::to_string(index));
    log_.write(std::string("attract: a demo of ") + (course ? "course " : "lesson ") +
               std::to_string(index + 1));
    driver_ = std::make_unique<LevelDriver>();
    demo_time_ = 0;
    state_ = State::Starting;
    engine_.request_scene(std::string(course ? scenes::ModeTwo : scenes::GamePlay));
    return true;
}

// Clears the scripted input at once, but leaves the store and the driver alone: the level may
// still use the copy until the garage is entered.
void AttractMode::end() {
    DriveInput::of(engine_).script() = {};
    state_ = State::Returning;
    engine_.request_scene(std::string(scenes::Garage));
}

void AttractMode::scene_entered(const std::string& name) {
    // Only Starting leads to the copy. If input ended the demo before its level arrived, the state
    // is Returning and the player's store simply stays in place.
    if (state_ == State::Starting && is_level(name)) {
        engine_.set_store(*scratch_);
        state_ = State::Playing;
        return;
    }
    if ((state_ == State::Playing || state_ == State::Returning) && name == scenes::Garage)
        back_home();
}

void AttractMode::back_home() {
    // The demo's scene is gone; the menu about to begin reads the player's own values.
    engine_.set_store(player_);
    for (const auto& [name, text] : run_wide_)
        if (const RunWideInfo* info = engine_.registry().run_wide(name)) info->set(text);
    run_wide_.clear();
    DriveInput::of(engine_).script() = {};
    if (auto* ads = dynamic_cast<BuiltInAds*>(&engine_.ads())) {
        if (ads->interstitial_showing()) ads->close_interstitial();
        ads->hide_top_banner();
        ads->hide_bottom_left_banner();
    }
    driver_.reset();
    // The engine was given a reference to this store, so it goes only after set_store(player_)
    // above, and before the folder that holds its file.
    scratch_.reset();
    folder_.reset();
    idle_ = 0;
    state_ = State::Waiting;
    log_.write("attract: back to the menu");
}

} // namespace kerbside
