// What the engine and its audio sources need of a sound device. The devices themselves (SDL_mixer,
// silent, recording) live with the services and are handed to the engine.
#pragma once

#include <string>

namespace kerbside {

using VoiceId = int; // 0 = none

// The sound device the audio sources play through: SDL_mixer in the game, silent or recording
// stand-ins headless and in tests. Calls with a voice that has ended (or 0) do nothing.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual VoiceId play(const std::string& clip, float volume, float pitch, bool loop) = 0;
    virtual void stop(VoiceId voice) = 0;
    virtual void set_volume(VoiceId voice, float volume) = 0;
    virtual void set_pitch(VoiceId voice, float pitch) = 0;
    virtual bool playing(VoiceId voice) const = 0;
    virtual void set_master_volume(float volume) = 0; // 0..1, clamped
    // Lets a device retire finished one-shot voices.
    virtual void update(double /*unscaled_dt*/) {}
};

} // namespace kerbside
