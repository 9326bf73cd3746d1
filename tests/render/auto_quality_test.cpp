// The automatic look: high drops to low when most frames are slow, low tries high again after a
// long run of fast frames, and repeated failed tries end the trying, so it never flips back and
// forth. Each case plays phases of frames on a machine whose frame time depends on the look.
#include "render/auto_quality.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kerbside::render {
namespace {

struct Phase {
    int frames;
    double high_ms, low_ms; // a frame's time at each look
};

struct Played {
    std::string changes; // D dropped, P probing, H held
    bool high;
    bool settled;
};

Played play(const std::vector<Phase>& phases) {
    AutoQuality q;
    Played out{};
    for (const Phase& p : phases)
        for (int i = 0; i < p.frames; ++i)
            switch (q.take(q.high() ? p.high_ms : p.low_ms)) {
            case AutoQuality::Change::Dropped:
                out.changes += 'D';
                break;
            case AutoQuality::Change::Probing:
                out.changes += 'P';
                break;
            case AutoQuality::Change::Held:
                out.changes += 'H';
                break;
            case AutoQuality::Change::None:
                break;
            }
    out.high = q.high();
    out.settled = q.settled();
    return out;
}

// `times` copies of the phases.
std::vector<Phase> repeat(int times, const std::vector<Phase>& phases) {
    std::vector<Phase> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), phases.begin(), phases.end());
    return out;
}

struct Case {
    const char* what;
    std::vector<Phase> phases;
    const char* changes;
    bool high, settled;
};

TEST(AutoQualityTest, DropsOnSlowFramesRisesAfterFastOnesAndStopsTryingAfterRepeatedFailures) {
    const Case cases[] = {
        {"three seconds of slow frames drop to low", {{200, 30, 30}}, "D", false, false},
        {"just over half slow holds high", {{100, 30, 30}, {80, 10, 10}}, "", true, false},
        {"stalls and empty times are not counted",
         {{180, 300, 300}, {180, 0, 0}, {180, -1, -1}, {179, 30, 30}},
         "",
         true,
         false},
        {"a long run of fast low frames earns a probe that holds",
         {{180, 30, 30}, {600, 8, 8}, {90, 15, 15}},
         "DPH",
         true,
         false},
        {"one fast frame short of the run: no probe",
         {{180, 30, 30}, {599, 8, 8}},
         "D",
         false,
         false},
        {"a failed probe doubles the wait for the next",
         {{180, 30, 30}, {600, 8, 8}, {90, 30, 30}, {1199, 8, 8}},
         "DPD",
         false,
         false},
        {"after the doubled wait it probes again",
         {{180, 30, 30}, {600, 8, 8}, {90, 30, 30}, {1200, 8, 8}},
         "DPDP",
         true,
         false},
        {"low frames at 60 a second cannot afford high",
         {{180, 30, 30}, {5000, 16, 16}},
         "D",
         false,
         false},
        {"a probe with some slow frames fails though high would not drop on them",
         {{180, 30, 30}, {600, 8, 8}, {50, 20, 20}, {40, 30, 30}},
         "DPD",
         false,
         false},
        {"a machine between the limits tries three times, then stays low",
         {{100000, 28, 11}},
         "DPDPDPD",
         false,
         true},
        {"a machine fast enough for high never leaves it", {{100000, 20, 10}}, "", true, false},
        {"a heavy level drops, a light one brings high back",
         {{3000, 40, 20}, {5000, 15, 7}},
         "DPH",
         true,
         false},
        {"a high that holds after a probe and later slows drops again",
         {{180, 30, 30}, {600, 8, 8}, {90, 15, 15}, {180, 30, 30}},
         "DPHD",
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Played p = play(c.phases);
        EXPECT_EQ(p.changes, c.changes);
        EXPECT_EQ(p.high, c.high);
        EXPECT_EQ(p.settled, c.settled);
    }
}

TEST(AutoQualityTest, OccasionalSlowerFramesAtLowDelayAProbeAndFrequentOnesPreventIt) {
    const std::vector<Phase> drop{{180, 30, 30}};
    auto with = [&](const std::vector<Phase>& rest) {
        std::vector<Phase> all = drop;
        all.insert(all.end(), rest.begin(), rest.end());
        return play(all).changes;
    };
    // One frame in a hundred over the fast limit: the run still grows.
    EXPECT_EQ(with(repeat(8, {{99, 8, 8}, {1, 14, 14}})), "DP");
    // One in ten: it never gets there.
    EXPECT_EQ(with(repeat(2000, {{9, 8, 8}, {1, 14, 14}})), "D");
}

TEST(AutoQualityTest, FramesThatWaitForTheDisplayCountAsFastAtItsRefreshRate) {
    struct Display {
        int refresh_hz;
        double fast_ms;
    };
    const Display displays[] = {
        {0, 12.5},         // frames do not wait: the limit stands
        {60, 1100.0 / 60}, // a frame at the refresh rate, with a tenth to spare
        {144, 12.5},       // faster than the limit: the limit stands
        {30, 20.0},        // never as slow as most of the way to a slow frame
        {-1, 12.5},        // a display that does not say
    };
    for (const Display& d : displays) {
        SCOPED_TRACE(d.refresh_hz);
        EXPECT_DOUBLE_EQ(auto_quality_limits(d.refresh_hz).fast_ms, d.fast_ms);
    }
    // At 60 a second, frames of 16.7 ms at low earn a probe.
    AutoQuality q(auto_quality_limits(60));
    for (int i = 0; i < 180; ++i)
        q.take(30);
    ASSERT_FALSE(q.high());
    for (int i = 0; i < 600; ++i)
        q.take(16.7);
    EXPECT_TRUE(q.probing());
}

} // namespace
} // namespace kerbside::render
