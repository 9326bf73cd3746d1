#include "props/speedometer.hpp"

#include "platform/physics/vehicle.hpp"
#include "platform/ui/ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace kerbside {

void Speedometer::update() {
    if (!SpeedText) return;
    // Whole km/h, rounded down: 36.9 reads 36, as a limit of 36 is judged (fined only above).
    float kmh = VehicleController::current_speed_kmh();
    int shown = std::isfinite(kmh) && kmh > 0 ? static_cast<int>(std::min(kmh, 999.0f)) : 0;
    // Going backwards reads R before the figure, as a gear indicator would.
    VehicleController* car = VehicleController::driven_vehicle(scene());
    const bool reversing = car && car->forward_speed_kmh() < -0.5f;
    SpeedText->text = (reversing ? "R " : "") + std::to_string(shown);
}

} // namespace kerbside
