/*
 * Each update looks up the driven car's LightSystem afresh and copies an indicator's blink state
 * to the button's lamp, which goes dark when none is found.
 */
#include "props/indicator_button_lamp.hpp"

#include "platform/physics/vehicle.hpp"
#include "props/light_system.hpp"

namespace kerbside {

namespace {

LightSystem* lights_of_driven_car(Scene& scene) {
    VehicleController* car = VehicleController::driven_vehicle(scene);
    Object* lights = car ? car->object().find_child("Lights") : nullptr;
    if (!lights) return nullptr;
    for (Behaviour* b : lights->behaviours())
        if (auto* l = dynamic_cast<LightSystem*>(b)) return l;
    return nullptr;
}

// The indicator blinking, at the moment its lamp is lit.
bool lamp_lit(const Object* indicator) {
    if (!indicator || !indicator->active()) return false;
    const Object* lamp = indicator->child(0);
    // With no child 0 to blink, an active indicator counts as lit.
    return !lamp || lamp->active();
}

} // namespace

void IndicatorButtonLamp::update() {
    if (!Lamp) return;
    bool lit = false;
    if (LightSystem* l = lights_of_driven_car(scene()); l && l->IndicatorLights.size() >= 2) {
        // With the hazards on, both side buttons stay dark; side 2 reads the left indicator, as
        // BothIndicator shows the two together.
        const bool hazard = l->hazard_on();
        if (side == 2)
            lit = hazard && lamp_lit(l->IndicatorLights[0]);
        else
            lit = !hazard && lamp_lit(l->IndicatorLights[side == 0 ? 0 : 1]);
    }
    if (Lamp->active() != lit) Lamp->set_active(lit);
}

} // namespace kerbside
