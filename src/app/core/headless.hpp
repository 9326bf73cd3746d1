// The headless runner: the frame loop without a window, at a fixed step.
#pragma once

#include "app/core/options.hpp"

#include <iosfwd>

namespace kerbside {

// Runs the game as the options say; returns the exit status (2 for a broken scene or script).
int run_headless(const Options& options, std::ostream& out, std::ostream& err);

} // namespace kerbside
