// A level seen from above, from the ordinary scene objects its level file expanded into: its
// surfaces in their material colours, its zones, its route, start and end. The level map tool
// and the map on the complete panel draw the same view, through a Sketch.
#pragma once

#include "platform/runtime/math.hpp"
#include "platform/ui/sketch.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace kerbside {

class Object;

struct TopView {
    struct Surface {
        std::vector<Vec3> corners; // world, on the ground plan
        float height = 0;          // its top, for the drawing order
        Color color;
        bool round = false;
    };
    struct Zone {
        std::vector<Vec3> corners; // one point (the centre) for a round zone
        std::string tag;
        bool round = false;
        float radius = 0;
    };
    std::vector<Surface> surfaces; // lowest first
    std::vector<Zone> zones;
    std::vector<std::string> zone_tags; // sorted, each once
    std::vector<Vec3> route;            // start, the route points, end
    Transform start;
    Vec3 end;
    std::vector<std::pair<std::string, Vec3>> places;
    float min_x = 0, max_x = 0, min_z = 0, max_z = 0; // of everything above
};

// The view of the level expanded under `level` (an object with a LevelInfo); empty when it has
// none.
TopView top_view_of(const Object& level);

// World to picture: north (+Z) up, `scale` pixels a metre, the view's west and north edges at
// `origin`; then, for a map that turns, the picture turned anticlockwise by `turn` radians about
// `pivot` (a map turned by a car's yaw shows the car's way up).
struct MapFrame {
    float scale = 1;
    Vec2 origin;
    float min_x = 0, max_z = 0;
    float turn = 0;
    Vec2 pivot;
    Vec2 operator()(Vec3 p) const {
        Vec2 q{origin.x + (p.x - min_x) * scale, origin.y + (max_z - p.z) * scale};
        if (turn == 0) return q;
        // Picture y runs down, so an anticlockwise turn on the screen is this one.
        float c = std::cos(turn), s = std::sin(turn);
        Vec2 d{q.x - pivot.x, q.y - pivot.y};
        return {pivot.x + c * d.x + s * d.y, pivot.y - s * d.x + c * d.y};
    }
};
// The frame of a map `scale` pixels a metre that keeps `centre` at `at` in the picture with the
// direction `yaw_degrees` (0: +Z) pointing up.
MapFrame turning_map(Vec3 centre, float yaw_degrees, float scale, Vec2 at);
// The frame that shows the whole view as large as fits in `box`, centred in it.
MapFrame fit_map(const TopView& view, Rect box);

// A zone tag's colour: the same from map to map (from its name), unless two tags of one map would
// share one.
Color zone_colour(const TopView& view, const std::string& tag);

// The parts of the picture, each painted over the last.
void sketch_surfaces(const TopView& view, const MapFrame& frame, Sketch& out);
void sketch_zones(const TopView& view, const MapFrame& frame, Sketch& out);
// The route as a line through its points; with `dots`, a white dot on each route point.
void sketch_route(const TopView& view, const MapFrame& frame, Sketch& out, Color colour,
                  float width, bool dots);
// A green arrow at the start along its heading, `arrow` pixels long, and a blue disc of `end`
// pixels' radius at the end.
void sketch_start_and_end(const TopView& view, const MapFrame& frame, Sketch& out, float arrow,
                          float end);

} // namespace kerbside
