// The map in the corner while driving: the running level from above around the car, turning
// with it so that the car's way is up, the route ahead drawn bright and the part behind faint,
// and under it the next turn of the route and how far off it is ("LEFT 120 m"), so that a wrong
// turn shows at once and a turn is known before its junction.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/runtime/math.hpp"
#include "platform/ui/top_view.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kerbside {

class MiniMap final : public Behaviour {
public:
    Object* Map = nullptr;  // a UI element: the map is sketched into its rect
    Object* Turn = nullptr; // optional: a label for the next turn

    static void describe(Schema<MiniMap>& s) {
        s.field("Map", &MiniMap::Map);
        s.field("Turn", &MiniMap::Turn, optional());
    }

    void on_enable() override;
    void update() override;

    // Where a car at `at` is along a route: the segment it is on (from point `segment` to the
    // next) and the metres from that segment's start. `from` is the first segment to consider,
    // so that the car's progress only goes forward where the route crosses itself.
    struct Progress {
        std::size_t segment = 0;
        float along = 0;
        float off = 0; // metres from the route
    };
    static Progress locate(const std::vector<Vec3>& route, Vec3 at, std::size_t from);

    // The next bend of the route past `p` sharper than `min_degrees`: the route point's index,
    // which way (-1 left, 1 right) and the metres along the route to it; none on a straight run
    // to the end.
    struct Bend {
        std::size_t point = 0;
        int side = 0;
        float distance = 0;
    };
    static std::optional<Bend> next_bend(const std::vector<Vec3>& route, const Progress& p,
                                         float min_degrees = 35);
    // "LEFT 120 m", "RIGHT NOW", "FINISH 40 m"; distances to the nearest 10 m.
    static std::string turn_text(const std::optional<Bend>& bend, float to_end);

private:
    void redraw(const Transform& car);

    TopView view_;
    bool have_view_ = false;
    std::size_t progress_ = 0;
    float scale_ = 1.4f; // map pixels a metre
    bool drawn_ = false; // the car's pose the map was last painted for
    Vec3 drawn_at_;
    float drawn_yaw_ = 0;
};

} // namespace kerbside
