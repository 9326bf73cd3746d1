/*
 * Plays synthesised clips through SDL_mixer by looping one silent chunk on a channel per voice and
 * writing the real sound over it in a channel effect. The game's calls and the audio thread meet
 * in Voice: pitch and done are atomic, and position is touched by the effect alone. The effect
 * only marks a one-shot as done; update() then retires it and frees its channel, so it has to be
 * called regularly. A voice is erased only after its channel is halted.
 */
#include "render/mixer_audio.hpp"

#include "platform/services/diagnostic_log.hpp"
#include "render/clip_synth.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace kerbside::render {

namespace {

// The limit on voices heard at once; play() finds no channel for one more.
constexpr int kChannels = 32;

// Runs on the audio thread: replaces the channel's (silent) carrier with the clip read at the
// voice's pitch.
void resample(int, void* stream, int len, void* udata) {
    // The same Voice that play() registered; it has to stay alive until the channel is halted.
    auto& v = *static_cast<MixerAudioDevice::Voice*>(udata);
    auto* out = static_cast<std::int16_t*>(stream);
    // len is in bytes: 4096 bytes of 16-bit stereo are 4096 / 2 / 2 = 1024 frames.
    int frames = len / static_cast<int>(sizeof(std::int16_t)) / v.out_channels;
    const std::vector<float>* samples = v.clip ? &v.clip->samples : nullptr;
    // Read once per call, so a new pitch takes effect from the next call on. A pitch of 2 skips
    // every other sample and sounds an octave higher.
    double step = v.pitch.load(std::memory_order_relaxed);
    auto n = samples ? static_cast<double>(samples->size()) : 0.0;
    for (int f = 0; f < frames; ++f) {
        float s = 0;
        if (n > 1 && !v.done.load(std::memory_order_relaxed)) {
            // fmod keeps the fraction, so a loop has no jump at its seam: with 1000 samples,
            // position 1000.5 goes on at 0.5. It also copes with a step longer than the clip. A
            // one-shot stays past the end and yields silence from here on.
            if (v.position >= n) {
                if (v.loop)
                    v.position = std::fmod(v.position, n);
                else
                    v.done.store(true, std::memory_order_relaxed);
            }
            if (v.position < n) {
                auto i = static_cast<std::size_t>(v.position);
                double frac = v.position - static_cast<double>(i);
                // Blends the two nearest samples: position 2.25 takes 0.75 of sample 2 and 0.25 of
                // sample 3. After the last sample a loop blends towards the first one, a one-shot
                // holds the last.
                std::size_t j = i + 1 < samples->size() ? i + 1 : (v.loop ? 0 : i);
                s = static_cast<float>((*samples)[i] * (1 - frac) + (*samples)[j] * frac);
                v.position += step;
            }
        }
        // Clamped first, since a sample beyond 1 would not fit into 16 bits; 1.0 becomes 32767.
        auto q = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        for (int c = 0; c < v.out_channels; ++c)
            out[f * v.out_channels + c] = q;
    }
}

} // namespace

