/*
 * Runs a two-state judge over frame times: at high it counts slow frames in groups, at low it
 * builds up a run of fast ones. Each change of state clears the counters the next state starts
 * from.
 */
#include "render/auto_quality.hpp"

#include <algorithm>

namespace kerbside::render {

AutoQualityLimits auto_quality_limits(int refresh_hz) {
    AutoQualityLimits l;
    // At 60 Hz this gives 18.3 ms, a tenth over the refresh interval; at 144 Hz 7.6 is raised to
    // 12.5, and at 30 Hz 36.7 is cut to 20.
    if (refresh_hz > 0) l.fast_ms = std::clamp(1100.0 / refresh_hz, l.fast_ms, l.slow_ms * 0.8);
    return l;
}

AutoQuality::Change AutoQuality::take(double frame_ms) {
    if (!(frame_ms > 0) || frame_ms > 250) return Change::None;
    if (high_) {
        ++timed_;
        if (frame_ms > limits_.slow_ms) ++slow_;
        if (timed_ < (probing_ ? limits_.probe_frames : limits_.judged_frames)) return Change::None;
        // A probe must show few slow frames to hold; a settled high must show most of them slow
        // to drop.
        const bool drop = probing_ ? slow_ * 3 > timed_ : slow_ * 3 > timed_ * 2;
        const bool was_probe = probing_;
        timed_ = slow_ = 0;
        probing_ = false;
        if (!drop) return was_probe ? Change::Held : Change::None;
        high_ = false;
        ++drops_;
        calm_ = 0;
        return Change::Dropped;
    }
    if (settled()) return Change::None;
    if (frame_ms <= limits_.fast_ms)
        ++calm_;
    else
        calm_ = std::max(0L, calm_ - limits_.calm_penalty);
    // With 600 calm frames, the first drop waits 600, the second 1200, the third 2400.
    const int doublings = std::clamp(drops_ - 1, 0, 20);
    if (calm_ < static_cast<long>(limits_.calm_frames) << doublings) return Change::None;
    high_ = probing_ = true;
    timed_ = slow_ = 0;
    calm_ = 0;
    return Change::Probing;
}

} // namespace kerbside::render
