// Opening the sound device for the windowed game.
#pragma once

#include "platform/services/audio_device.hpp"

#include <memory>
#include <string>

namespace kerbside::render {

struct OpenedSound {
    std::unique_ptr<AudioDevice> device; // never null
    // Empty when a real device plays. Otherwise the one line the player is told ("no sound
    // device: playing silently") and what the sound library said, for the diagnostic log.
    std::string notice;
    std::string detail;
};

// SDL_mixer on the system's default output. A machine without one (a build machine, Xvfb, a
// server) gets the dummy driver, which keeps time like a real device, so the game plays the same
// without sound. While the drivers are tried the sound library's own complaints are kept off
// the terminal (ALSA prints a page of them when there is no card); the caller reports the
// outcome once, in the notice. SDL_AUDIODRIVER, when set, is honoured as it is.
OpenedSound open_sound();

} // namespace kerbside::render