std::unique_ptr<MixerAudioDevice> MixerAudioDevice::open(std::string& error) {
    if (Mix_OpenAudio(48000, AUDIO_S16SYS, 2, 1024) != 0) {
        error = Mix_GetError();
        return nullptr;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // The device may differ from what was asked for. Clips are made at the rate read back here,
    // and the resampler writes 16-bit samples for this channel count.
    if (!Mix_QuerySpec(&rate, &format, &channels) || format != AUDIO_S16SYS || channels < 1 ||
        rate < 8000) {
        error = "the sound device offers no 16-bit output";
        Mix_CloseAudio();
        return nullptr;
    }
    Mix_AllocateChannels(kChannels);
    // A silent chunk that every voice loops; the resampler writes the sound over it.
    std::vector<unsigned char> pcm(static_cast<std::size_t>(4096) * channels * sizeof(std::int16_t),
                                   0);
    // The chunk points into pcm without copying it. Moving the vector into the device keeps its
    // storage at the same address, so the chunk stays valid.
    Mix_Chunk* carrier = Mix_QuickLoad_RAW(pcm.data(), static_cast<Uint32>(pcm.size()));
    if (!carrier) {
        error = Mix_GetError();
        Mix_CloseAudio();
        return nullptr;
    }
    return std::unique_ptr<MixerAudioDevice>(
        new MixerAudioDevice(rate, channels, carrier, std::move(pcm)));
}

MixerAudioDevice::MixerAudioDevice(int rate, int channels, Mix_Chunk* carrier,
                                   std::vector<unsigned char> pcm)
    : rate_(rate), channels_(channels), carrier_(carrier), carrier_pcm_(std::move(pcm)) {}

MixerAudioDevice::~MixerAudioDevice() {
    // Halting every channel comes first: it detaches the resamplers, which would otherwise read
    // freed voices. The chunk goes before the device closes.
    Mix_HaltChannel(-1);
    voices_.clear();
    Mix_FreeChunk(carrier_);
    Mix_CloseAudio();
}

void MixerAudioDevice::report(const std::string& message) {
    // A message counts as reported even while no log is set, so it is not repeated once one is.
    if (!reported_.insert(message).second) return;
    if (log_) log_->write(message);
}

// A null result is cached as well, so an unknown name is synthesised and reported once. Clips are
// held by pointer, so the address a voice keeps survives later insertions.
const MixerAudioDevice::Clip* MixerAudioDevice::clip(const std::string& name) {
    auto it = clips_.find(name);
    if (it != clips_.end()) return it->second.get();
    SynthClip made = synthesize_clip(name, rate_);
    std::unique_ptr<Clip> c;
    if (!made.samples.empty()) {
        c = std::make_unique<Clip>();
        c->samples = std::move(made.samples);
    } else {
        report("sound: no clip named \"" + name + "\"");
    }
    return clips_.emplace(name, std::move(c)).first->second.get();
}

void MixerAudioDevice::apply_volume(const Voice& v) const {
    // SDL_mixer takes channel -1 to mean all channels, so a voice without one must not get
    // through. Volumes multiply: 0.5 under a master of 0.5 gives 32 of 128.
    if (v.channel < 0) return;
    Mix_Volume(v.channel,
               static_cast<int>(std::lround(clamp_volume(v.volume) * master_ * MIX_MAX_VOLUME)));
}

VoiceId MixerAudioDevice::play(const std::string& name, float volume, float pitch, bool loop) {
    if (name.empty()) return 0;
    auto v = std::make_unique<Voice>();
    v->clip = clip(name);
    v->volume = clamp_volume(volume);
    v->pitch = usable_pitch(pitch);
    v->loop = loop;
    v->out_channels = channels_;
    if (v->clip) {
        // Takes the first free channel and loops without end; the clip's own length is kept by the
        // resampler. The voice's fields are set before this, as the audio thread reads them once
        // the effect is registered.
        int ch = Mix_PlayChannel(-1, carrier_, -1);
        if (ch < 0) {
            report("sound: every channel is busy");
            // From here on it is treated like an unknown clip: a one-shot ends at the next
            // update(), a loop stays until stopped.
            v->clip = nullptr;
        } else {
            v->channel = ch;
            apply_volume(*v);
            // The carrier is silence, so a buffer mixed before this lands is heard as nothing.
            Mix_RegisterEffect(ch, resample, nullptr, v.get());
        }
    }
    // Ids run from 1 to INT_MAX and then start again at 1, skipping those still in use. 0 is kept
    // for "no voice".
    while (next_ == 0 || voices_.count(next_))
        next_ = next_ == INT_MAX ? 1 : next_ + 1;
    VoiceId id = next_;
    next_ = next_ == INT_MAX ? 1 : next_ + 1;
    voices_[id] = std::move(v);
    return id;
}

void MixerAudioDevice::retire(std::map<VoiceId, std::unique_ptr<Voice>>::iterator it) {
    // Halting waits for the audio thread and removes the resampler before the voice goes.
    if (it->second->channel >= 0) Mix_HaltChannel(it->second->channel);
    voices_.erase(it);
}

void MixerAudioDevice::stop(VoiceId voice) {
    auto it = voices_.find(voice);
    if (it != voices_.end()) retire(it);
}

void MixerAudioDevice::set_volume(VoiceId voice, float volume) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    it->second->volume = clamp_volume(volume);
    apply_volume(*it->second);
}

void MixerAudioDevice::set_pitch(VoiceId voice, float pitch) {
    auto it = voices_.find(voice);
    if (it != voices_.end())
        it->second->pitch.store(usable_pitch(pitch), std::memory_order_relaxed);
}

// Turns false as soon as the resampler is done, even before update() removes the voice. A one-shot
// without a clip counts as playing until then.
bool MixerAudioDevice::playing(VoiceId voice) const {
    auto it = voices_.find(voice);
    return it != voices_.end() && !it->second->done.load(std::memory_order_relaxed);
}

void MixerAudioDevice::set_master_volume(float volume) {
    // Each voice keeps its own volume unscaled, so the running ones can be worked out afresh under
    // the new master.
    master_ = clamp_volume(volume);
    for (auto& [id, v] : voices_)
        apply_volume(*v);
}

void MixerAudioDevice::update(double) {
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& v = *it->second;
        // A clip we do not have plays nothing: a one-shot of it is over at once.
        bool over = v.done.load(std::memory_order_relaxed) || (!v.clip && !v.loop);
        if (over) {
            // retire() erases the entry and invalidates its iterator, so the next one is taken
            // beforehand.
            auto next = std::next(it);
            retire(it);
            it = next;
        } else {
            ++it;
        }
    }
}

} // namespace kerbside::render
