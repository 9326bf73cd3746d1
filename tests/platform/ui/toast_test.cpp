// Notices over the game: one at a time, each for its few seconds, fading at the end.
#include "platform/ui/toast.hpp"

#include <gtest/gtest.h>

namespace kerbside {
namespace {

// A notice shows for 6 s, the last half second of them fading out.
TEST(Toasts, EachShowsForItsTimeInTurnAndFadesAtTheEnd) {
    Toasts t;
    EXPECT_EQ(t.text(), "");
    EXPECT_EQ(t.opacity(), 0);
    t.show("first");
    t.show("");
    t.show("second");
    EXPECT_EQ(t.text(), "first");
    EXPECT_EQ(t.opacity(), 1);

    const double step = 1.0 / 60;
    double shown = 0;
    while (t.text() == "first" && shown < 60) {
        t.update(step);
        shown += step;
        if (t.text() == "first" && 6 - shown > 0.5 + step) {
            ASSERT_EQ(t.opacity(), 1) << shown;
        }
    }
    EXPECT_NEAR(shown, 6, 2 * step);
    EXPECT_EQ(t.text(), "second") << "the empty one is no notice";
    EXPECT_EQ(t.opacity(), 1);

    t.update(5.75);
    EXPECT_NEAR(t.opacity(), 0.5, 1e-6);
    t.update(0);
    t.update(-1);
    EXPECT_NEAR(t.opacity(), 0.5, 1e-6) << "time does not run back";
    t.update(0.5);
    EXPECT_EQ(t.text(), "");
    EXPECT_EQ(t.opacity(), 0);
}

} // namespace
} // namespace kerbside
