// Where the game's window opens: the size, position and full screen the player last left it
// with, kept in the progress store, unless the command line says otherwise; never smaller than
// the size below which the menus' text gets too small to read, and never off every display.
#pragma once

#include "platform/runtime/math.hpp"

#include <vector>

namespace kerbside {
class ProgressStore;
}

namespace kerbside::render {

// Below this the smallest texts of the menus and the HUD (about 15 reference pixels at 1280x720)
// fall under 9 screen pixels.
inline constexpr int kMinWindowWidth = 800;
inline constexpr int kMinWindowHeight = 450;

struct WindowPlace {
    int width = 1280, height = 720;
    bool positioned = false; // false: centred
    int x = 0, y = 0;
    bool fullscreen = false;
};

// What the store holds; `positioned` and a size of 0 mean nothing was saved there.
WindowPlace saved_window_place(const ProgressStore& store);
// Writes the whole place in one transaction.
void save_window_place(ProgressStore& store, const WindowPlace& place);

// The place to open at. `wanted` is the command line's (its size counts only when `size_given`,
// its full screen when set); `saved` as read; `displays` the desktop's display areas.
WindowPlace opening_place(const WindowPlace& wanted, bool size_given, const WindowPlace& saved,
                          const std::vector<Rect>& displays);

} // namespace kerbside::render
