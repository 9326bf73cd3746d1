// The menu that plays itself: after half a minute on the main menu with nobody at the controls,
// the autopilot drives a lesson or a course behind a translucent title, on a copy of the save,
// so that nothing it earns or spends reaches the player's progress; any input brings the menu
// back at once with the player's own store and choices in place.
#pragma once

#include "autopilot/level_driver.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kerbside {

class Engine;
class ProgressStore;
class SqliteProgressStore;
class DiagnosticLog;
class ScratchFolder;

class AttractMode {
public:
    // Seconds of game steps on the main menu without input before a demo starts.
    static constexpr double kIdleSeconds = 30;
    // Game seconds a demo may run before the menu comes back by itself.
    static constexpr double kDemoLimit = 240;

    enum class State { Waiting, Starting, Playing, Returning };

    // `player`: the player's own store, also what the engine starts with.
    AttractMode(Engine& engine, SqliteProgressStore& player, DiagnosticLog& log);
    ~AttractMode();
    AttractMode(const AttractMode&) = delete;
    AttractMode& operator=(const AttractMode&) = delete;

    // A press of a key, a click, a touch or a pad button by the player. On the menu it starts
    // the idle count again; during a demo it ends the demo. True when the input was taken by
    // the demo (the game below must not see it).
    bool input();
    // Before each game step of `dt` seconds: counts the idle time, starts a demo, plays it.
    void before_step(double dt);
    // Told of every scene entered, after the old one is gone and before the new one begins:
    // the moment the stores are swapped.
    void scene_entered(const std::string& name);

    State state() const { return state_; }
    // A demo is on screen (or about to be): the overlay is drawn.
    bool showing() const { return state_ == State::Starting || state_ == State::Playing; }
    double idle_seconds() const { return idle_; }
    // The store the demo plays on (null outside a demo).
    ProgressStore* scratch_store() const;

    // The main panel of the garage scene is up with no other panel, no loading and no ad over
    // it (the first-start profile panel is not the main menu).
    static bool on_main_menu(Engine& engine);

private:
    bool begin();
    void end();
    void back_home();

    Engine& engine_;
    SqliteProgressStore& player_;
    DiagnosticLog& log_;
    State state_ = State::Waiting;
    double idle_ = 0;
    double demo_time_ = 0;
    int demos_ = 0; // demos played this run: picks the next level
    std::unique_ptr<ScratchFolder> folder_;
    std::unique_ptr<SqliteProgressStore> scratch_;
    std::unique_ptr<LevelDriver> driver_;
    std::vector<std::pair<std::string, std::string>> run_wide_; // as they were before the demo
};

} // namespace kerbside
