// The car's light buttons: the head light, the left or right indicator (never both through
// these), and the hazard lights (both together). The indicator objects are the ones the turn
// check reads.
#pragma once

#include "platform/runtime/behaviour.hpp"

#include <vector>

namespace kerbside {

class LightSystem final : public Behaviour {
public:
    Object* headLight = nullptr;
    std::vector<Object*> IndicatorLights; // 0: toggled by StartLight(0), 1: by any other value

    static void describe(Schema<LightSystem>& s) {
        s.field("headLight", &LightSystem::headLight);
        s.field("IndicatorLights", &LightSystem::IndicatorLights, at_least(2));
        s.operation("headLightFunction", &LightSystem::headLightFunction);
        s.operation("StartLight", &LightSystem::StartLight);
        s.operation("BothIndicator", &LightSystem::BothIndicator);
    }

    void headLightFunction();
    void StartLight(int lite);
    void BothIndicator();

    bool hazard_on() const { return click; }

private:
    bool click = false; // the hazard lights are on
};

} // namespace kerbside
