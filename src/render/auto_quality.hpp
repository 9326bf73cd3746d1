// The automatic choice between the low and the high look, from the times of drawn frames.
//
// It starts high. At high, frames are judged in groups: once most of a group was slow, it drops
// to low. At low, a long run of frames fast enough to afford high earns a short try of high (a
// probe); the probe holds when few of its frames were slow, else it is back to low. The gap
// between "most slow" (drop) and "few slow" (a probe holds) keeps it from flipping on a frame
// rate in between. Each drop makes the next try wait twice as long, and after `max_drops` drops
// it stays low for good.
#pragma once

namespace kerbside::render {

struct AutoQualityLimits {
    // A frame at high slower than this (under 40 a second) is slow.
    double slow_ms = 25;
    // A frame at low at most this long could afford high: high costs about twice low.
    double fast_ms = 12.5;
    // Frames at high judged together (three seconds at 60 a second), and frames of a probe.
    int judged_frames = 180;
    int probe_frames = 90;
    // Fast frames at low before the first probe (ten seconds at 60 a second); the wait doubles
    // with each further drop. A frame at low that is not fast takes `calm_penalty` off the run.
    int calm_frames = 600;
    int calm_penalty = 20;
    // Drops (the first one and failed or undone probes) after which it stays low.
    int max_drops = 4;
};

// The limits for a window whose frames wait for a display refreshing `refresh_hz` times a
// second (0: frames do not wait). Frames at low cannot read faster than the refresh, so a run
// of them at the refresh rate counts as fast, and the probe tells whether high holds.
AutoQualityLimits auto_quality_limits(int refresh_hz);

class AutoQuality {
public:
    enum class Change { None, Dropped, Probing, Held };

    explicit AutoQuality(const AutoQualityLimits& limits = {}) : limits_(limits) {}

    // Takes the time of one drawn frame; says what changed with it. Times of zero or less and
    // stalls over a quarter of a second (scene loads) are not counted.
    Change take(double frame_ms);

    bool high() const { return high_; }
    bool probing() const { return probing_; }
    // Low for good: no more probes.
    bool settled() const { return !high_ && drops_ >= limits_.max_drops; }
    int drops() const { return drops_; }

private:
    AutoQualityLimits limits_;
    bool high_ = true, probing_ = false;
    int drops_ = 0;
    int timed_ = 0, slow_ = 0; // at high: frames of the current group and the slow ones
    long calm_ = 0;            // at low: the run of fast frames
};

} // namespace kerbside::render
