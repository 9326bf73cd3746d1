// A driver that drives a level's route through the player's own inputs (the shared script
// controls: throttle, brake, steer, handbrake), never by moving the car. It keeps to the right
// lane of the route (Start, the route points, End), slows for corners, stops before a red light
// until it changes and at every stop sign for a few seconds, and holds a speed it never exceeds.
// The game's rules see an ordinary driver: that is what makes its drives valid play-throughs.
#pragma once

#include "platform/physics/vehicle.hpp"
#include "platform/runtime/level.hpp"

#include <set>
#include <vector>

namespace kerbside {

class TrafficLight;

class Autopilot {
public:
    struct Settings {
        float speed_kmh = 30;     // never driven faster
        bool obey_lights = true;  // wait at a red light
        bool obey_stops = true;   // stop at stop signs
        float stop_seconds = 4;   // how long it waits at a stop sign
        float corner_kmh = 16;    // through a turn
        float lane_offset = 2.25; // right of the route's line
        float look_ahead = 5;     // metres at least between the car and the point it steers at
        bool run_red = false;     // waits at a light until it is red, then drives through
    };

    // The route of `level` from its Start through its route points to its End; the last leg
    // (into the end) runs on the route's line itself, not beside it.
    Autopilot(const LevelInfo& level, Settings settings);

    void set_settings(Settings s) { settings_ = s; }

    // Other cars as a driver sees them (world positions of their centres, their heading and
    // velocity): it follows a car ahead on its line and waits for one crossing it.
    struct Seen {
        Vec3 position;
        Vec3 forward{0, 0, 1};
        Vec3 velocity;
        std::vector<Vec3> way; // where it is about to drive; empty when it waits
    };
    void see(std::vector<Seen> cars) { seen_ = std::move(cars); }
    // Metres from the car's front to the nearest seen car in its way (1e9: none).
    float traffic_gap(Vec3 pos, Vec3 forward) const;
    // The controls for the next frame of `dt` seconds.
    DriveControls drive(const VehicleController& car, double dt);

    // How far along the route the car is, in metres, and where the point `index` of the route
    // lies (0 is Start, route point i is i, the End the last).
    float progress() const { return progress_; }
    float point_distance(std::size_t index) const;
    std::size_t point_count() const { return points_.size(); }
    // Stopped at the End.
    bool arrived(const VehicleController& car) const;

private:
    struct Hold {
        float distance = 1e9f; // metres from the car's front to where it must stop; 1e9: none
        Object* zone = nullptr;
        bool stop_sign = false;
    };
    Vec3 point_at(float s) const;
    Hold next_hold(Vec3 front, Vec3 forward, float speed, float traffic_gap);
    float corner_limit(float s) const;

    Settings settings_;
    const LevelInfo& level_;
    std::vector<Vec3> points_; // the driven line
    std::vector<float> along_; // arc length at each point
    float progress_ = 0;
    bool started_ = false; // the first frame finds the car anywhere along the line
    Object* waiting_at_ = nullptr;
    double waited_ = 0;
    std::set<Object*> stopped_at_;
    std::set<Object*> stopping_for_; // lights it has begun to stop for, until they are green
    std::vector<Seen> seen_;
    std::vector<Object*> stops_; // the stop-sign zones of the level
    std::vector<std::pair<const TrafficLight*, Object*>> lights_; // each light's "red" zones
};

// The lesson's traffic in `scene` as a driver sees it (none when the streets are empty).
// With `heed_walkers` false, people on a crossing who are already past the line of a car at
// `car_position` heading `car_forward`, and walking on away from it, are left out: a driver who
// does not wait until they are over.
std::vector<Autopilot::Seen> seen_traffic(Scene& scene, bool heed_walkers = true,
                                          Vec3 car_position = {}, Vec3 car_forward = {0, 0, 1});

} // namespace kerbside
