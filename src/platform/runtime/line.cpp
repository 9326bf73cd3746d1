/*
 * Keeps a line's points within max_points, picks the camera a scene is drawn from, and registers
 * the "line" key, whose reader sizes the points first and then fills them one by one.
 */
#include "platform/runtime/line.hpp"

#include "platform/runtime/json_read.hpp"
#include "platform/runtime/registry.hpp"
#include "platform/runtime/scene.hpp"

#include <algorithm>

namespace kerbside {

using nlohmann::json;

void Line::set_point_count(long long n) {
    // Clamped while still signed, since a negative number cast to size_t would become huge.
    std::size_t count = n <= 0 ? 0 : static_cast<std::size_t>(std::min<long long>(n, max_points));
    // Copied before the resize; two points a, b grown to four become a, b, b, b. Shrinking ignores
    // it.
    Vec3 fill = points_.empty() ? Vec3{} : points_.back();
    points_.resize(count, fill);
}

void Line::set_point(std::size_t i, Vec3 p) {
    if (i < points_.size()) points_[i] = p;
}

Camera* active_camera(Scene& scene) {
    Camera* best = nullptr;
    for (Object* o : scene.objects_in_order()) {
        if (!o->shown()) continue;
        for (Camera* c : o->get_all<Camera>())
            if (!c->is_inset() && (!best || c->depth > best->depth)) best = c;
    }
    return best;
}

void register_line_component(Registry& reg) {
    reg.add_component("line", [](Object& o, const json& v, LoadContext&) {
        Line& line = o.add<Line>();
        json_read::keys(
            v, {"points", "width", "color"}, [&](const std::string& k, const json& val) {
                if (k == "width") {
                    line.width = json_read::number(val, k);
                    if (!(line.width >= 0)) throw FieldError("\"width\" must be 0 or more");
                } else if (k == "color") {
                    line.color = parse_color(val);
                } else {
                    if (!val.is_array())
                        throw FieldError("\"points\" must be an array of [x, y, z]");
                    // Checked first because set_point_count would silently cut a longer list.
                    if (val.size() > Line::max_points)
                        throw FieldError("a line holds at most " +
                                         std::to_string(Line::max_points) + " points");
                    // Must precede the loop: set_point ignores an index past the count.
                    line.set_point_count(static_cast<long long>(val.size()));
                    for (std::size_t i = 0; i < val.size(); ++i) {
                        try {
                            line.set_point(i, parse_vec3(val[i]));
                        } catch (const FieldError& e) {
                            // Adds the index, counted from 0, to parse_vec3's message.
                            throw FieldError("point " + std::to_string(i) + ": " + e.what());
                        }
                    }
                }
            });
    });
}

} // namespace kerbside
