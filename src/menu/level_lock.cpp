#include "menu/level_lock.hpp"

#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"
#include "shell/run_wide.hpp"

namespace kerbside {

void LevelLock::on_enable() {
    int count = store().get_int(keys::LevelsModeOne);
    int level = run_wide::MainMenuValues::LevelNo;
    // The count only grows, and stops at ten.
    if (level <= 9 && count < level + 1) store().set_int(keys::LevelsModeOne, level + 1);
}

} // namespace kerbside
