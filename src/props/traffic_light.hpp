// A traffic light at a junction: it cycles red, green, amber and round again on its own timings,
// shows the lamp of its phase and keeps live only the zones that judge a car crossing now: the
// "red" zones while red, the "notred" zones while green or amber. Lights of one junction share
// timings and differ by `offset`.
#pragma once

#include "platform/runtime/behaviour.hpp"

#include <vector>

namespace kerbside {

class TrafficLight final : public Behaviour {
public:
    enum class Phase { Red, Green, Amber };

    Object* redLamp = nullptr;
    Object* greenLamp = nullptr;
    Object* amberLamp = nullptr;      // optional
    std::vector<Object*> redZones;    // live while red
    std::vector<Object*> notredZones; // live while green or amber
    double redSeconds = 8;
    double greenSeconds = 8;
    double amberSeconds = 2; // 0: straight from green to red
    double offset = 0;       // seconds into the cycle at the start of the scene

    static void describe(Schema<TrafficLight>& s) {
        s.field("redLamp", &TrafficLight::redLamp);
        s.field("greenLamp", &TrafficLight::greenLamp);
        s.field("amberLamp", &TrafficLight::amberLamp, optional());
        s.field("redZones", &TrafficLight::redZones, at_least(1));
        s.field("notredZones", &TrafficLight::notredZones, at_least(1));
        s.field("redSeconds", &TrafficLight::redSeconds, optional());
        s.field("greenSeconds", &TrafficLight::greenSeconds, optional());
        s.field("amberSeconds", &TrafficLight::amberSeconds, optional());
        s.field("offset", &TrafficLight::offset, optional());
    }

    void start() override;
    void update() override;

    Phase phase() const { return phase_; }
    // The phase at this many seconds into the cycle (any number, wrapped round).
    Phase phase_at(double seconds) const;

private:
    void apply(Phase phase);

    double clock_ = 0;
    Phase phase_ = Phase::Red;
};

} // namespace kerbside
