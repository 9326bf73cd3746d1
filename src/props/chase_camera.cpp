#include "props/chase_camera.hpp"

#include "platform/physics/character.hpp"
#include "shell/run_wide.hpp"

#include <cstddef>

namespace kerbside {

void ChaseCamera::on_enable() {
    follow_chosen_car();
}

void ChaseCamera::start() {
    follow_chosen_car();
}

void ChaseCamera::follow_chosen_car() {
    FollowCamera* camera = object().get<FollowCamera>();
    int index = run_wide::car_index();
    // A car number outside the five keeps the car the scene named.
    if (!camera || index < 0 || static_cast<std::size_t>(index) >= Cars.size()) return;
    camera->target = Cars[static_cast<std::size_t>(index)];
    camera->snap();
}

} // namespace kerbside
