// The sound device of the windowed game: the game's clips, synthesised on first use, mixed into
// 16-bit frames by one mixer. Every voice is read at its pitch through a small resampler, so the
// engine's pitch follows the revs smoothly and any clip can be played faster or slower; the
// voices are summed at their volumes times the master volume and clipped once.
//
// Opened on the sound card, the mixer runs on SDL's audio thread (through SDL2_mixer's output
// hook) and the card's clock decides how much is mixed. Made to keep step with the game instead,
// it mixes on the game's thread, in update(), exactly as many frames as the game's step clock
// moved on, and keeps them: what a player would have heard over those steps, the same on any
// machine however busy.
#pragma once

#include "platform/services/audio_device.hpp"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kerbside {
class DiagnosticLog;
}

namespace kerbside::render {

class MixerAudioDevice final : public AudioDevice {
public:
    // Opens the default output (SDL's audio subsystem must be up); null, with `error` set, when
    // no device opens.
    static std::unique_ptr<MixerAudioDevice> open(std::string& error);
    // A mixer that plays into its own record instead of a sound card, `rate` frames a second of
    // the game's step clock, interleaved `channels` samples a frame.
    static std::unique_ptr<MixerAudioDevice> keeping_step(int rate = 48000, int channels = 2);
    ~MixerAudioDevice() override;
    MixerAudioDevice(const MixerAudioDevice&) = delete;
    MixerAudioDevice& operator=(const MixerAudioDevice&) = delete;

    VoiceId play(const std::string& clip, float volume, float pitch, bool loop) override;
    void stop(VoiceId voice) override;
    void set_volume(VoiceId voice, float volume) override;
    void set_pitch(VoiceId voice, float pitch) override;
    bool playing(VoiceId voice) const override;
    void set_master_volume(float volume) override;
    // Retires finished one-shots; a mixer keeping step first mixes `unscaled_dt` of sound.
    void update(double unscaled_dt) override;

    // Where problems (an unknown clip, too many voices) are reported, once each.
    void set_log(DiagnosticLog* log) { log_ = log; }

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // Mixes the next `frames` frames of every voice into `out` (frames * channels() samples),
    // moving the voices on. The sound card's thread calls it; so does update() when keeping step.
    void mix(std::int16_t* out, int frames);
    // How many frames have been mixed since the device opened, and a wait for the count to reach
    // `frames` (it returns at once when it has), for a caller that must know the card has played.
    std::uint64_t frames_mixed() const;
    void wait_mixed(std::uint64_t frames) const;
    // While the returned lock is held nothing is mixed, so changes made under it are heard from
    // the same frame on (never wait for the card while holding it).
    std::unique_lock<std::recursive_mutex> hold_mixing() const;
    // What a mixer keeping step has mixed so far, interleaved; empty on a sound card.
    const std::vector<std::int16_t>& kept() const { return kept_; }

    struct Clip {
        std::vector<float> samples; // mono, at the device's rate
    };

private:
    struct Voice {
        const Clip* clip = nullptr; // null: a clip we do not have, tracked but silent
        float volume = 1;
        float pitch = 1;
        bool loop = false;
        bool done = false;
        double position = 0; // read position in samples
    };

    MixerAudioDevice(int rate, int channels, bool card);
    const Clip* clip(const std::string& name);
    void report(const std::string& message);
    static void card_hook(void* self, std::uint8_t* stream, int len);

    int rate_, channels_;
    bool card_;
    std::map<std::string, std::unique_ptr<Clip>> clips_; // the game's thread's alone
    // The voices and the master volume are shared with the card's thread.
    mutable std::recursive_mutex mutex_;
    mutable std::condition_variable_any mixed_;
    std::map<VoiceId, Voice> voices_;
    float master_ = 1;
    std::uint64_t frames_mixed_ = 0;
    std::vector<float> sum_; // the mix before clipping, reused
    VoiceId next_ = 1;
    double due_ = 0; // frames owed to the step clock, below one
    std::vector<std::int16_t> kept_;
    DiagnosticLog* log_ = nullptr;
    std::set<std::string> reported_;
};

} // namespace kerbside::render
