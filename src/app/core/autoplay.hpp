// --autoplay: the autopilot plays levels one after another and says, per level, how it went.
#pragma once

#include "app/core/options.hpp"

#include <iosfwd>
#include <string>
#include <vector>

namespace kerbside {

struct AutoplayLevel {
    bool course = false; // a parking course (scene "2ndMode"), else a lesson ("GamePlay")
    int index = 0;       // from 0
};

// "all", "lesson N", "lesson all", "course N", "course all" (N from 1); empty and an error
// message when the words say nothing playable.
std::vector<AutoplayLevel> autoplay_levels(const std::vector<std::string>& words,
                                           std::string& error);

// Plays the levels of --autoplay headless and prints one line per level; 0 when every level
// ended as expected (passed by the rules, or with the one broken rule's fine and heart).
int run_autoplay(const Options& options, std::ostream& out, std::ostream& err);

class GameHost;
// The same on a host already started (a window that draws every frame it plays).
int play_autoplay(GameHost& host, const Options& options, std::ostream& out, std::ostream& err);

} // namespace kerbside
