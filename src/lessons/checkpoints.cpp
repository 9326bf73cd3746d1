#include "lessons/checkpoints.hpp"

#include "platform/runtime/engine.hpp"
#include "platform/runtime/scene.hpp"

namespace kerbside {

void checkpoints::start() {
    // A marker that appears while the game is paused brings the game back to speed.
    engine().set_time_scale(1);
}

void checkpoints::on_trigger_enter(Object& other) {
    if (other.tag() != "Player" || taken_) return;
    taken_ = true;
    if (coinsound) coinsound->play();
    scene().destroy(object());
}

} // namespace kerbside
