// The windowed game: an SDL2 window with an OpenGL ES 3.0 context (desktop GL 3.3 core when ES
// is not offered), the frame loop at the display's rate, and --screenshot for tests under Xvfb.
#pragma once

#include "app/core/options.hpp"

#include <iosfwd>

namespace kerbside {

// Runs the game in a window until it is closed or the game quits. --screenshot FILE --frames N
// renders N frames of 1/60 s, writes the last one to FILE as a PNG and returns. Returns 0, 1
// when the window or the screenshot fails, 2 when a scene is broken.
int run_window(const Options& options, std::ostream& out, std::ostream& err);

} // namespace kerbside
