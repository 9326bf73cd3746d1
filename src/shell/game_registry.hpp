// Everything a Kerbside scene file may name: the platform's components and the game's behaviours.
#pragma once

#include "platform/runtime/registry.hpp"

namespace kerbside {

// The registry of the whole game, built once.
const Registry& game_registry();

} // namespace kerbside
