// Pictures painted in code from the recipes of assets/pictures/pictures.json: flags, icons,
// avatars, car paints, road signs, building faces and plain fills. CPU only, so tests can look at
// the pixels without a GPU.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace kerbside::render {

struct PaintedPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba; // rows top to bottom, 4 bytes a pixel, straight alpha
    // Non-empty when the recipe was not understood; the picture is then plain magenta so the
    // mistake shows on screen.
    std::string problem;

    // The pixel at (x, y), clamped to the picture; {0,0,0,0} for an empty picture.
    std::uint32_t pixel(int x, int y) const; // 0xRRGGBBAA
};

// Recipe kinds: solid, stripes (with an optional emblem), checker, gradient, avatar, icon, paint,
// sign (a road sign's face with its lettering), facade (a building's wall of windows) and ground (a
// laid surface from above: grain, patches and optional slab joints).
// Every recipe may carry "size": [w, h] in pixels (1..2048); each kind has its own default.
PaintedPicture paint_picture(const nlohmann::json& recipe);

// The icon names an {"icon": NAME} recipe knows.
const std::vector<std::string>& icon_names();

} // namespace kerbside::render
