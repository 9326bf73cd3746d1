/*
 * Starts a sequence that waits one second, then requests the Garage scene by name.
 */
#include "shell/splashscene.hpp"

#include "shell/scenes.hpp"

namespace kerbside {

void splashscene::start() {
    start_sequence("MainMenucall", MainMenucall());
}

Sequence splashscene::MainMenucall() {
    co_await seconds(1);
    request_scene(std::string(scenes::Garage));
}

} // namespace kerbside
