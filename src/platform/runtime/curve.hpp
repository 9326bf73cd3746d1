// Keyframed curves: value over time, with smooth (auto-tangent) or linear interpolation.
#pragma once

#include <vector>

namespace kerbside {

class Curve {
public:
    struct Key {
        float time = 0, value = 0;
    };
    enum class Mode { Smooth, Linear, Step };

    Curve() = default;
    explicit Curve(std::vector<Key> keys, Mode mode = Mode::Smooth);

    // Before the first key: its value; after the last: the last key's value.
    float evaluate(float time) const;
    const std::vector<Key>& keys() const { return keys_; }
    float duration() const { return keys_.empty() ? 0 : keys_.back().time; }
    bool empty() const { return keys_.empty(); }

private:
    std::vector<Key> keys_;
    Mode mode_ = Mode::Smooth;
};

} // namespace kerbside
