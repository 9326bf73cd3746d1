#include "props/traffic_light.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

namespace {
void set_shown(Object* obj, bool shown) {
    if (obj) obj->set_active(shown);
}
} // namespace

TrafficLight::Phase TrafficLight::phase_at(double seconds) const {
    double red = std::max(0.0, redSeconds);
    double green = std::max(0.0, greenSeconds);
    double amber = std::max(0.0, amberSeconds);
    double cycle = red + green + amber;
    // A light without timings stays red: the safe reading for a driver.
    if (!(cycle > 0) || !std::isfinite(cycle) || !std::isfinite(seconds)) return Phase::Red;
    double t = std::fmod(seconds, cycle);
    if (t < 0) t += cycle;
    if (t < red) return Phase::Red;
    if (t < red + green) return Phase::Green;
    return Phase::Amber;
}

void TrafficLight::start() {
    clock_ = offset;
    apply(phase_at(clock_));
}

void TrafficLight::update() {
    clock_ += delta_time();
    Phase now = phase_at(clock_);
    if (now != phase_) apply(now);
}

void TrafficLight::apply(Phase phase) {
    phase_ = phase;
    bool red = phase == Phase::Red;
    set_shown(redLamp, red);
    set_shown(greenLamp, phase == Phase::Green);
    // Without an amber lamp the green one stays lit through the amber time.
    if (amberLamp)
        set_shown(amberLamp, phase == Phase::Amber);
    else if (phase == Phase::Amber)
        set_shown(greenLamp, true);
    for (Object* z : redZones)
        set_shown(z, red);
    for (Object* z : notredZones)
        set_shown(z, !red);
}

} // namespace kerbside
