/*
 * Each update takes a fifth of the frame's time off the count and writes the result to the label.
 */
#include "parking/timer.hpp"

#include <cstdio>
#include <string>

namespace kerbside {

void Timer::update() {
    timerTime -= static_cast<float>(delta_time()) / 5.0f;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(timerTime));
    WriteToText(text);
}

void Timer::WriteToText(std::string_view text) {
    timerText->text = std::string(text);
}

} // namespace kerbside
