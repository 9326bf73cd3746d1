#include "menu/level_lock_images.hpp"

#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"

namespace kerbside {

void LevelLockImages::start() {
    unlock(store().get_int(keys::LevelsModeOne));
}

void LevelLockImages::unlock(int b) {
    // A count beyond the list (the last level reached) opens all of it.
    for (int i = 0; i < b && static_cast<std::size_t>(i) < levels.size(); ++i)
        if (Object* lock = levels[static_cast<std::size_t>(i)]->object().child(1)) lock->hide();
}

} // namespace kerbside
