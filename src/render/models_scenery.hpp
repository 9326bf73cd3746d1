// The street furniture and scenery of the city and the courses, composed of the primitive
// shapes: traffic lights, road signs, barriers, cones, trees and lamp posts. Few parts each, so
// that a city of hundreds of them stays cheap to draw; what a part cannot show by its shape (a
// sign's lettering, a limit's number) comes from the mesh's material picture.
#pragma once

#include "render/shapes.hpp"

#include <string_view>

namespace kerbside::render {

// By name; null for any other name:
// - "traffic_light": pole, housing on a bordered backboard, three dark lenses under visors at
//   3.45, 3.9 and 4.35 m, facing -Z (the junction lays the lit lamps over them); the material
//   paints the pole.
// - "sign": a square panel on a post, the material's picture on its face (+Z).
// - "stop_sign": an octagon on a post facing +Z; the material's picture ("STOP") on its middle
//   band, the rest sign red with a white edge.
// - "round_sign": a disc on a post facing +Z (limits, turns); the material's picture on its face.
// - "barrier": two posts and two boards striped in the material's colour and white.
// - "cone": a traffic cone in the material's colour with two reflective bands.
// - "tree_round", "tree_tall", "tree_pine": a trunk and its crowns in the material's colour.
// - "lamp_post": a street lamp whose arm reaches over +X; the material is its lamp's glass (an
//   emissive one lights it).
const Model* find_scenery_model(std::string_view name);

} // namespace kerbside::render
