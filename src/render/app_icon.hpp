// The game's icon: a red car seen from behind on a road that runs to the horizon, on a rounded
// blue square. The same painting gives the desktop's icon theme its PNGs (tools/icon) and the
// window its icon, so that the menu entry and the running window show one picture.
#pragma once

#include <cstdint>
#include <vector>

namespace kerbside::render {

// RGBA, 8 bits a channel, straight alpha, rows top-down; size from 1 to 4096 (else empty).
std::vector<std::uint8_t> paint_app_icon(int size);

} // namespace kerbside::render
