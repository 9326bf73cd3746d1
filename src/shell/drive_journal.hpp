// What happened on one drive, for the report after it: where the car went (its position a few
// times a second) and every coin or heart it won or lost there, with the reason the banner gave.
// One journal per level scene, kept by the scene; the judge on the driven car starts it and
// notes each event, the complete panel's details view reads it.
#pragma once

#include "platform/runtime/handle.hpp"
#include "platform/runtime/math.hpp"
#include "platform/runtime/scene.hpp"

#include <string>
#include <vector>

namespace kerbside {

class Object;

struct DriveEvent {
    double time = 0; // seconds of game time since the drive started
    Vec3 at;         // where the car was
    int coins = 0;   // won (+) or lost (-); 0 for a heart lost without a fine
    bool heart_lost = false;
    std::string why; // "Red light — Quay St lights"
};

class DriveJournal final : public SceneSystem {
public:
    // The car's position is kept this often (game time).
    static constexpr double sample_every = 0.25;

    explicit DriveJournal(Scene& scene) : scene_(scene) {}

    // Forgets what was kept and follows `car` from now on.
    void follow(Object& car);
    void note(int coins, bool heart_lost, std::string why);

    double elapsed() const { return scene_.time() - started_; }
    const std::vector<Vec3>& path() const { return path_; }
    const std::vector<DriveEvent>& events() const { return events_; }

    void frame_update(double dt) override;

private:
    Scene& scene_;
    Weak<Object> car_;
    double started_ = 0;
    double next_sample_ = 0;
    std::vector<Vec3> path_;
    std::vector<DriveEvent> events_;
};

// The scene's journal, made on first use. Call it from a start() or update(), not while the
// scene's systems are stepping (a trigger or contact), which must not see a new system.
DriveJournal& start_journal(Scene& scene, Object& car);
// The scene's journal, or null when no drive has started in it.
DriveJournal* journal_of(Scene& scene);

} // namespace kerbside
