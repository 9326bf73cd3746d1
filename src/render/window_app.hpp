// The windowed game: an SDL2 window with an OpenGL ES 3.0 context (desktop GL 3.3 core when ES
// is not offered), the frame loop at the display's rate, and --screenshot for tests under Xvfb.
#pragma once

#include "app/core/options.hpp"

#include <functional>
#include <iosfwd>

namespace kerbside {

class GameHost;

namespace render {

class GameWindow;

// The windowed frame loop, one turn at a time: the desktop's events, then a game frame of the
// real time since the last one, drawn and shown. While the window is minimised or without focus
// the game's clock stands still, and coming back does not jump it.
class WindowLoop {
public:
    using Clock = std::function<double()>; // seconds, never going back
    // `clock`: empty is SDL's performance counter. `idle_wait_ms`: how long a paused turn waits
    // for the desktop's next event.
    WindowLoop(GameHost& host, GameWindow& window, Clock clock = {}, int idle_wait_ms = 100);

    // False once the window has been closed or the game has quit.
    bool turn();
    // Whether the last turn played a game frame.
    bool played() const { return played_; }

private:
    GameHost& host_;
    GameWindow& window_;
    Clock clock_;
    int idle_wait_ms_;
    double last_ = 0;
    bool played_ = false;
};

} // namespace render

// Runs the game in a window until it is closed or the game quits. --screenshot FILE --frames N
// renders N frames of 1/60 s, writes the last one to FILE as a PNG and returns. Returns 0, 1
// when the window or the screenshot fails, 2 when a scene is broken.
int run_window(const Options& options, std::ostream& out, std::ostream& err);

} // namespace kerbside
