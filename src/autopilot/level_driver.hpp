// A whole lesson played as a player plays it: it taps the engine button when it shows, fastens
// the seat belt, drives the route with the Autopilot, puts the indicator on when a turn is
// announced (and only then), taps PARK when the arrow shows, and is done when the complete or
// the fail panel is on screen. Everything goes through the player's inputs: taps on the shown
// buttons (the same hit test as a finger) and the shared driving controls. It reads what a
// player sees (which button, prompt and lamp is shown) and never moves the car or calls a rule.
//
// It can be told to break one rule, once: it does so until the lesson takes a heart, then drives
// by the rules again.
#pragma once

#include "autopilot/autopilot.hpp"
#include "autopilot/course_pilot.hpp"
#include "platform/runtime/engine.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kerbside {

enum class Breach {
    None,
    RedLight,  // waits at a light until it is red, then drives through
    Indicator, // leaves the indicator off at an announced turn
    StopSign,  // rolls through a stop sign
    Speed,     // drives 45 km/h in a 25 stretch
    Obstacle,  // drives into something solid
    Traffic,   // drives on as if the street were empty, into the traffic ahead
    Kerb,      // drives with its wheels on the pavement beside the lane
    Crossing,  // drives on as if nobody were on foot, over a crossing in use
};

// "red", "indicator", "stop", "speed", "obstacle", "traffic", "kerb", "crossing"; nullopt for
// any other word.
std::optional<Breach> breach_from_name(const std::string& name);
const char* breach_name(Breach b);

// Hearts the running lesson (or course) has taken, as its run-wide value says.
int hearts_lost(Engine& engine, bool course);

class LevelDriver {
public:
    enum class State { Starting, Driving, Parking, Completed, Failed };

    explicit LevelDriver(Breach breach = Breach::None, float speed_kmh = 30);

    // The player's hands for the coming frame of `dt` seconds: a tap when a button it waits
    // for is shown, the driving controls (DriveInput::script) otherwise.
    void update(Engine& engine, double dt);

    State state() const { return state_; }
    bool over() const { return state_ == State::Completed || state_ == State::Failed; }
    // Still breaking its rule (no heart lost since it was told to).
    bool breaching() const { return breaching_; }
    Breach breach() const { return breach_; }

private:
    void drive(Engine& engine, Scene& scene, double dt);
    // What it looks at, found once per scene: the buttons it may tap, the level.
    void look_around(Scene& scene);
    Object* shown_button(std::string_view operation, std::string_view binding = {}) const;

    Scene* seen_ = nullptr;
    std::vector<Weak<Object>> buttons_;
    Weak<Object> level_object_;

    Breach breach_;
    bool breaching_;
    float speed_kmh_;
    State state_ = State::Starting;
    std::unique_ptr<Autopilot> pilot_;          // on a lesson
    std::unique_ptr<CoursePilot> course_pilot_; // on a parking course
    const LevelInfo* level_ = nullptr;
    bool course_ = false;    // a parking course
    bool kerb_line_ = false; // the autopilot drives the line up on the pavement
    bool belt_tapped_ = false, park_tapped_ = false;
    int hearts_lost_ = 0;
    double settle_ = 0; // seconds since the last tap on an indicator
};

} // namespace kerbside
