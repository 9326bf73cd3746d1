// The streets of a lesson: their traffic, and the pavements and lawns beside them.
//
// The traffic of a lesson: the cars of the level's lane network, drawn by a pool of car objects
// that the scene provides. It starts when a lesson's level is shown, with as many cars as the
// level asks for at the traffic setting (OFF none, LIGHT half, NORMAL all), and moves them in the
// scene's fixed step after the physics. A traffic car the player's car runs into is a bump: a
// heart and a fine, once per contact. So is driving onto the pavement or the grass.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "traffic/sim.hpp"

#include <memory>
#include <string>
#include <vector>

namespace kerbside {

class TrafficLight;
class LevelInfo;

class Traffic final : public Behaviour {
public:
    enum class Amount { Off = 0, Light = 1, Normal = 2 };

    Object* levels = nullptr;    // its children are the lessons' levels; the shown one drives
    std::vector<Object*> cars;   // the pool of traffic car objects, hidden until used
    std::vector<Object*> people; // the pool of walking figures (Male and Female children)

    static void describe(Schema<Traffic>& s) {
        s.field("levels", &Traffic::levels);
        s.field("cars", &Traffic::cars, at_least(1));
        s.field("people", &Traffic::people, optional());
    }

    // The amount a run uses: what --traffic says, else the saved setting.
    static inline int forced = -1; // -1: the saved setting
    static Amount amount(const ProgressStore& store);
    // How many of a level's cars an amount puts on the road.
    static int cars_for(int level_cars, Amount amount);

    void update() override;
    void on_disable() override;

    // The running traffic, or null (no lesson shown yet, OFF, a level without traffic).
    const traffic::Sim* sim() const { return sim_.get(); }
    // The people on foot of the running traffic, or null.
    const traffic::Walkers* walkers() const { return walkers_.get(); }
    const LevelInfo* level() const { return info_; }
    // Where the traffic cars are, in the world: centre, heading, velocity.
    struct Seen {
        Vec3 position, forward, velocity;
        std::vector<Vec3> way; // where it is about to drive (Sim::way_ahead), in the world
        bool on_foot = false;  // someone on a crossing, `way` the rest of their way over it
    };
    std::vector<Seen> seen() const;
    // One fixed step of the traffic (called by the scene's fixed step).
    void fixed(double h);
    // Bumps judged so far in this lesson.
    int bumps() const { return bumps_; }

    // Times the player's car was driven onto the pavement or the grass in this lesson.
    int kerbs() const { return kerbs_; }

private:
    // A pavement, a verge or a lawn of the level, as its footprint on the ground, already shrunk
    // by half a car's width: a car whose centre is inside stands on it with its wheels.
    struct Surface {
        Vec3 centre;
        Vec3 axis_x, axis_z; // unit, on the ground
        float half_x = 0, half_z = 0;
        bool grass = false;
    };
    void set_up(Object& level, const LevelInfo& info);
    void collect_surfaces(Object& o);
    void limit_by_stretches(Object& level, std::vector<traffic::LaneLayout>& lanes) const;
    void judge_surfaces(const traffic::Player& player);
    traffic::Player player_state() const;
    void draw();
    void draw_people();
    void judge_contacts(const traffic::Player& player);
    void judge_walkers(const traffic::Player& player);
    traffic::Light light_phase(int i) const;
    std::string place_near(Vec3 level_position) const;

    bool tried_ = false;
    Object* level_ = nullptr;
    const LevelInfo* info_ = nullptr;
    std::unique_ptr<traffic::Network> net_;
    std::unique_ptr<traffic::Sim> sim_;
    std::unique_ptr<traffic::Walkers> walkers_;
    traffic::Contacts walker_contacts_{30};
    std::vector<int> crossing_fined_; // per walkway: 1 while the player's car is fined on it
    std::vector<TrafficLight*> lights_;
    traffic::Contacts contacts_{30};
    int bumps_ = 0;
    int kerbs_ = 0;
    std::vector<Surface> surfaces_;
    int off_road_steps_ = -1; // steps since the car last stood on a surface; -1 long ago
    std::uint64_t fixed_steps_ = 0;
    double clock_ = 0;
};

} // namespace kerbside
