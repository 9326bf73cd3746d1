// A drawing made in code, painted by the renderer inside its element's rect: filled polygons (any
// shape, even-odd) with points in reference pixels from the rect's top-left corner, painted in
// order, later ones on top. Lines and discs are polygons too. A map of a level from above is
// drawn with it; headless, the shapes are plain data to read.
#pragma once

#include "platform/runtime/math.hpp"
#include "platform/runtime/object.hpp"

#include <cstdint>
#include <vector>

namespace kerbside {

struct SketchShape {
    std::vector<Vec2> points;
    Color color; // its alpha blends it over what lies below
};

class Sketch final : public Component {
public:
    static constexpr const char* kind_name = "sketch";

    const std::vector<SketchShape>& shapes() const { return shapes_; }
    // Different for every change of any sketch: the renderer paints a sketch again only when its
    // revision is new.
    std::uint64_t revision() const { return revision_; }

    void clear();
    void fill(std::vector<Vec2> points, Color c);
    // A band `width` wide from a to b, with square ends.
    void line(Vec2 a, Vec2 b, float width, Color c);
    // Lines through the points in order, joined round.
    void polyline(const std::vector<Vec2>& points, float width, Color c);
    // The edges of a closed polygon.
    void outline(const std::vector<Vec2>& points, float width, Color c);
    void disc(Vec2 centre, float radius, Color c);

private:
    void changed();
    std::vector<SketchShape> shapes_;
    std::uint64_t revision_ = 0;
};

} // namespace kerbside
