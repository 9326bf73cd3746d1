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
    // Keys held, by SDL's key name in lower case ("left", "up", "a", "w", "space").
    std::set<std::string, std::less<>> keys;
    // The first gamepad: left stick (x right, y up, -1..1), triggers (0..1), handbrake button.
    Vec2 stick;
    float gamepad_throttle = 0, gamepad_brake = 0;
    bool gamepad_handbrake = false;

    // The place on the keyboard (scancode name, "W", "Space") of the last key pressed this frame.
    std::string key_pressed;
    // Set by a panel waiting for a key to bind: keys then only fill key_pressed, and do nothing
    // in the game (Escape included, which the panel takes as "never mind").
    bool capturing_key = false;
    // A touch screen is there (the window saw one, or a finger on it): the game may then name
    // its on-screen controls rather than keys.
    bool touch_screen = false;
    // The button the keyboard's or the pad's focus is on (null: none), and a press of Left (-1)
    // or Right (+1) this frame while it was there: a focused slider moves by a step.
    const void* focused = nullptr;
    int nudge = 0;

    bool key(std::string_view name) const { return keys.find(name) != keys.end(); }
    // Clears what lasts only one frame.
    void end_frame() {
        pointer_went_down = false;
        mouse_x = 0;
        key_pressed.clear();
        nudge = 0;
        for (auto& t : touches)
            t.began = false;
    }
};

} // namespace kerbside
