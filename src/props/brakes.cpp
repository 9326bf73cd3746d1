#include "props/brakes.hpp"

#include "platform/physics/physics.hpp"
#include "shell/run_wide.hpp"

#include <cstddef>

namespace kerbside {

void brakes::BrakeStart() {
    apply(1.5f, true);
}

void brakes::BrakeEnd() {
    // Not 0: a car let go of the brake rolls on with a trace of drag.
    apply(0.01f, false);
}

void brakes::apply(float drag, bool lights) {
    // A car number outside the five brakes nothing.
    int index = run_wide::car_index();
    if (index < 0) return;
    auto i = static_cast<std::size_t>(index);
    if (i < Car.size())
        if (RigidBody* body = Car[i]->get<RigidBody>()) body->drag = drag;
    if (i < BrakeLights.size()) BrakeLights[i]->set_active(lights);
}

} // namespace kerbside
