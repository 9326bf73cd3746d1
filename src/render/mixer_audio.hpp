// The sound device of the windowed game: SDL2_mixer, with the game's clips synthesised on first
// use. Every voice plays through a small resampler on its mixer channel, so the engine's pitch
// follows the revs smoothly and any clip can be played faster or slower.
#pragma once

#include "platform/services/audio_device.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace kerbside {
class DiagnosticLog;
}

namespace kerbside::render {

class MixerAudioDevice final : public AudioDevice {
public:
    // Opens the default output (SDL's audio subsystem must be up); null, with `error` set, when
    // no device opens.
    static std::unique_ptr<MixerAudioDevice> open(std::string& error);
    ~MixerAudioDevice() override;

    VoiceId play(const std::string& clip, float volume, float pitch, bool loop) override;
    void stop(VoiceId voice) override;
    void set_volume(VoiceId voice, float volume) override;
    void set_pitch(VoiceId voice, float pitch) override;
    bool playing(VoiceId voice) const override;
    void set_master_volume(float volume) override;
    void update(double unscaled_dt) override;

    // Where problems (an unknown clip, no free channel) are reported, once each.
    void set_log(DiagnosticLog* log) { log_ = log; }

    struct Clip {
        std::vector<float> samples; // mono, at the device's rate
    };
    struct Voice {
        const Clip* clip = nullptr; // null: a clip we do not have, tracked but silent
        int channel = -1;
        float volume = 1;
        bool loop = false;
        std::atomic<float> pitch{1};
        std::atomic<bool> done{false};
        double position = 0; // read position in samples; the audio thread's alone
        int out_channels = 2;
    };

private:
    MixerAudioDevice(int rate, int channels, Mix_Chunk* carrier,
                     std::vector<unsigned char> carrier_pcm);
    const Clip* clip(const std::string& name);
    void apply_volume(const Voice& v) const;
    void retire(std::map<VoiceId, std::unique_ptr<Voice>>::iterator it);
    void report(const std::string& message);

    int rate_, channels_;
    Mix_Chunk* carrier_;
    std::vector<unsigned char> carrier_pcm_;
    std::map<std::string, std::unique_ptr<Clip>> clips_;
    std::map<VoiceId, std::unique_ptr<Voice>> voices_;
    VoiceId next_ = 1;
    float master_ = 1;
    DiagnosticLog* log_ = nullptr;
    std::set<std::string> reported_;
};

} // namespace kerbside::render
