/*
 * Plays named clips as numbered voices and sums them into 16-bit frames, either on the sound
 * card's thread or inside update() on the game's thread. The game's calls change the voice table
 * and mix() reads it and moves the voices on, so both sides take the same mutex. Mixing only marks
 * a voice as done; update() removes it, so it has to be called regularly. Clips are cached for the
 * life of the device, which lets voices hold plain pointers to them.
 */
#include "render/mixer_audio.hpp"

#include "platform/services/diagnostic_log.hpp"
#include "render/clip_synth.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kerbside::render {

namespace {

// More voices than this at once is a fault somewhere (a loop started every frame); the extra
// ones are kept silent so that the card's thread never falls behind.
constexpr std::size_t kMaxSounding = 32;

} // namespace

// A buffer of 1024 frames is about 21 ms at 48000 a second, roughly how late a change can be
// heard.
std::unique_ptr<MixerAudioDevice> MixerAudioDevice::open(std::string& error) {
    if (Mix_OpenAudio(48000, AUDIO_S16SYS, 2, 1024) != 0) {
        error = Mix_GetError();
        return nullptr;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // What was opened can differ from what was asked for, so the real rate and channel count are
    // read back and used from here on. The format has to match exactly because mix() writes 16-bit
    // samples.
    if (!Mix_QuerySpec(&rate, &format, &channels) || format != AUDIO_S16SYS || channels < 1 ||
        rate < 8000) {
        error = "the sound device offers no 16-bit output";
        Mix_CloseAudio();
        return nullptr;
    }
    // The device is fully built before it is hooked, as the card's thread may call the hook at
    // once.
    std::unique_ptr<MixerAudioDevice> device(new MixerAudioDevice(rate, channels, true));
    // The whole output comes from our mixer: SDL2_mixer clears each buffer, then hands it over.
    Mix_HookMusic(&MixerAudioDevice::card_hook, device.get());
    return device;
}

// Out-of-range arguments are pulled into range rather than refused: the rate to at least 8000, the
// channels to 1 to 8.
std::unique_ptr<MixerAudioDevice> MixerAudioDevice::keeping_step(int rate, int channels) {
    return std::unique_ptr<MixerAudioDevice>(
        new MixerAudioDevice(std::max(rate, 8000), std::clamp(channels, 1, 8), false));
}

MixerAudioDevice::MixerAudioDevice(int rate, int channels, bool card)
    : rate_(rate), channels_(channels), card_(card) {}

MixerAudioDevice::~MixerAudioDevice() {
    if (card_) {
        // Unhooking waits for the card's thread, so nothing mixes from a device that is gone.
        Mix_HookMusic(nullptr, nullptr);
        Mix_CloseAudio();
    }
}

void MixerAudioDevice::card_hook(void* self, std::uint8_t* stream, int len) {
    auto& device = *static_cast<MixerAudioDevice*>(self);
    // len is in bytes: 4096 bytes of 16-bit stereo are 4096 / 2 / 2 = 1024 frames.
    const int frames = len / static_cast<int>(sizeof(std::int16_t)) / device.channels_;
    device.mix(reinterpret_cast<std::int16_t*>(stream), frames);
}

void MixerAudioDevice::mix(std::int16_t* out, int frames) {
    if (frames <= 0) return;
    {
        std::lock_guard lock(mutex_);
        sum_.assign(static_cast<std::size_t>(frames), 0.0f);
        for (auto& [id, v] : voices_) {
            if (!v.clip || v.done) continue;
            const std::vector<float>& samples = v.clip->samples;
            const auto n = static_cast<double>(samples.size());
            const float gain = v.volume * master_;
            for (int f = 0; f < frames && !v.done; ++f) {
                // A one-shot ends here, while a loop wraps and keeps its overshoot, so the pitch
                // stays even across the seam: 101.5 in a clip of 100 samples becomes 1.5. The n <
                // 1 test keeps an empty clip out of fmod and the reads below.
                if (v.position >= n) {
                    if (!v.loop || n < 1) {
                        v.done = true;
                        break;
                    }
                    v.position = std::fmod(v.position, n);
                }
                // Reads between two samples by linear interpolation. At pitch 1.5 the positions
                // run 0, 1.5, 3, and the second takes half of samples[1] and half of samples[2].
                // Past the last sample a loop blends into its first, and a one-shot holds its
                // last.
                auto i = static_cast<std::size_t>(v.position);
                double frac = v.position - static_cast<double>(i);
                std::size_t j = i + 1 < samples.size() ? i + 1 : (v.loop ? 0 : i);
                sum_[static_cast<std::size_t>(f)] +=
                    gain * static_cast<float>(samples[i] * (1 - frac) + samples[j] * frac);
                v.position += v.pitch;
            }
        }
        for (int f = 0; f < frames; ++f) {
            // Clipping comes after the sum, so voices at 0.7 and 0.6 give 1.3, held to 1 and
            // written as 32767. The mono result is copied to every channel.
            auto q = static_cast<std::int16_t>(
                std::lround(std::clamp(sum_[static_cast<std::size_t>(f)], -1.0f, 1.0f) * 32767.0f));
            for (int c = 0; c < channels_; ++c)
                out[f * channels_ + c] = q;
        }
        frames_mixed_ += static_cast<std::uint64_t>(frames);
    }
    // Waiters are woken after the lock is released, so they can take it straight away.
    mixed_.notify_all();
}

std::uint64_t MixerAudioDevice::frames_mixed() const {
    std::lock_guard lock(mutex_);
    return frames_mixed_;
}

// Blocks until another thread has mixed enough; in a mixer keeping step that happens only through
// update() or a direct mix().
void MixerAudioDevice::wait_mixed(std::uint64_t frames) const {
    std::unique_lock lock(mutex_);
    mixed_.wait(lock, [&] { return frames_mixed_ >= frames; });
}

// The mutex is recursive so that the holder can still call play(), stop() and the setters, which
// lock it again on the same thread.
std::unique_lock<std::recursive_mutex> MixerAudioDevice::hold_mixing() const {
    return std::unique_lock(mutex_);
}

void MixerAudioDevice::report(const std::string& message) {
    if (!reported_.insert(message).second) return;
    if (log_) log_->write(message);
}

// A failed lookup is cached as null too, so an unknown name is synthesised only once. Each Clip
// has its own allocation and is never erased, so its address stays valid as the map grows.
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

VoiceId MixerAudioDevice::play(const std::string& name, float volume, float pitch, bool loop) {
    if (name.empty()) return 0;
    Voice v;
    // Fetched before the lock is taken, so synthesising a new clip doesn't hold up the card's
    // thread.
    v.clip = clip(name);
    v.volume = clamp_volume(volume);
    v.pitch = usable_pitch(pitch);
    v.loop = loop;
    std::lock_guard lock(mutex_);
    if (v.clip) {
        // Only voices with a clip count towards the limit. One over it still gets an id but loses
        // its clip: a one-shot goes at the next update(), a loop stays tracked until stop().
        auto sounding = static_cast<std::size_t>(std::count_if(
            voices_.begin(), voices_.end(), [](const auto& e) { return e.second.clip; }));
        if (sounding >= kMaxSounding) {
            report("sound: every channel is busy");
            v.clip = nullptr;
        }
    }
    // Ids wrap from INT_MAX to 1 and skip those still in the table, so a long-lived loop keeps its
    // id to itself. 0 is never handed out, as it stands for no voice.
    while (next_ == 0 || voices_.count(next_))
        next_ = next_ == INT_MAX ? 1 : next_ + 1;
    VoiceId id = next_;
    next_ = next_ == INT_MAX ? 1 : next_ + 1;
    voices_.emplace(id, v);
    return id;
}

void MixerAudioDevice::stop(VoiceId voice) {
    std::lock_guard lock(mutex_);
    voices_.erase(voice);
}

// An id that has already been retired is ignored, so callers needn't check first.
void MixerAudioDevice::set_volume(VoiceId voice, float volume) {
    std::lock_guard lock(mutex_);
    auto it = voices_.find(voice);
    if (it != voices_.end()) it->second.volume = clamp_volume(volume);
}

void MixerAudioDevice::set_pitch(VoiceId voice, float pitch) {
    std::lock_guard lock(mutex_);
    auto it = voices_.find(voice);
    if (it != voices_.end()) it->second.pitch = usable_pitch(pitch);
}

// A finished voice reads as not playing even before update() removes it.
bool MixerAudioDevice::playing(VoiceId voice) const {
    std::lock_guard lock(mutex_);
    auto it = voices_.find(voice);
    return it != voices_.end() && !it->second.done;
}

void MixerAudioDevice::set_master_volume(float volume) {
    std::lock_guard lock(mutex_);
    master_ = clamp_volume(volume);
}

// The fraction of a frame is carried over so that rounding never drifts: at 22050 a second, steps
// of 0.01 s owe 220.5 frames and give 220, then 221.
void MixerAudioDevice::update(double unscaled_dt) {
    if (!card_ && std::isfinite(unscaled_dt) && unscaled_dt > 0) {
        // A stall is mixed as a card would have played on through it, up to a second a frame.
        due_ += std::min(unscaled_dt, 1.0) * rate_;
        auto frames = static_cast<int>(due_);
        due_ -= frames;
        if (frames > 0) {
            std::size_t at = kept_.size();
            // Grown before the pointer is taken, since resizing can move the samples.
            kept_.resize(at + static_cast<std::size_t>(frames) * channels_);
            mix(kept_.data() + at, frames);
        }
    }
    std::lock_guard lock(mutex_);
    // A clip we do not have plays nothing: a one-shot of it is over at once.
    std::erase_if(
        voices_, [](const auto& e) { return e.second.done || (!e.second.clip && !e.second.loop); });
}

} // namespace kerbside::render
