#include "menu/level_lock_m2.hpp"

#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"
#include "shell/run_wide.hpp"

namespace kerbside {

void LevelLockM2::on_enable() {
    int count = store().get_int(keys::LevelsModeTwo);
    int level = run_wide::MainMenuValues::LevelNoM2;
    // The count only grows, and stops at twenty.
    if (level <= 19 && count < level + 1) store().set_int(keys::LevelsModeTwo, level + 1);
}

} // namespace kerbside
