/*
 * Checks two audio devices that make no sound: one writes each accepted request to a list of text
 * events, the other only tracks which voices are playing. play() returns a voice id that later
 * calls use, and 0 stands for no voice. Time passes only through update(), which ends one-shot
 * voices, while loops go on until stopped. Volumes are brought into the range 0 to 1 before they
 * are stored or recorded.
 */
#include "platform/services/audio_device.hpp"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kerbside {
namespace {

using ::testing::ElementsAre;

TEST(RecordingAudioDevice, RecordsWhatTheGameAsksInOrder) {
    RecordingAudioDevice device;
    const VoiceId engine = device.play("engine", 0.5f, 1.25f, true);
    // The volume of 2 is recorded as 1, just as the master volumes 1.5 and -1 below are recorded
    // as 1 and 0.
    const VoiceId horn = device.play("horn", 2.0f, 1.0f, false);
    device.set_volume(engine, 0.75f);
    device.set_pitch(engine, 1.5f);
    device.set_master_volume(1.5f);
    device.set_master_volume(-1.0f);
    device.stop(engine);
    // The voice has ended, so neither this second stop nor the volume change after it adds an
    // event; the expected list closes with a single stop.
    device.stop(engine);
    device.set_volume(engine, 0.1f);

    EXPECT_NE(engine, 0);
    EXPECT_NE(horn, 0);
    EXPECT_NE(engine, horn);
    EXPECT_THAT(device.events(),
                ElementsAre("play engine vol=0.5 pitch=1.25 loop", "play horn vol=1 pitch=1",
                            "volume engine 0.75", "master 1", "master 0", "stop engine"));
    EXPECT_EQ(device.master_volume(), 0.0f);
    EXPECT_EQ(device.play("", 1.0f, 1.0f, false), 0) << "no clip, no voice";
}

TEST(RecordingAudioDevice, KeepsEachVoicesSettings) {
    RecordingAudioDevice device;
    const VoiceId voice = device.play("engine", 0.5f, 1.0f, true);
    device.set_pitch(voice, 1.75f);
    // A volume that is not a number becomes silence, whereas an unusable pitch becomes 1.
    device.set_volume(voice, std::nanf(""));
    EXPECT_EQ(device.clip_of(voice), "engine");
    EXPECT_EQ(device.pitch_of(voice), 1.75f);
    EXPECT_EQ(device.volume_of(voice), 0.0f);
    device.set_pitch(voice, -2.0f);
    EXPECT_EQ(device.pitch_of(voice), 1.0f) << "a pitch that cannot play falls back to normal";
}

TEST(RecordingAudioDevice, OneShotVoicesEndAfterTheirClipAndLoopsPlayOn) {
    RecordingAudioDevice device;
    device.set_clip_length("coin", 0.5);
    // The voice lasts the clip's full 0.5 seconds even at pitch 2: it still plays after 0.3, which
    // is past half the length, and has ended at 0.3 + 0.2.
    const VoiceId coin = device.play("coin", 1.0f, 2.0f, false);
    const VoiceId unknown = device.play("click", 1.0f, 1.0f, false);
    const VoiceId music = device.play("music", 1.0f, 1.0f, true);
    EXPECT_TRUE(device.playing(coin));
    EXPECT_TRUE(device.playing(unknown));

    device.update(0.3);
    EXPECT_TRUE(device.playing(coin));
    EXPECT_FALSE(device.playing(unknown)) << "unknown length: ends at the next update";
    device.update(0.2);
    EXPECT_FALSE(device.playing(coin));
    device.update(1000.0);
    EXPECT_TRUE(device.playing(music));
    EXPECT_EQ(device.voices_playing(), 1u);

    device.stop(coin);
    EXPECT_THAT(device.events(), ElementsAre("play coin vol=1 pitch=2", "play click vol=1 pitch=1",
                                             "play music vol=1 pitch=1 loop"))
        << "stopping a voice that has ended records nothing";
    EXPECT_FALSE(device.playing(0));
}

TEST(NullAudioDevice, TracksVoicesSilently) {
    NullAudioDevice device;
    const VoiceId loop = device.play("engine", 1.0f, 1.0f, true);
    const VoiceId shot = device.play("horn", 1.0f, 1.0f, false);
    EXPECT_NE(loop, shot);
    EXPECT_TRUE(device.playing(loop));
    EXPECT_TRUE(device.playing(shot));
    // One frame is enough to end a voice that does not loop, as no clip length was given to this
    // device.
    device.update(1.0 / 60);
    EXPECT_TRUE(device.playing(loop));
    EXPECT_FALSE(device.playing(shot));
    device.stop(loop);
    EXPECT_FALSE(device.playing(loop));
    device.set_master_volume(3.0f);
    EXPECT_EQ(device.master_volume(), 1.0f);
}

} // namespace
} // namespace kerbside
