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
    SpeedText->text = std::to_string(shown);
}

} // namespace kerbside
