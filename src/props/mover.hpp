// Glides its object to the place and orientation set for the running parking course: the parked
// car's final glide. The scene keeps it disabled; the parking run enables it at the finish and
// disables it again at the stop point. It never overshoots, and stays once it has arrived.
#pragma once

#include "platform/runtime/behaviour.hpp"

#include <vector>

namespace kerbside {

class Mover final : public Behaviour {
public:
    std::vector<Object*> target; // by course (MAINMENU.LevelNoM2)
    float speed = 0;             // turning, degrees per second
    float moveSpeed = 0;         // moving, scene units per second

    static void describe(Schema<Mover>& s) {
        s.field("target", &Mover::target, at_least(20));
        s.field("speed", &Mover::speed);
        s.field("moveSpeed", &Mover::moveSpeed);
    }

    void update() override;
};

// One step towards `target` of at most `max_distance` (which may be negative: away from it).
Vec3 move_towards(Vec3 from, Vec3 target, float max_distance);
// One turn towards `target` of at most `max_degrees`, along the shorter arc.
Quat rotate_towards(Quat from, Quat target, float max_degrees);

} // namespace kerbside
