// A line drawn through points in world space (a route guide, a parking bay's outline), and the
// camera a scene is drawn from.
//
// Scene-file key "line": {"points": [[x, y, z], ...], "width": 0.3, "color": "#ffcc00"}
#pragma once

#include "platform/runtime/components.hpp"
#include "platform/runtime/math.hpp"
#include "platform/runtime/object.hpp"

#include <cstddef>
#include <vector>

namespace kerbside {

class Registry;
class Scene;

class Line final : public Component {
public:
    static constexpr const char* kind_name = "line";
    static constexpr std::size_t max_points = 65536;

    float width = 0.3f; // metres
    Color color{1, 1, 1, 1};

    std::size_t point_count() const { return points_.size(); }
    // New points repeat the last one (or sit at the origin); capped at max_points, negative is 0.
    void set_point_count(long long n);
    // Out of range: nothing happens / the origin.
    void set_point(std::size_t i, Vec3 p);
    Vec3 point(std::size_t i) const { return i < points_.size() ? points_[i] : Vec3{}; }
    const std::vector<Vec3>& points() const { return points_; }

private:
    std::vector<Vec3> points_;
};

// The shown camera with the highest depth (on a tie the first in scene order), or null.
Camera* active_camera(Scene& scene);

// The scene-file key "line" (register_animation_components adds it too).
void register_line_component(Registry& registry);

} // namespace kerbside
