/*
 * Sorts keys by time once, on construction, and evaluate() relies on that order to find the two
 * keys around a time and blend them.
 */
#include "platform/runtime/curve.hpp"

#include <algorithm>

namespace kerbside {

Curve::Curve(std::vector<Key> keys, Mode mode) : keys_(std::move(keys)), mode_(mode) {
    // Stable, so keys with equal times keep their given order; between the ends, the last of them
    // gives the value at that instant.
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const Key& a, const Key& b) { return a.time < b.time; });
}

float Curve::evaluate(float t) const {
    if (keys_.empty()) return 0;
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    auto hi = std::upper_bound(keys_.begin(), keys_.end(), t,
                               [](float v, const Key& k) { return v < k.time; });
    auto lo = hi - 1;
    float span = hi->time - lo->time;
    if (span <= 0) return hi->value;
    float u = (t - lo->time) / span;
    switch (mode_) {
    case Mode::Step:
        return lo->value;
    case Mode::Linear:
        return lo->value + (hi->value - lo->value) * u;
    case Mode::Smooth:
        break;
    }
    // Catmull-Rom style tangents from the neighbouring keys, flat at the ends.
    auto slope = [&](std::vector<Key>::const_iterator k) -> float {
        if (k == keys_.begin() || k + 1 == keys_.end()) return 0;
        float dt = (k + 1)->time - (k - 1)->time;
        return dt > 0 ? ((k + 1)->value - (k - 1)->value) / dt : 0;
    };
    // Slopes are per unit of time, so they are scaled by the span to fit u. With keys (0,0),
    // (1,1), (3,6) and t = 2, the slope at 1 is 6/3 = 2, m0 is 4, m1 is 0, and the result is 0.5 +
    // 0.5 + 3 = 4.
    float m0 = slope(lo) * span, m1 = slope(hi) * span;
    float u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * lo->value + (u3 - 2 * u2 + u) * m0 +
           (-2 * u3 + 3 * u2) * hi->value + (u3 - u2) * m1;
}

} // namespace kerbside
