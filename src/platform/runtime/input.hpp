// What the player is doing with the pointer, the keyboard and a gamepad this frame. The window
// fills it from SDL; tests and scenario scripts fill it directly.
#pragma once

#include "platform/runtime/math.hpp"

#include <set>
#include <string>
#include <vector>

namespace kerbside {

struct Touch {
    long id = 0;
    Vec2 position; // UI reference pixels
    bool began = false;
};

struct Input {
    // The primary pointer (mouse or first finger), in UI reference pixels.
    Vec2 pointer;
    bool pointer_went_down = false; // this frame
    bool pointer_held = false;
    float mouse_x = 0; // horizontal pointer movement this frame ("Mouse X")
    std::vector<Touch> touches;
    // Keys held, by lower-case name ("left", "a", "space").
    std::set<std::string, std::less<>> keys;

    bool key(std::string_view name) const { return keys.find(name) != keys.end(); }
    // Clears what lasts only one frame.
    void end_frame() {
        pointer_went_down = false;
        mouse_x = 0;
        for (auto& t : touches) t.began = false;
    }
};

} // namespace kerbside
