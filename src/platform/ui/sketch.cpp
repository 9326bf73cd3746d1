/*
 * Turns drawing calls into filled polygons that all pass through fill(), the one place where
 * shapes are added, so a drawn shape brings a new revision with it. The shape list and that number
 * are the only state.
 */
#include "platform/ui/sketch.hpp"

#include <atomic>
#include <cmath>

namespace kerbside {

namespace {

std::atomic<std::uint64_t> revisions{0};
constexpr int kDiscSides = 24;

} // namespace

void Sketch::changed() {
    // The counter is shared by all sketches, so no two of them take the same revision and the
    // number alone tells a renderer what changed.
    revision_ = ++revisions;
}

void Sketch::clear() {
    shapes_.clear();
    changed();
}

void Sketch::fill(std::vector<Vec2> points, Color c) {
    if (points.size() < 3) return;
    shapes_.push_back({std::move(points), c});
    changed();
}

void Sketch::line(Vec2 a, Vec2 b, float width, Color c) {
    float dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    // Points this close give no usable direction, and dividing by l could fail.
    if (l < 1e-3f) return;
    float nx = -dy / l * width * 0.5f, ny = dx / l * width * 0.5f;
    fill({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}},
         c);
}

void Sketch::polyline(const std::vector<Vec2>& points, float width, Color c) {
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        line(points[i], points[i + 1], width, c);
        // Discs fill the gaps at inner joints only, so both ends stay square.
        if (i > 0) disc(points[i], width * 0.5f, c);
    }
}

void Sketch::outline(const std::vector<Vec2>& points, float width, Color c) {
    for (std::size_t i = 0; i < points.size(); ++i)
        line(points[i], points[(i + 1) % points.size()], width, c);
}

void Sketch::disc(Vec2 centre, float radius, Color c) {
    if (radius <= 0) return;
    std::vector<Vec2> pts;
    pts.reserve(kDiscSides);
    for (int i = 0; i < kDiscSides; ++i) {
        float t = static_cast<float>(i) / kDiscSides * 6.2831853f;
        pts.push_back({centre.x + radius * std::cos(t), centre.y + radius * std::sin(t)});
    }
    fill(std::move(pts), c);
}

} // namespace kerbside
