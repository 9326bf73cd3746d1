// Spins its object steadily about any of its own axes, `speed` degrees per second of game time:
// first X, then Y, then Z when several are chosen.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class Rotation final : public Behaviour {
public:
    bool x = false, y = false, z = false;
    float speed = 0;

    static void describe(Schema<Rotation>& s) {
        s.field("x", &Rotation::x, optional());
        s.field("y", &Rotation::y, optional());
        s.field("z", &Rotation::z, optional());
        s.field("speed", &Rotation::speed);
    }

    void update() override;
};

} // namespace kerbside
