// Where the window opens: as the player left it, unless the command line says otherwise, never
// under the readable minimum, never off the displays there are now.
#include "render/window_place.hpp"

#include "platform/services/progress_store.hpp"

#include <gtest/gtest.h>

namespace kerbside::render {
namespace {

// With the defaults, `place(w, h)` has no position, which is how the table writes a centred
// window; x and y count only when `positioned` is true.
WindowPlace place(int w, int h, bool positioned = false, int x = 0, int y = 0, bool full = false) {
    WindowPlace p;
    p.width = w;
    p.height = h;
    p.positioned = positioned;
    p.x = x;
    p.y = y;
    p.fullscreen = full;
    return p;
}

TEST(WindowPlace, OpeningPlaceTable) {
    const std::vector<Rect> one{{0, 0, 1920, 1080}};
    // The second display starts where the first ends, at x = 1920, so a window saved at x = 2000
    // opens 80 pixels into it and is off every display when only `one` is passed.
    const std::vector<Rect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const WindowPlace defaults = place(1280, 720);
    // Zero width stands for an empty save, matching what `saved_window_place` returns from a fresh
    // store in the test below.
    const WindowPlace nothing_saved = place(0, 0);
    struct Case {
        const char* what;
        WindowPlace wanted;
        // Decides which size wins: with a saved 1000x700, true keeps the wanted 1024x768, while
        // false gives 1000x700. The saved spot is used either way.
        bool size_given;
        WindowPlace saved;
        std::vector<Rect> displays;
        WindowPlace expected;
    };
    // Size and spot are settled separately. A saved 2560x1440 on a 1920x1080 display shrinks to
    // 1920x1080, and the only spot where that fits is 0, 0, so the row expects a position. With no
    // displays, 1000x700 is kept but the spot 5, 5 is dropped.
    const Case cases[] = {
        {"first start: the default, centred", defaults, false, nothing_saved, one,
         place(1280, 720)},
        {"the size and spot it was left at", defaults, false, place(1000, 700, true, 300, 200), one,
         place(1000, 700, true, 300, 200)},
        {"--windowed wins over the saved size, the spot stays", place(1024, 768), true,
         place(1000, 700, true, 300, 200), one, place(1024, 768, true, 300, 200)},
        {"left full screen: full screen again, over the windowed size", defaults, false,
         place(1000, 700, true, 300, 200, true), one, place(1000, 700, true, 300, 200, true)},
        {"--fullscreen with nothing saved", place(1280, 720, false, 0, 0, true), false,
         nothing_saved, one, place(1280, 720, false, 0, 0, true)},
        {"on the second display, which is still there", defaults, false,
         place(1000, 700, true, 2000, 100), two, place(1000, 700, true, 2000, 100)},
        {"on a display that is gone: centred", defaults, false, place(1000, 700, true, 2000, 100),
         one, place(1000, 700)},
        {"a saved size below the minimum grows to it", defaults, false,
         place(400, 300, true, 10, 10), one,
         place(kMinWindowWidth, kMinWindowHeight, true, 10, 10)},
        {"--windowed below the minimum too", place(640, 360), true, nothing_saved, one,
         place(kMinWindowWidth, kMinWindowHeight)},
        {"saved bigger than the display now: the display's size, centred", defaults, false,
         place(2560, 1440, true, 0, 0), one, place(1920, 1080, true, 0, 0)},
        {"no displays known: sizes as asked",
         defaults,
         false,
         place(1000, 700, true, 5, 5),
         {},
         place(1000, 700)},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and `what` names the
    // row that failed.
    for (const Case& c : cases) {
        WindowPlace got = opening_place(c.wanted, c.size_given, c.saved, c.displays);
        EXPECT_EQ(got.width, c.expected.width) << c.what;
        EXPECT_EQ(got.height, c.expected.height) << c.what;
        EXPECT_EQ(got.positioned, c.expected.positioned) << c.what;
        // Coordinates mean nothing for a centred window, so they are compared only when both sides
        // have a position; a disagreement about having one has already failed above.
        if (got.positioned && c.expected.positioned) {
            EXPECT_EQ(got.x, c.expected.x) << c.what;
            EXPECT_EQ(got.y, c.expected.y) << c.what;
        }
        EXPECT_EQ(got.fullscreen, c.expected.fullscreen) << c.what;
    }
}

TEST(WindowPlace, SavedAndReadBackWhole) {
    MemoryProgressStore store;
    EXPECT_EQ(saved_window_place(store).width, 0) << "nothing saved yet";
    EXPECT_FALSE(saved_window_place(store).positioned);
    // Each number differs, so swapped fields would show. The negative x checks that the sign
    // survives storage, as on a display left of the main one, and `positioned` is true because an
    // empty store reads false.
    save_window_place(store, place(1111, 666, true, -20, 40, true));
    WindowPlace p = saved_window_place(store);
    EXPECT_EQ(p.width, 1111);
    EXPECT_EQ(p.height, 666);
    EXPECT_TRUE(p.positioned);
    EXPECT_EQ(p.x, -20);
    EXPECT_EQ(p.y, 40);
    EXPECT_TRUE(p.fullscreen);
}

} // namespace
} // namespace kerbside::render
