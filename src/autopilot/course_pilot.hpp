// The driver of a parking course. It follows the course's route line (the guide painted on the
// ground) as a careful player does: slowly, steering from the rear axle so that the car's tail
// tracks the line through the tight turns into a bay, and backwards where the line turns back on
// itself — there it stops, turns the wheels for the new direction and reverses (the brake pedal
// drives backwards from a standstill, as it does for a player). It waits while something moving
// (a van pulling out) is about to cross its way. Everything it does goes through the shared
// driving controls: throttle, brake, steering and handbrake.
//
// Told to, it hits one obstacle beside its way on purpose, backs off once it has touched it, and
// then drives on along the line.
#pragma once

#include "platform/physics/vehicle.hpp"
#include "platform/runtime/level.hpp"

#include <vector>

namespace kerbside {

class CoursePilot {
public:
    struct Settings {
        float forward_kmh = 8; // never driven faster forwards
        float reverse_kmh = 5.5f;
        bool hit_obstacle = false; // drive into one obstacle beside the way, once
    };

    // A stretch of the line driven in one direction.
    struct Leg {
        std::vector<Vec3> points; // on the ground, in the order driven
        bool reverse = false;
    };

    // The line cut where it turns back on itself (a cusp); the legs alternate in direction. The
    // first is driven backwards when it leads away behind `facing` (the car's heading).
    static std::vector<Leg> legs_of(const std::vector<Vec3>& line, Vec3 facing);
    // The course's route line in world space: the stretches of the object with the route-line
    // switch, in order; without one, Start, the route points and End.
    static std::vector<Vec3> route_line(const LevelInfo& level);

    CoursePilot(const LevelInfo& level, Settings settings);

    void set_settings(Settings s);
    // The controls for the next frame of `dt` seconds.
    DriveControls drive(const VehicleController& car, double dt);

private:
    enum class Phase { Follow, Stopping, Turning, Aim, BackOff };
    struct Mover {
        Weak<Object> object;
        Vec3 last;
        Vec3 velocity;
    };

    void start(const VehicleController& car);
    float locate(Vec3 pos) const; // progress of `pos` along the current leg, near the last one
    Vec3 point_at(float s) const;
    float leg_length() const;
    float pursuit_steer(const VehicleController& car, Vec3 target) const;
    DriveControls hold_speed(const VehicleController& car, float want_kmh, bool reverse) const;
    bool something_crossing(Vec3 pos, Vec3 forward, double dt);
    void choose_target();

    Settings settings_;
    std::vector<Vec3> line_;
    std::vector<Weak<Object>> solids_; // untagged solid boxes that do not move
    std::vector<Mover> movers_;        // solid boxes on kinematic bodies
    std::vector<Leg> legs_;
    std::vector<float> along_; // arc length at each point of the current leg
    std::size_t leg_ = 0;
    float progress_ = 0;
    bool started_ = false;
    Phase phase_ = Phase::Follow;
    double phase_time_ = 0;
    bool giving_way_ = false;
    float rear_ = 1.4f, wheel_base_ = 2.8f; // from the car's box, as its wheels are placed
    Weak<Object> target_;
    float target_at_ = 0; // how far along the first leg it lies
    Vec3 target_point_;   // what it steers at
    bool hit_done_ = false;
    float aim_steer_ = 0; // the steering it drove into the obstacle with, and backs off with
    Vec3 backed_from_;
};

} // namespace kerbside
