// The game's mixer kept in step with a clock of its own: what it makes of voices, pitches and
// volumes, sample by sample, with no sound card.
#include "render/mixer_audio.hpp"

#include "platform/services/diagnostic_log.hpp"
#include "render/clip_synth.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kerbside::render {
namespace {

using ::testing::ElementsAre;

// The mixers and the direct synthesize_clip call share this rate, so at pitch 1 a clip lasts as
// many frames as it has samples.
constexpr int kRate = 48000;

// Kept samples are interleaved by channel, so this steps a whole frame at a time. `from` counts
// frames, not samples.
std::vector<int> left(const MixerAudioDevice& m, std::size_t from = 0) {
    std::vector<int> out;
    for (std::size_t i = from * m.channels(); i < m.kept().size(); i += m.channels())
        out.push_back(m.kept()[i]);
    return out;
}

int peak(const std::vector<int>& s) {
    int p = 0;
    for (int v : s)
        p = std::max(p, std::abs(v));
    return p;
}

// From the first to the last frame above a whisper.
std::size_t sounding_frames(const std::vector<int>& s) {
    auto loud = [](int v) { return std::abs(v) > 30; };
    auto first = std::find_if(s.begin(), s.end(), loud);
    auto last = std::find_if(s.rbegin(), s.rend(), loud);
    // The base of the reverse iterator lies one past the last loud sample, so the difference
    // counts both ends. With nothing loud the answer is 0.
    return first == s.end() ? 0 : static_cast<std::size_t>(last.base() - first);
}

TEST(StepMixer, MixesAsManyFramesAsTheClockMovesOnIntoEveryChannel) {
    auto m = MixerAudioDevice::keeping_step(kRate, 2);
    m->play("engine", 1, 1, true);
    // Each step is 48000 / 60 = 800 frames, so sixty make a second; the check allows one frame for
    // rounding.
    for (int i = 0; i < 60; ++i)
        m->update(1.0 / 60);
    EXPECT_NEAR(static_cast<double>(m->kept().size()) / 2, kRate, 1) << "a second of steps";
    for (std::size_t i = 0; i + 1 < m->kept().size(); i += 2)
        ASSERT_EQ(m->kept()[i], m->kept()[i + 1]) << "frame " << i / 2;
    // A step of zero, negative or NaN seconds must add no frames.
    m->update(0);
    m->update(-1);
    m->update(std::nan(""));
    EXPECT_NEAR(static_cast<double>(m->kept().size()) / 2, kRate, 1) << "no time, no sound";
}

TEST(StepMixer, AOneShotLastsItsClipOverItsPitchAndThenEnds) {
    const std::size_t clip = synthesize_clip("coin", kRate).samples.size();
    for (float pitch : {0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE(pitch);
        auto m = MixerAudioDevice::keeping_step(kRate, 1);
        VoiceId v = m->play("coin", 1, pitch, false);
        // The clip sounds for clip / pitch frames, and this is half of that in seconds. At pitch
        // 0.5 it comes to exactly `clip` frames, with as many still to go, so the further second
        // below is enough only while the clip is no longer than a second.
        m->update(static_cast<double>(clip) / pitch / kRate * 0.5);
        EXPECT_TRUE(m->playing(v)) << "half way";
        m->update(1.0);
        EXPECT_FALSE(m->playing(v));
        // The tolerance covers the quiet start and tail that sounding_frames leaves out.
        EXPECT_NEAR(static_cast<double>(sounding_frames(left(*m))), clip / pitch,
                    0.06 * clip / pitch);
    }
}

TEST(StepMixer, LoudnessIsTheVoicesVolumeTimesTheMasterVolume) {
    auto full = MixerAudioDevice::keeping_step(kRate, 1);
    full->play("engine", 1, 1, true);
    full->update(0.5);
    const int loudest = peak(left(*full));
    // A loud reference keeps the tolerance of 2 below small beside even a quarter of it.
    ASSERT_GT(loudest, 15000);
    struct Case {
        float volume, master, heard;
    };
    // A volume of 2 is heard as 1, and NaN as silence.
    for (const Case& c : {Case{0.5f, 1, 0.5f}, Case{1, 0.25f, 0.25f}, Case{0.5f, 0.5f, 0.25f},
                          Case{0, 1, 0}, Case{1, 0, 0}, Case{2, 1, 1}, Case{NAN, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.volume << " x " << c.master);
        auto m = MixerAudioDevice::keeping_step(kRate, 1);
        m->set_master_volume(c.master);
        m->play("engine", c.volume, 1, true);
        m->update(0.5);
        EXPECT_NEAR(peak(left(*m)), c.heard * loudest, 2);
    }
}

TEST(StepMixer, VoicesAddUpAndTheSumIsClippedNotWrapped) {
    auto m = MixerAudioDevice::keeping_step(kRate, 1);
    // All eight start before the first update, so they stay in step and their sum is eight times
    // one voice.
    for (int i = 0; i < 8; ++i)
        m->play("engine", 1, 1, true);
    m->update(0.5);
    std::vector<int> heard = left(*m);
    EXPECT_EQ(*std::max_element(heard.begin(), heard.end()), 32767);
    // The lower limit mirrors the upper one, so it is -32767 and not -32768.
    EXPECT_EQ(*std::min_element(heard.begin(), heard.end()), -32767);

    auto one = MixerAudioDevice::keeping_step(kRate, 1);
    one->play("engine", 1, 1, true);
    one->update(0.5);
    std::vector<int> single = left(*one);
    // Where eight in step stay in range, they are eight times one; beyond it, pinned at the top.
    for (std::size_t i = 0; i < heard.size(); ++i) {
        // A single sample of 3000 must give 24000, and one of 5000 would give 40000 and so must
        // read 32767. One of 4050 gives 32400, too near the limit to say which side it falls, so
        // whatever was heard is accepted.
        int want = std::abs(single[i]) * 8 < 32000 ? single[i] * 8
                   : single[i] * 8 > 32800         ? 32767
                   : single[i] * 8 < -32800        ? -32767
                                                   : heard[i]; // at the edge either way
        // Rounding one voice to a whole number can be magnified eight times here.
        ASSERT_NEAR(heard[i], want, 8) << i;
    }
}

TEST(StepMixer, AStoppedVoiceIsSilentFromTheNextFrameAndPitchChangesTakeHoldAtOnce) {
    auto m = MixerAudioDevice::keeping_step(kRate, 1);
    VoiceId v = m->play("engine", 1, 1, true);
    m->update(0.25);
    // A sample count serves as a frame number for left() only because this mixer has one channel.
    std::size_t at = m->kept().size();
    m->stop(v);
    m->update(0.25);
    EXPECT_EQ(peak(left(*m, at)), 0);
    EXPECT_FALSE(m->playing(v));

    // Half the pitch: the same samples, each read twice as slowly.
    auto slow = MixerAudioDevice::keeping_step(kRate, 1);
    auto fast = MixerAudioDevice::keeping_step(kRate, 1);
    VoiceId s = slow->play("engine", 1, 1, true);
    fast->play("engine", 1, 1, true);
    slow->set_pitch(s, 0.5f);
    // Half a second at half pitch reads the same quarter second of clip as the other mixer does at
    // full pitch. Frame 2 * i of the slow one therefore lands exactly on sample i, which is why
    // the match can be exact.
    slow->update(0.5);
    fast->update(0.25);
    std::vector<int> a = left(*slow), b = left(*fast);
    for (std::size_t i = 0; i < b.size(); ++i)
        ASSERT_EQ(a[2 * i], b[i]) << i;
}

TEST(StepMixer, AnUnknownClipOrOneVoiceTooManyIsSilentAndToldOnce) {
    // Declared before the mixer, which is given its address, so that it is destroyed after it.
    DiagnosticLog log;
    auto m = MixerAudioDevice::keeping_step(kRate, 1);
    m->set_log(&log);
    VoiceId unknown = m->play("no-such-clip", 1, 1, false);
    // Even a clip that does not exist gets a nonzero id.
    EXPECT_NE(unknown, 0);
    m->play("no-such-clip", 1, 1, true);
    m->update(0.1);
    EXPECT_FALSE(m->playing(unknown)) << "a one-shot of nothing is over at once";
    EXPECT_EQ(peak(left(*m)), 0);

    std::vector<VoiceId> voices;
    // Kept this quiet so that a horn at full volume would stand out at once in the peak.
    for (int i = 0; i < 32; ++i)
        voices.push_back(m->play("engine", 0.001f, 1, true));
    std::size_t at = m->kept().size();
    m->update(0.1);
    const int thirty_two = peak(left(*m, at));
    VoiceId extra = m->play("horn", 1, 1, true);
    m->play("horn", 1, 1, true);
    at = m->kept().size();
    m->update(0.1);
    // The loops have moved on since the last peak, so one unit of rounding is allowed for each.
    EXPECT_NEAR(peak(left(*m, at)), thirty_two, 32) << "the extra horn is not heard";
    EXPECT_TRUE(m->playing(extra)) << "but its voice is kept, as a loop";
    // Two plays of the unknown name and two horns too many leave one line each, in the order they
    // first happened.
    EXPECT_THAT(log.lines(), ElementsAre("sound: no clip named \"no-such-clip\"",
                                         "sound: every channel is busy"));
    // Once a voice is gone, a new one sounds again.
    m->stop(voices.front());
    m->play("horn", 1, 1, true);
    at = m->kept().size();
    m->update(0.1);
    // Loops at 0.001 of full scale add up to about 1050 at most, so a peak over 5000 can only come
    // from a horn.
    EXPECT_GT(peak(left(*m, at)), 5000);
}

} // namespace
} // namespace kerbside::render
