// A count-down label: the value falls by 0.2 per second of game time and is shown with two
// decimals. It goes on below zero.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/ui/ui.hpp"

#include <string_view>

namespace kerbside {

class Timer final : public Behaviour {
public:
    float timerTime = 1;
    Label* timerText = nullptr;

    static void describe(Schema<Timer>& s) {
        s.field("timerTime", &Timer::timerTime, optional());
        s.field("timerText", &Timer::timerText);
    }

    void update() override;
    void WriteToText(std::string_view text);
};

} // namespace kerbside
