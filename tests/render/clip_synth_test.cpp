/*
 * Asks synthesize_clip for clips by name at a given sample rate and checks the raw samples that
 * come back. Each listed name has to give finite, audible samples within full scale, and a clip
 * marked as a loop has to join end to start without a click. Length follows the rate, and a
 * request that cannot be met gives an empty clip.
 */
#include "render/clip_synth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace kerbside::render {
namespace {

TEST(ClipSynth, EveryGameClipIsAudibleAndNeverClips) {
    const std::set<std::string> loops = {"engine", "indicator", "music_menu", "music_level"};
    for (const char* name : {"engine", "coin", "fine", "checkpoint", "click", "beep", "win", "fail",
                             "horn", "indicator", "music_menu", "music_level"}) {
        SynthClip c = synthesize_clip(name, 48000);
        ASSERT_FALSE(c.samples.empty()) << name;
        float peak = 0;
        bool finite = true;
        for (float s : c.samples) {
            peak = std::max(peak, std::abs(s));
            // Tracked apart from the peak, because std::max keeps the old peak when compared with
            // NaN and would hide it.
            finite = finite && std::isfinite(s);
        }
        EXPECT_TRUE(finite) << name;
        EXPECT_GT(peak, 0.2f) << name;
        EXPECT_LE(peak, 1.0f) << name;
        EXPECT_EQ(c.loopable, loops.count(name) == 1) << name;
        if (c.loopable) {
            // The seam is no louder a step than the clip's own steepest ones.
            float steepest = 0;
            for (std::size_t i = 1; i < c.samples.size(); ++i)
                steepest = std::max(steepest, std::abs(c.samples[i] - c.samples[i - 1]));
            EXPECT_LE(std::abs(c.samples.front() - c.samples.back()), steepest * 1.01f) << name;
        }
    }
}

TEST(ClipSynth, LengthFollowsTheRateAndUnknownNamesGiveNothing) {
    // Half a second at either rate: 48000 / 2 and 22050 / 2 samples.
    EXPECT_EQ(synthesize_clip("engine", 48000).samples.size(), 24000u);
    EXPECT_EQ(synthesize_clip("engine", 22050).samples.size(), 11025u);
    EXPECT_TRUE(synthesize_clip("applause", 48000).samples.empty());
    // A known name at a rate of 0 is empty too.
    EXPECT_TRUE(synthesize_clip("coin", 0).samples.empty());
}

} // namespace
} // namespace kerbside::render
