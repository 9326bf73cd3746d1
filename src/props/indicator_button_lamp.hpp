// On an indicator button of the driving HUD: its lamp (an object drawn under the icon) is lit
// in step with the driven car's indicator lamp while that indicator blinks, so the button shows
// what the car is doing. `side` 0 follows the left indicator, 1 the right, 2 the hazard lights.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class IndicatorButtonLamp final : public Behaviour {
public:
    int side = 0;
    Object* Lamp = nullptr;

    static void describe(Schema<IndicatorButtonLamp>& s) {
        s.field("side", &IndicatorButtonLamp::side);
        s.field("Lamp", &IndicatorButtonLamp::Lamp);
    }

    void update() override;
};

} // namespace kerbside
