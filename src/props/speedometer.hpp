// The speed readout of the driving HUD: the driven car's published speed in whole km/h, so that a
// learner can keep to the limit of a stretch; "R" before it while the car goes backwards.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class Label;

class Speedometer final : public Behaviour {
public:
    Label* SpeedText = nullptr;

    static void describe(Schema<Speedometer>& s) { s.field("SpeedText", &Speedometer::SpeedText); }

    void update() override;
};

} // namespace kerbside
