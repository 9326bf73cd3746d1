#include "props/light_system.hpp"

namespace kerbside {

void LightSystem::headLightFunction() {
    if (headLight->shown())
        headLight->hide();
    else
        headLight->show();
}

void LightSystem::StartLight(int lite) {
    Object* chosen = IndicatorLights[lite == 0 ? 0 : 1];
    Object* other = IndicatorLights[lite == 0 ? 1 : 0];
    if (chosen->shown()) {
        chosen->hide();
        return;
    }
    chosen->show();
    other->hide();
}

void LightSystem::BothIndicator() {
    // Both off first, so that both blink sequences start over together and blink in step.
    IndicatorLights[0]->hide();
    IndicatorLights[1]->hide();
    if (click) {
        click = false;
        return;
    }
    IndicatorLights[0]->show();
    IndicatorLights[1]->show();
    click = true;
}

} // namespace kerbside
