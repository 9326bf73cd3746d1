#include "platform/services/audio_device.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace kerbside {

namespace {

// std::to_chars picks the shortest text that reads back as the same float, whatever the locale, so
// 0.25f gives "0.25". It writes no terminating zero, hence the string is built from the end
// pointer.
std::string number_text(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, result.ptr};
}

} // namespace

float clamp_volume(float volume) {
    // NaN has to be caught first, because std::clamp compares with < and would hand a NaN straight
    // back.
    return std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

float usable_pitch(float pitch) {
    return std::isfinite(pitch) && pitch > 0.0f ? pitch : 1.0f;
}

VoiceId VoiceTable::add(Voice voice) {
    // Ids are handed out in rising order and wrap long before overflowing, skipping any that a
    // long-running loop still holds.
    while (voices_.count(next_) != 0)
        next_ = next_ == std::numeric_limits<VoiceId>::max() ? 1 : next_ + 1;
    const VoiceId id = next_;
    // Moving on at once keeps an id that has just ended from being handed out again right away:
    // after voice 3 the next is 4. At the maximum it returns to 1, because 0 means no voice.
    next_ = next_ == std::numeric_limits<VoiceId>::max() ? 1 : next_ + 1;
    voices_.emplace(id, std::move(voice));
    return id;
}

VoiceTable::Voice* VoiceTable::find(VoiceId id) {
    const auto found = voices_.find(id);
    return found == voices_.end() ? nullptr : &found->second;
}

const VoiceTable::Voice* VoiceTable::find(VoiceId id) const {
    const auto found = voices_.find(id);
    return found == voices_.end() ? nullptr : &found->second;
}

void VoiceTable::remove(VoiceId id) {
    voices_.erase(id);
}

void VoiceTable::advance(double seconds) {
    // A negative or non-finite step counts as 0, so it cannot lengthen a voice. Such a call still
    // ends the one-shot voices that have no time left or no known length.
    const double step = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& voice = it->second;
        // With 1.0 s left and steps of 0.6, the voice has 0.4 after the first call and ends in the
        // second at -0.2. An unknown length (-1.0) is not counted down; it already passes the test
        // below.
        if (!voice.loop && voice.remaining >= 0.0) voice.remaining -= step;
        const bool finished = !voice.loop && voice.remaining <= 0.0;
        // erase() returns the iterator after the removed voice; the old one is invalid by then and
        // must not be advanced.
        it = finished ? voices_.erase(it) : std::next(it);
    }
}

VoiceId NullAudioDevice::play(const std::string& clip, float volume, float pitch, bool loop) {
    if (clip.empty()) return 0;
    return voices_.add({clip, clamp_volume(volume), usable_pitch(pitch), loop, -1.0});
}

void NullAudioDevice::stop(VoiceId voice) {
    voices_.remove(voice);
}

void NullAudioDevice::set_volume(VoiceId voice, float volume) {
    if (auto* found = voices_.find(voice)) found->volume = clamp_volume(volume);
}

void NullAudioDevice::set_pitch(VoiceId voice, float pitch) {
    if (auto* found = voices_.find(voice)) found->pitch = usable_pitch(pitch);
}

bool NullAudioDevice::playing(VoiceId voice) const {
    return voices_.find(voice) != nullptr;
}

void NullAudioDevice::set_master_volume(float volume) {
    master_ = clamp_volume(volume);
}

void NullAudioDevice::update(double unscaled_dt) {
    voices_.advance(unscaled_dt);
}

VoiceId RecordingAudioDevice::play(const std::string& clip, float volume, float pitch, bool loop) {
    if (clip.empty()) return 0;
    // The length is copied into the voice, so a later set_clip_length affects only voices started
    // after it.
    const auto length = clip_lengths_.find(clip);
    VoiceTable::Voice voice{clip, clamp_volume(volume), usable_pitch(pitch), loop,
                            length == clip_lengths_.end() ? -1.0 : length->second};
    // The text is built from the cleaned values, so a requested volume of 1.7 is recorded as
    // vol=1. It must come before the voice is moved into the table.
    std::string event =
        "play " + clip + " vol=" + number_text(voice.volume) + " pitch=" + number_text(voice.pitch);
    if (loop) event += " loop";
    events_.push(std::move(event));
    return voices_.add(std::move(voice));
}

void RecordingAudioDevice::stop(VoiceId voice) {
    const auto* found = voices_.find(voice);
    if (found == nullptr) return;
    // The event is written first because remove() destroys the voice that found points to.
    events_.push("stop " + found->clip);
    voices_.remove(voice);
}

void RecordingAudioDevice::set_volume(VoiceId voice, float volume) {
    auto* found = voices_.find(voice);
    if (found == nullptr) return;
    found->volume = clamp_volume(volume);
    events_.push("volume " + found->clip + " " + number_text(found->volume));
}

void RecordingAudioDevice::set_pitch(VoiceId voice, float pitch) {
    if (auto* found = voices_.find(voice)) found->pitch = usable_pitch(pitch);
}

bool RecordingAudioDevice::playing(VoiceId voice) const {
    return voices_.find(voice) != nullptr;
}

void RecordingAudioDevice::set_master_volume(float volume) {
    master_ = clamp_volume(volume);
    events_.push("master " + number_text(master_));
}

void RecordingAudioDevice::update(double unscaled_dt) {
    voices_.advance(unscaled_dt);
}

void RecordingAudioDevice::set_clip_length(const std::string& clip, double seconds) {
    // A clip of no length still plays for one update, as a real device would start it.
    clip_lengths_[clip] = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

std::vector<std::string> RecordingAudioDevice::take_events_since(std::size_t& cursor) const {
    return events_.take_since(cursor);
}

std::string RecordingAudioDevice::clip_of(VoiceId voice) const {
    const auto* found = voices_.find(voice);
    return found == nullptr ? std::string() : found->clip;
}

float RecordingAudioDevice::volume_of(VoiceId voice) const {
    const auto* found = voices_.find(voice);
    return found == nullptr ? 0.0f : found->volume;
}

float RecordingAudioDevice::pitch_of(VoiceId voice) const {
    const auto* found = voices_.find(voice);
    return found == nullptr ? 0.0f : found->pitch;
}

} // namespace kerbside
