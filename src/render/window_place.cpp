/*
 * Keeps the window's size, spot and fullscreen state in the progress store and works out where the
 * next window opens. The saved place is only a proposal: it is weighed against the size asked for
 * and the displays present now. The size is settled first, because whether the saved spot still
 * fits depends on it.
 */
#include "render/window_place.hpp"

#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"

#include <algorithm>

namespace kerbside::render {

WindowPlace saved_window_place(const ProgressStore& store) {
    WindowPlace p;
    p.width = store.get_int(keys::WindowWidth);
    p.height = store.get_int(keys::WindowHeight);
    // No flag is stored for the spot: a positive size marks a saved place, since x and y may
    // rightly be 0 or negative.
    p.positioned = p.width > 0 && p.height > 0;
    p.x = store.get_int(keys::WindowX);
    p.y = store.get_int(keys::WindowY);
    p.fullscreen = store.get_int(keys::WindowFullscreen) == 1;
    return p;
}

void save_window_place(ProgressStore& store, const WindowPlace& p) {
    store.transaction([&] {
        store.set_int(keys::WindowWidth, p.width);
        store.set_int(keys::WindowHeight, p.height);
        store.set_int(keys::WindowX, p.x);
        store.set_int(keys::WindowY, p.y);
        store.set_int(keys::WindowFullscreen, p.fullscreen ? 1 : 0);
    });
}

WindowPlace opening_place(const WindowPlace& wanted, bool size_given, const WindowPlace& saved,
                          const std::vector<Rect>& displays) {
    WindowPlace out = wanted;
    out.positioned = false;
    const bool have_saved = saved.width > 0 && saved.height > 0;
    if (!size_given && have_saved) {
        out.width = saved.width;
        out.height = saved.height;
    }
    // No bigger than the largest display (a saved size from a bigger one), no smaller than
    // the text allows.
    float most_w = 0, most_h = 0;
    for (const Rect& d : displays) {
        most_w = std::max(most_w, d.w);
        most_h = std::max(most_h, d.h);
    }
    // Width and height are capped separately, so 1920x1080 beside 1080x1920 allows 1920x1920. With
    // no displays listed the cap is skipped, as it would cut the size to 0.
    if (most_w > 0 && most_h > 0) {
        out.width = std::min(out.width, static_cast<int>(most_w));
        out.height = std::min(out.height, static_cast<int>(most_h));
    }
    // Applied after the cap, so the minimum wins on a smaller display.
    out.width = std::max(out.width, kMinWindowWidth);
    out.height = std::max(out.height, kMinWindowHeight);
    out.fullscreen = wanted.fullscreen || (have_saved && saved.fullscreen);
    // The saved spot only when the window's title bar would still be on a display there, and
    // the window no bigger than that display.
    if (have_saved && saved.positioned) {
        for (const Rect& d : displays) {
            // Tests one point near the title bar's left end: for an 800 wide window saved at x =
            // -40, that is x = 10.
            const float tx = static_cast<float>(saved.x) + std::min(out.width, 100) * 0.5f;
            const float ty = static_cast<float>(saved.y) + 10;
            if (!d.contains({tx, ty})) continue;
            // Giving up here leaves `positioned` false.
            if (static_cast<float>(out.width) > d.w || static_cast<float>(out.height) > d.h) break;
            out.positioned = true;
            out.x = saved.x;
            out.y = saved.y;
            break;
        }
    }
    return out;
}

} // namespace kerbside::render
