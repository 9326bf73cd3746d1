/*
 * Fills both panels' labels from fixed reward texts and the stored balance; no coins are paid
 * here.
 */
#include "parking/complete_m2.hpp"

#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"
#include "shell/run_wide.hpp"

#include <string>

namespace kerbside {

void CompleteM2::start() {
    levelReward->text = run_wide::GameControllerM2Values::Seatbeltpress ? "2020" : "2000";
    CoinText->text = std::to_string(store().get_int(keys::Dollars));
}

void failM2::start() {
    // Depends on the object being shown, not on Seatbeltpress.
    levelReward->text = Seatbelt->shown() ? "20" : "00";
    CoinText->text = std::to_string(store().get_int(keys::Dollars));
}

} // namespace kerbside
