#pragma once

#include "platform/runtime/audio.hpp"
#include "platform/services/line_history.hpp"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace kerbside {

// Volumes are 0..1 (NaN counts as 0); a pitch that is not a finite positive number plays at 1.
float clamp_volume(float volume);
float usable_pitch(float pitch);

// Bookkeeping of the voices a device has started: ids, settings and how long a one-shot voice
// has left. Looping voices play until stopped.
class VoiceTable {
public:
    struct Voice {
        std::string clip;
        float volume = 1.0f;
        float pitch = 1.0f;
        bool loop = false;
        double remaining = -1.0; // one-shot seconds left; negative: length unknown
    };

    // Returns the new voice's id, never 0 and never one that is still playing.
    VoiceId add(Voice voice);
    Voice* find(VoiceId id);
    const Voice* find(VoiceId id) const;
    void remove(VoiceId id);
    // One-shot voices whose time is up end; one of unknown length ends at the first advance.
    void advance(double seconds);
    std::size_t size() const { return voices_.size(); }

private:
    std::map<VoiceId, Voice> voices_;
    VoiceId next_ = 1;
};

// --no-sound and headless runs: voices are tracked so sources behave the same, nothing is heard.
// One-shot voices end at the next update().
class NullAudioDevice final : public AudioDevice {
public:
    VoiceId play(const std::string& clip, float volume, float pitch, bool loop) override;
    void stop(VoiceId voice) override;
    void set_volume(VoiceId voice, float volume) override;
    void set_pitch(VoiceId voice, float pitch) override;
    bool playing(VoiceId voice) const override;
    void set_master_volume(float volume) override;
    void update(double unscaled_dt) override;

    float master_volume() const { return master_; }

private:
    VoiceTable voices_;
    float master_ = 1.0f;
};

// For tests: records what the game asks of the device, in order:
//   "play CLIP vol=V pitch=P" (+ " loop" for a looping voice), "stop CLIP", "volume CLIP V",
//   "master V"
// with numbers in their shortest form (1, 0.5, 0.25). Pitch changes are not recorded (the
// engine sound changes pitch every frame); read them with pitch_of(). Calls on a voice that has
// ended are not recorded. An empty clip name plays nothing and returns 0.
// A one-shot voice stops playing after its clip's length (set_clip_length) of update() time, or
// at the next update() when the length is unknown; pitch does not change the length.
class RecordingAudioDevice final : public AudioDevice {
public:
    VoiceId play(const std::string& clip, float volume, float pitch, bool loop) override;
    void stop(VoiceId voice) override;
    void set_volume(VoiceId voice, float volume) override;
    void set_pitch(VoiceId voice, float pitch) override;
    bool playing(VoiceId voice) const override;
    void set_master_volume(float volume) override;
    void update(double unscaled_dt) override;

    void set_clip_length(const std::string& clip, double seconds);

    const std::vector<std::string>& events() const { return events_.lines(); }
    std::vector<std::string> take_events_since(std::size_t& cursor) const;
    float master_volume() const { return master_; }

    // The voice's current settings; "" / 0 for a voice that is not playing.
    std::string clip_of(VoiceId voice) const;
    float volume_of(VoiceId voice) const;
    float pitch_of(VoiceId voice) const;
    std::size_t voices_playing() const { return voices_.size(); }

private:
    VoiceTable voices_;
    std::map<std::string, double> clip_lengths_;
    LineHistory events_;
    float master_ = 1.0f;
};

} // namespace kerbside
