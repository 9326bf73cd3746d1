// Traffic: cars that follow the lanes of a network in fixed steps. Each keeps a safe gap to what
// is ahead by the Intelligent Driver Model (desired speed from the lane's limit, a time gap, a
// comfortable braking), waits at the stop line of a junction lane until it may go (a green light,
// a full stop at a stop sign, a clear junction), signals its turns and never drives into the
// player's car. Cars find one another through a grid, never by looking at every other car.
// Every choice comes from the one random generator it is given, so that a run replays exactly.
#pragma once

#include "platform/runtime/random.hpp"
#include "traffic/network.hpp"
#include "traffic/walkers.hpp"

#include <cstdint>
#include <vector>

namespace kerbside::traffic {

enum class Light { Red, Green, Amber };

// The player's car as traffic sees it.
struct Player {
    bool present = false;
    Vec3 position; // centre, on the ground
    Vec3 forward{0, 0, 1};
    Vec3 velocity;
};

struct Params {
    float time_gap = 1.2f;      // seconds to the car ahead
    float min_gap = 2.5f;       // metres to the car ahead when stopped
    float accel = 1.4f;         // m/s^2
    float comfort_brake = 2.2f; // m/s^2
    float max_brake = 8.0f;     // m/s^2: the most any car brakes
    float speed_share = 0.6f;   // of the lane's limit, the speed a car keeps
    float car_length = 4.2f;
    float car_width = 1.8f;
    float stop_wait = 1.5f;    // seconds stopped at a stop sign before it looks to go
    float player_clear = 3.5f; // metres the player's car must be from a junction path
    float player_look = 5.0f;  // seconds ahead the player's car is looked for there
    float spawn_clear = 12;    // metres from another car where a car may appear
    float spawn_player = 40;   // and from the player's car
};

struct Car {
    int lane = -1;
    float s = 0; // metres along the lane, of the car's front
    float v = 0;
    float a = 0;
    int next = -1;    // the lane it takes after this one (-1: the road ends there)
    int grant = -1;   // the ruled lane it may enter
    float waited = 0; // seconds stopped at the stop line of the next ruled lane
    int model = 1;    // 1..5, the car model
    int paint = 0;
    bool active = false;
    // Derived each step for what draws the car.
    Vec3 position; // centre
    Vec3 forward{0, 0, 1};
    int signal = 0; // -1 left indicator, 1 right, 0 none
    bool braking = false;
};

class Sim {
public:
    // `starts`: where cars may appear (each must lie near a lane); `cars` of them are kept on
    // the road. `lights(i)` is asked for the phase of light i of a lane.
    Sim(const Network& net, std::vector<Vec3> starts, int cars, Random& random, Params params = {});

    // One step of `h` seconds; `light_of(i)` gives the phase of light i.
    template <class LightOf>
    void step(double h, const Player& player, LightOf&& light_of) {
        lights_.resize(static_cast<std::size_t>(light_count_));
        for (int i = 0; i < light_count_; ++i)
            lights_[static_cast<std::size_t>(i)] = light_of(i);
        step_with(h, player);
    }

    const std::vector<Car>& cars() const { return cars_; }
    const Network& network() const { return net_; }
    const Params& params() const { return params_; }
    std::uint64_t steps() const { return steps_; }
    // Cars that could not be put on the road (every start was busy); retried each second.
    int waiting_to_start() const;

    // Points every metre along the way car `i` will drive, from its front, for `metres` (into
    // the lane it takes next), when it is moving or has been let into a junction: what another
    // driver reads from a car that is coming. Empty for a car that waits.
    std::vector<Vec3> way_ahead(int i, float metres) const;

    // Puts car `i` at `s` metres along `lane` (tests, the bench's city).
    void place(int i, int lane, float s, float v = 0);

    // The people on foot whose crossings the cars give way to (null: none). The crossings are
    // found on the lanes here, once; `walkers` must outlive the sim or be set again.
    void set_walkers(const Walkers* walkers);
    // The crossings on lane `i`, where they cut it.
    const std::vector<LaneCrossing>& crossings_on(int lane) const;

    // The cars whose body overlaps the player's car's (footprints on the ground, `margin`
    // metres wider all round).
    std::vector<int> touching(const Player& player, float margin = 0) const;

private:
    void step_with(double h, const Player& player);
    void rebuild_grid();
    bool spawn(Car& car);
    void choose_next(Car& car);
    float accel_for(int index, const Player& player);
    void release(Car& car);
    // What is ahead of car `index`: the gap to it and its speed along the car's way.
    struct Ahead {
        float gap = 1e9f;
        float speed = 0;
    };
    Ahead ahead(int index, const Player& player) const;
    bool may_enter(int index, int lane, float distance, const Player& player);
    bool player_near_path(int lane, const Player& player) const;
    void update_pose(Car& car);

    const Network& net_;
    const Walkers* walkers_ = nullptr;
    std::vector<std::vector<LaneCrossing>> lane_crossings_; // per lane
    std::vector<Vec3> starts_;
    Random& random_;
    Params params_;
    std::vector<Car> cars_;
    std::vector<int> holders_; // per lane: cars granted it
    std::vector<Light> lights_;
    int light_count_ = 0;
    std::uint64_t steps_ = 0;
    double step_h_ = 1.0 / 60;
    double respawn_clock_ = 0;

    // The grid: cars bucketed by the cell of their centre.
    float cell_ = 16;
    int grid_w_ = 1, grid_h_ = 1;
    Vec3 grid_low_;
    std::vector<int> head_, link_;
    bool grid_ready_ = false;
    template <class Visit>
    void near_cars(Vec3 p, float radius, Visit&& visit) const;
};

// One bump per contact: the bodies of two cars that scrape along each other touch and part many
// times a second; a car counts as bumped again only after it has kept apart for `parted_steps`.
class Contacts {
public:
    explicit Contacts(int parted_steps = 30) : parted_(parted_steps) {}
    // The cars touching in this step (sorted); returns those that make a new contact.
    std::vector<int> step(const std::vector<int>& touching);

private:
    int parted_;
    std::vector<int> apart_; // per car: steps since it last touched; -1 never or long ago
};

// Whether two car footprints (centre, unit forward, half length, half width) overlap.
bool footprints_overlap(Vec3 ca, Vec3 fa, Vec3 cb, Vec3 fb, float half_len, float half_wid,
                        float margin);

} // namespace kerbside::traffic
