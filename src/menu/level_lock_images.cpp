#include "menu/level_lock_images.hpp"

#include "platform/runtime/animation.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"

namespace kerbside {

void LevelLockImages::start() {
    unlock(store().get_int(keys::LevelsModeOne));
}

void LevelLockImages::unlock(int b) {
    // A count beyond the list (the last level reached) opens all of it. An open lesson plays its
    // highlight, as the parking list's do; a locked one stays still under its overlay.
    for (int i = 0; i < b && static_cast<std::size_t>(i) < levels.size(); ++i) {
        Object& button = levels[static_cast<std::size_t>(i)]->object();
        if (Object* lock = button.child(1)) lock->hide();
        if (Animation* a = button.get<Animation>()) a->set_enabled(true);
    }
}

} // namespace kerbside
