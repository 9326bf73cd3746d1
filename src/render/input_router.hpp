// SDL events into the game: mouse and fingers into the UI's hit testing and the runtime's
// Input, keys by their place on the keyboard (bound to the game's actions: shell/key_bindings),
// Escape as the way back or the pause, the first gamepad, and typing into a focused text field.
// While the interstitial is up it takes every touch; a tap on its close button closes it.
//
// The gamepad drives (left stick steers and walks, right trigger gas, left trigger brake, X or
// the right shoulder the handbrake) and works the menus: the D-pad moves a focus between the
// buttons a finger could reach, A presses the focused one as a finger would, B presses the
// screen's back button. The focus shows once the pad is used and goes when the mouse or a
// finger is; while the driving controls are on screen nothing has the focus until the D-pad
// gives it.
#pragma once

#include "platform/runtime/engine.hpp"
#include "platform/runtime/handle.hpp"
#include "platform/services/ads.hpp"
#include "platform/ui/ui.hpp"

#include <SDL.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace kerbside::render {

class InputRouter {
public:
    InputRouter(Engine& engine, BuiltInAds& ads) : engine_(engine), ads_(ads) {}
    ~InputRouter();
    InputRouter(const InputRouter&) = delete;
    InputRouter& operator=(const InputRouter&) = delete;

    // `window_size`: the window in the units of SDL's mouse events.
    void handle(const SDL_Event& e, Vec2 window_size);
    // Before each game frame: gamepad state, and text input on or off with the focused field.
    void before_frame();
    // Lets go of everything held (focus lost): nothing stays pressed.
    void release_all();

    // The button the gamepad's focus is on, or null.
    Object* pad_focus();

    static constexpr long mouse_id = -2; // -1 is a scripted tap's
    static constexpr long pad_id = -3;
    static constexpr long key_id = -4;

private:
    void pointer_down(long id, Vec2 ref);
    void pointer_move(long id, Vec2 ref, float dx);
    void pointer_up(long id, Vec2 ref);
    void refresh_primary();
    void key(const SDL_KeyboardEvent& k, bool down);
    TextField* typing_field() const;
    // Taps the topmost reachable button `wanted` picks; false when there is none.
    bool press_first(const std::function<bool(const Button&)>& wanted);
    // Escape: closes the interstitial, or takes the screen's way back, or pauses.
    void go_back();
    // Tab (step 1) and Shift+Tab (-1): the focus to the next button a finger could reach, in
    // reading order; Enter taps it.
    void focus_next(int step);
    void press_focused();
    void pad_button(Uint8 button, bool down);
    void pad_move(Vec2 direction);
    void open_first_pad();

    Engine& engine_;
    BuiltInAds& ads_;
    std::map<long, Vec2> held_; // pointers the game sees, by id
    std::vector<long> order_;   // in the order they went down: the first is the primary
    std::set<long> swallowed_;  // pointers the ads took
    long close_press_ = 0;
    bool close_pressed_ = false;
    SDL_GameController* pad_ = nullptr;
    Weak<Object> focus_;
    Weak<Object> pad_pressed_; // the button A holds down
    bool pad_in_use_ = false;  // the focus shows
    bool text_input_ = false;
    std::map<SDL_Scancode, std::string> held_keys_; // what each held key holds in Input::keys
};

} // namespace kerbside::render
