/*
 * Reads the stored count once and opens that many entries; a count of 0 opens none, so level1 is
 * highlighted directly.
 */
#include "menu/level_lock_images_m2.hpp"

#include "platform/runtime/animation.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"

namespace kerbside {

namespace {
void play_highlight(Object& button) {
    if (Animation* a = button.get<Animation>()) a->set_enabled(true);
}
} // namespace

void LevelLockImagesM2::start() {
    int b = store().get_int(keys::LevelsModeTwo);
    if (b == 0) play_highlight(*level1);
    unlock(b);
}

void LevelLockImagesM2::unlock(int b) {
    // A count of 3 opens entries 0 to 2; one beyond the list opens them all.
    for (int i = 0; i < b && static_cast<std::size_t>(i) < Levels.size(); ++i) {
        Object& button = Levels[static_cast<std::size_t>(i)]->object();
        if (Object* lock = button.child(0)) lock->hide();
        play_highlight(button);
    }
}

} // namespace kerbside
