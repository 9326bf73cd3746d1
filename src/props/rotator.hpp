// Turns its object about the vertical by a curve's value times `speed` every frame (a sign that
// swings, a wheel of fortune). The turn is per frame, not per second, and goes on while the game
// is paused; pitch and roll are dropped.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class Rotator final : public Behaviour {
public:
    Curve curve; // seconds since it began running -> degrees per frame, before `speed`
    float speed = 1;

    static void describe(Schema<Rotator>& s) {
        s.field("curve", &Rotator::curve);
        s.field("speed", &Rotator::speed);
    }

    void update() override;

private:
    double time = 0;
};

} // namespace kerbside
