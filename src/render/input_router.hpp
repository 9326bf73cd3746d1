// SDL events into the game: mouse and fingers into the UI's hit testing and the runtime's
// Input, keys by name, the first gamepad, and typing into a focused text field. While the
// interstitial is up it takes every touch; a tap on its close button closes it.
#pragma once

#include "platform/runtime/engine.hpp"
#include "platform/services/ads.hpp"
#include "platform/ui/ui.hpp"

#include <SDL.h>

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

    static constexpr long mouse_id = -2; // -1 is a scripted tap's

private:
    void pointer_down(long id, Vec2 ref);
    void pointer_move(long id, Vec2 ref, float dx);
    void pointer_up(long id, Vec2 ref);
    void refresh_primary();
    void key(const SDL_KeyboardEvent& k, bool down);
    TextField* typing_field() const;

    Engine& engine_;
    BuiltInAds& ads_;
    std::map<long, Vec2> held_; // pointers the game sees, by id
    std::vector<long> order_;   // in the order they went down: the first is the primary
    std::set<long> swallowed_;  // pointers the ads took
    long close_press_ = 0;
    bool close_pressed_ = false;
    SDL_GameController* pad_ = nullptr;
    bool text_input_ = false;
};

} // namespace kerbside::render
