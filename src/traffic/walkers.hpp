// People on foot: they walk the level's walkways (the pavements and the crossings between them)
// in fixed steps, turn where walkways meet and step onto a crossing only when it is safe: at a
// zebra when no car is close or coming too fast to stop, at a light crossing only just after the
// light of the cars crossing their way turned red. Cars are found through a grid, never by looking
// at every car for every person. Every choice comes from the one random generator it is given.
#pragma once

#include "platform/runtime/math.hpp"
#include "platform/runtime/random.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kerbside::traffic {

enum class Light;

enum class CrossingKind { None, Zebra, Light };

struct WalkwayLayout {
    std::vector<Vec3> points; // y is ignored
    CrossingKind crossing = CrossingKind::None;
    int light = -1; // CrossingKind::Light: which light (an index the caller keeps)
    std::string place;
};

// Something on wheels as people at a kerb see it: where it is and how it moves.
struct Mover {
    Vec3 position; // centre, on the ground
    Vec3 velocity;
    Vec3 forward{0, 0, 1};
    float half_length = 2.1f;
    float half_width = 0.9f;
};

struct WalkParams {
    float speed = 1.3f;        // m/s, the middle of the pace people keep
    float speed_spread = 0.2f; // m/s either side of it
    float join = 0.5f;         // metres between two walkway ends that meet
    float stripe = 1.3f;       // half the width of a crossing, metres
    float kerb_inset = 1.5f;   // metres of each end of a crossing that lie on the pavement
    float close = 8.0f;     // metres: anything moving this near the stripes, not away, waits them
    float look = 4.0f;      // seconds: a car that reaches the crossing sooner is too close
    float brake = 2.2f;     // m/s^2: the braking people trust a driver to manage
    float margin = 3.0f;    // metres past that stopping distance a car must be
    float fresh_red = 4.0f; // seconds into the red that a light crossing may still be started
    float gap = 0.8f;       // metres kept to the person ahead on the same walkway
};

struct Walker {
    int way = -1;
    float s = 0;       // metres along the way from its first point
    int dir = 1;       // 1 from the first point to the last, -1 back
    int wait_for = -1; // the crossing it stands at the kerb of, -1 none
    float speed = 1.3f;
    float walked = 0; // metres walked, for the stride of the figure
    int figure = 0;   // 0 or 1: which of the two figures
    int paint = 0;
    // Derived each step for what draws it.
    Vec3 position;
    Vec3 forward{0, 0, 1};
    bool moving = false;
};

class Walkers {
public:
    // `count` people start on random pavements (crossings when there is no pavement).
    Walkers(std::vector<WalkwayLayout> ways, int count, Random& random, WalkParams params = {});

    // One step of `h` seconds among `movers` (the traffic cars and the player's car);
    // `light_of(i)` gives the phase of light i for the cars it governs.
    template <class LightOf>
    void step(double h, const std::vector<Mover>& movers, LightOf&& light_of) {
        lights_.resize(static_cast<std::size_t>(light_count_));
        for (int i = 0; i < light_count_; ++i)
            lights_[static_cast<std::size_t>(i)] = light_of(i);
        step_with(h, movers);
    }

    int ways() const { return static_cast<int>(ways_.size()); }
    const WalkwayLayout& way(int i) const { return ways_[static_cast<std::size_t>(i)].layout; }
    float way_length(int i) const { return ways_[static_cast<std::size_t>(i)].length; }
    const std::vector<Walker>& walkers() const { return walkers_; }
    const WalkParams& params() const { return params_; }

    // Whether `w` is on a crossing between its kerbs (or stepping off the kerb onto it).
    bool in_road(const Walker& w) const;
    // Someone is on crossing `way`, in the road.
    bool busy(int way) const;
    // Someone stands at its kerb, about to step onto it.
    bool awaited(int way) const;
    // The crossings, by walkway index.
    const std::vector<int>& crossings() const { return crossings_; }

    // Whether the footprint of `m` covers crossing `way` (its stripe between the kerbs).
    bool covers(const Mover& m, int way, float margin = 0) const;
    // The people `m`'s footprint touches (`margin` metres wider all round).
    std::vector<int> touching(const Mover& m, float margin = 0) const;

    // Whether a person at the kerb of crossing `way` would step onto it among `movers` now.
    bool safe_to_cross(int way, const std::vector<Mover>& movers);

    // Puts walker `i` at `s` metres along `way`, walking `dir` (tests).
    void place(int i, int way, float s, int dir);

private:
    struct Way {
        WalkwayLayout layout;
        std::vector<float> along;
        float length = 0;
        std::vector<int> at_start, at_end; // walkways meeting each end (as +index+1 for their
                                           // start, -(index+1) for their end)
    };
    void step_with(double h, const std::vector<Mover>& movers);
    Vec3 point_at(int way, float s) const;
    Vec3 direction_at(int way, float s) const;
    void choose_next(Walker& w);
    void enter(Walker& w, int link);
    void rebuild_grid(const std::vector<Mover>& movers);
    template <class Visit>
    void near_movers(Vec3 p, float radius, Visit&& visit) const;
    void update_pose(Walker& w);

    std::vector<Way> ways_;
    std::vector<int> crossings_;
    Random& random_;
    WalkParams params_;
    std::vector<Walker> walkers_;
    std::vector<Light> lights_;
    std::vector<double> red_for_; // per light: seconds it has been red, -1 unknown
    int light_count_ = 0;
    std::vector<int> on_, at_kerb_; // per walkway: people on it, people waiting to step onto it

    // The movers, bucketed by the cell of their centre.
    float cell_ = 16;
    Vec3 low_, high_;
    int grid_w_ = 1, grid_h_ = 1;
    std::vector<int> head_, link_;
    const std::vector<Mover>* movers_ = nullptr;
};

// Where each crossing cuts the lanes of a network: for lane i, the crossings (walkway index) on
// it and how far along the lane the crossing's middle line lies.
struct LaneCrossing {
    int way = -1;
    float s = 0;
};

} // namespace kerbside::traffic
