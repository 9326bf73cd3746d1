/*
 * Passes a tap on to the controller only after finishh() has stored 1 for the running course.
 */
#include "parking/parking.hpp"

#include "parking/game_controller_m2.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"

namespace kerbside {

void PARKING::parking_button() {
    if (store().get_int(keys::CompleteLevelM2) != 1) return;
    GameControllerM2::instance.with([](GameControllerM2& c) { c.LevelCompleteM2(); });
}

} // namespace kerbside
