// The speed readout of the driving HUD: the driven car's published speed in whole km/h, so that a
// learner can keep to the limit of a stretch; "R" before it while the car goes backwards.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class Label;

// What the readout shows for a speed in km/h: the smallest whole number not below it, so that a
// car over a limit of whole km/h (a 25 stretch fines above 36) reads over it, 36.2 as 37, and a car
// within it reads within it. A car standing (under half a km/h) reads 0, at most 999.
int speed_readout(float kmh);

class Speedometer final : public Behaviour {
public:
    Label* SpeedText = nullptr;

    static void describe(Schema<Speedometer>& s) { s.field("SpeedText", &Speedometer::SpeedText); }

    void update() override;
};

} // namespace kerbside
