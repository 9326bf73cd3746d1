// A level drawn from above into a PNG, from the scene the game itself loads: surfaces in their
// material colours (lowest first), zones coloured by tag with a legend, the route with its points
// numbered, the start with its heading and the end. For checking a level at a glance.
#pragma once

#include "app/core/options.hpp"

#include <iosfwd>

namespace kerbside {

// `options.level_map` is {SCENE, LEVEL, OUT.png}; LEVEL is a level file's name ("lesson_1") or
// the path of the object it expands under. Returns 0, 2 for a broken scene or an unknown level,
// 1 when the PNG cannot be written.
int run_level_map(const Options& options, std::ostream& out, std::ostream& err);

} // namespace kerbside
