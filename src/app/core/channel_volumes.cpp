/*
 * A voice started through play is kept in voices_ with its unscaled volume while the device gets
 * that volume times its channel's gain, so set_channels can rescale from the original and update
 * can drop ended voices.
 */
#include "app/core/channel_volumes.hpp"

namespace kerbside {

VoiceId ChannelVolumes::play(const std::string& clip, float volume, float pitch, bool loop) {
    const bool music = is_music(clip);
    const float v = clamp_volume(volume);
    VoiceId id = device_.play(clip, v * gain(music), pitch, loop);
    // An id of 0 is not kept. A voice asked for at 0.8 on a channel at 0.5 plays at 0.4, yet 0.8
    // is stored.
    if (id != 0) voices_[id] = {music, v};
    return id;
}

void ChannelVolumes::stop(VoiceId voice) {
    device_.stop(voice);
    voices_.erase(voice);
}

void ChannelVolumes::set_volume(VoiceId voice, float volume) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) {
        device_.set_volume(voice, volume);
        return;
    }
    it->second.volume = clamp_volume(volume);
    device_.set_volume(voice, it->second.volume * gain(it->second.music));
}

void ChannelVolumes::update(double unscaled_dt) {
    device_.update(unscaled_dt);
    // Voices the device has ended are forgotten.
    for (auto it = voices_.begin(); it != voices_.end();)
        it = device_.playing(it->first) ? std::next(it) : voices_.erase(it);
}

void ChannelVolumes::set_channels(float music, float effects) {
    music = clamp_volume(music);
    effects = clamp_volume(effects);
    // GameHost calls this every frame, so unmoved sliders stop here.
    if (music == music_ && effects == effects_) return;
    music_ = music;
    effects_ = effects;
    for (auto& [id, v] : voices_)
        device_.set_volume(id, v.volume * gain(v.music));
}

} // namespace kerbside
