// The game's one random generator. Seeded once (--seed N) so that a run replays exactly; the
// range reduction is our own so that the sequence does not depend on the standard library.
#pragma once

#include <cstdint>
#include <random>

namespace kerbside {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) : gen_(seed) {}
    void seed(std::uint64_t s) { gen_.seed(s); }

    // An integer in [min, max); min when the range is empty.
    int range(int min, int max) {
        if (max <= min) return min;
        std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
        // Rejection sampling keeps every value equally likely.
        std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % span);
        std::uint64_t v;
        do {
            v = gen_();
        } while (v >= limit);
        return static_cast<int>(min + static_cast<std::int64_t>(v % span));
    }
    // A float in [min, max].
    float range(float min, float max) {
        return min + (max - min) * static_cast<float>(gen_() / 4294967295.0);
    }

private:
    std::mt19937 gen_;
};

} // namespace kerbside
