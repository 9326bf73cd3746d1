#include "props/speedometer.hpp"

#include "platform/physics/vehicle.hpp"
#include "platform/ui/ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace kerbside {

namespace {
// A car standing still trembles on its springs at a few hundredths of a km/h.
constexpr float kStanding = 0.5f;
constexpr float kMost = 999;
} // namespace

int speed_readout(float kmh) {
    if (!std::isfinite(kmh) || kmh < kStanding) return 0;
    return static_cast<int>(std::ceil(std::min(kmh, kMost)));
}

void Speedometer::update() {
    if (!SpeedText) return;
    // Going backwards reads R before the figure, as a gear indicator would.
    VehicleController* car = VehicleController::driven_vehicle(scene());
    const bool reversing = car && car->forward_speed_kmh() < -0.5f;
    SpeedText->text = (reversing ? "R " : "") +
                      std::to_string(speed_readout(VehicleController::current_speed_kmh(engine())));
}

} // namespace kerbside
