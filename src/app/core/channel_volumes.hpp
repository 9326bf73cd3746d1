// The music and the sound effects at the volumes the settings' sliders give them: a sound
// device in front of the real one that scales each voice by its channel's volume and follows a
// change of the sliders at once, also for the voices already playing. A clip whose name starts
// with "music" is music; every other clip is an effect.
#pragma once

#include "platform/services/audio_device.hpp"

#include <map>
#include <string>

namespace kerbside {

class ChannelVolumes final : public AudioDevice {
public:
    explicit ChannelVolumes(AudioDevice& device) : device_(device) {}

    VoiceId play(const std::string& clip, float volume, float pitch, bool loop) override;
    void stop(VoiceId voice) override;
    void set_volume(VoiceId voice, float volume) override;
    void set_pitch(VoiceId voice, float pitch) override { device_.set_pitch(voice, pitch); }
    bool playing(VoiceId voice) const override { return device_.playing(voice); }
    void set_master_volume(float volume) override { device_.set_master_volume(volume); }
    void update(double unscaled_dt) override;

    // 0..1 each (clamped); the voices playing change with them.
    void set_channels(float music, float effects);

    static bool is_music(const std::string& clip) { return clip.rfind("music", 0) == 0; }

private:
    struct Voice {
        bool music;
        float volume; // as the game asked for it
    };
    float gain(bool music) const { return music ? music_ : effects_; }

    AudioDevice& device_;
    std::map<VoiceId, Voice> voices_;
    float music_ = 1, effects_ = 1;
};

} // namespace kerbside
