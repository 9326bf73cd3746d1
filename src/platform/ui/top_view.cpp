/*
 * Flattens the objects under a level into plain data seen from above, then paints that data as
 * polygons on a Sketch. top_view_of comes first: it walks the object tree and fills a TopView with
 * surfaces sorted by height, trigger zones, the route and the map's bounds. fit_map or turning_map
 * then gives the MapFrame that takes world points to picture points, and the sketch functions need
 * both. They add shapes on top of what the sketch already holds, so the order of the calls decides
 * what covers what.
 */
#include "platform/ui/top_view.hpp"

#include "platform/physics/physics.hpp"
#include "platform/runtime/components.hpp"
#include "platform/runtime/level.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

namespace kerbside {

namespace {

// Ground-plan footprints of the composed models, width and length in metres.
Vec2 model_size(const std::string& model) {
    static const std::map<std::string, Vec2> sizes = {
        {"car", {2.0f, 4.4f}},       {"traffic_light", {0.6f, 0.6f}}, {"sign", {0.7f, 0.2f}},
        {"character", {0.6f, 0.6f}}, {"barrier", {2.0f, 0.3f}},       {"cone", {0.5f, 0.5f}}};
    // A model missing from the table counts as 1 m by 1 m, so it still shows on the map.
    auto it = sizes.find(model);
    return it == sizes.end() ? Vec2{1, 1} : it->second;
}

// The four bottom corners of a local box of `size` around `centre`, in world space.
std::vector<Vec3> box_corners(const Transform& w, Vec3 centre, Vec2 size) {
    std::vector<Vec3> out;
    // The corners go round the box, so they can be filled as one polygon, and sketch_surfaces
    // relies on the order: 0 to 1 is the local x side, 0 to 3 the local z side, and 0 and 2 are
    // opposite. For size {2, 4.4} around the origin, corner 0 is (−1, 0, −2.2) and corner 2 is (1,
    // 0, 2.2) before the transform.
    for (auto [sx, sz] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
        out.push_back(w.apply({centre.x + static_cast<float>(sx) * size.x * 0.5f, centre.y,
                               centre.z + static_cast<float>(sz) * size.y * 0.5f}));
    return out;
}

// Adds one object's mesh and trigger colliders to the view, then goes down into its children. An
// object with several triggers gives several zones with the same tag.
void collect(const Object& o, TopView& view) {
    Transform w = o.world();
    if (auto* m = o.get<Mesh>()) {
        TopView::Surface s;
        s.color = m->material ? m->material->color : Color{1, 1, 1, 1};
        s.round = m->shape == Shape::Cylinder || m->shape == Shape::Sphere ||
                  m->shape == Shape::Cone || m->shape == Shape::Capsule;
        // A model's top is taken as 1.5 m above its origin, which is enough for the sort. Other
        // shapes are unit sized and scaled by the transform: one scaled to 3 high with its origin
        // at y 1 has its top at 1 + 0.5 × 3 = 2.5.
        if (m->shape == Shape::Model) {
            s.corners = box_corners(w, {}, model_size(m->model));
            s.height = w.position.y + 1.5f;
        } else {
            s.corners = box_corners(w, {}, {1, 1});
            s.height = w.position.y + (m->shape == Shape::Plane ? 0 : 0.5f * w.scale.y);
        }
        view.surfaces.push_back(std::move(s));
    }
    for (auto* c : o.get_all<Collider>()) {
        if (!c->is_trigger()) continue;
        TopView::Zone z;
        z.tag = o.tag();
        if (auto* b = dynamic_cast<BoxCollider*>(c)) {
            z.corners = box_corners(w, c->center(), {b->size().x, b->size().z});
        } else if (auto* sph = dynamic_cast<SphereCollider*>(c)) {
            z.round = true;
            z.radius = sph->radius() * w.scale.x;
            z.corners = {w.apply(c->center())};
        } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
            z.round = true;
            z.radius = cap->radius() * w.scale.x;
            z.corners = {w.apply(c->center())};
        }
        // A collider of another type is added too, with a tag but no corners; sketch_zones draws
        // nothing for it, though its tag still takes a colour.
        view.zones.push_back(std::move(z));
    }
    for (const Object* c : o.children())
        collect(*c, view);
}

// Distinct colours for zone tags.
const Color kZoneColours[] = {
    Color::rgba8(230, 57, 70),   Color::rgba8(46, 196, 182), Color::rgba8(255, 183, 3),
    Color::rgba8(131, 56, 236),  Color::rgba8(58, 134, 255), Color::rgba8(251, 86, 7),
    Color::rgba8(6, 214, 160),   Color::rgba8(255, 0, 110),  Color::rgba8(141, 153, 174),
    Color::rgba8(188, 108, 37),  Color::rgba8(0, 180, 216),  Color::rgba8(128, 237, 153),
    Color::rgba8(255, 214, 255), Color::rgba8(90, 24, 154),  Color::rgba8(233, 196, 106),
    Color::rgba8(42, 157, 143)};

std::vector<Vec2> to_picture(const MapFrame& frame, const std::vector<Vec3>& pts) {
    std::vector<Vec2> out;
    out.reserve(pts.size());
    for (const Vec3& p : pts)
        out.push_back(frame(p));
    return out;
}

} // namespace

TopView top_view_of(const Object& level) {
    TopView view;
    const LevelInfo* info = level.get<LevelInfo>();
    if (!info) return view;
    for (const Object* c : level.children())
        collect(*c, view);
    // The sort is stable, so surfaces of equal height are painted in the order of the object tree.
    std::stable_sort(view.surfaces.begin(), view.surfaces.end(),
                     [](const auto& a, const auto& b) { return a.height < b.height; });
    for (auto& z : view.zones)
        if (std::find(view.zone_tags.begin(), view.zone_tags.end(), z.tag) == view.zone_tags.end())
            view.zone_tags.push_back(z.tag);
    // zone_colour hands out colours in this order, so they do not depend on where the zones stand
    // in the tree.
    std::sort(view.zone_tags.begin(), view.zone_tags.end());
    if (info->start) {
        view.start = info->start->world();
        view.route.push_back(view.start.position);
    }
    for (const Object* p : info->route)
        if (p) view.route.push_back(p->world_position());
    if (info->end) {
        view.end = info->end->world_position();
        view.route.push_back(view.end);
    }
    for (auto& [name, obj] : info->places)
        if (obj) view.places.emplace_back(name, obj->world_position());

    // The bounds start inside out, so the first point sets all four.
    float minx = 1e30f, maxx = -1e30f, minz = 1e30f, maxz = -1e30f;
    auto grow = [&](Vec3 p) {
        minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
        minz = std::min(minz, p.z), maxz = std::max(maxz, p.z);
    };
    for (auto& s : view.surfaces)
        for (auto& c : s.corners)
            grow(c);
    for (auto& z : view.zones)
        for (auto& c : z.corners)
            grow(c);
    for (auto& r : view.route)
        grow(r);
    // With no points the bounds are still inside out; collapsed to zero they give fit_map real
    // numbers to work with.
    if (minx > maxx) minx = maxx = minz = maxz = 0;
    view.min_x = minx, view.max_x = maxx, view.min_z = minz, view.max_z = maxz;
    return view;
}

MapFrame fit_map(const TopView& view, Rect box) {
    // At least 1 m each way, so a view with no extent does not divide by zero.
    float w = std::max(view.max_x - view.min_x, 1.0f), h = std::max(view.max_z - view.min_z, 1.0f);
    MapFrame f;
    // The tighter direction sets the scale and the other gets equal margins. A 200 by 100 m view
    // in a 400 by 400 box gives min(2, 4) = 2 pixels a metre, so the picture is 400 by 200 and
    // starts 100 pixels down.
    f.scale = std::min(box.w / w, box.h / h);
    f.min_x = view.min_x;
    f.max_z = view.max_z;
    f.origin = {box.x + (box.w - w * f.scale) * 0.5f, box.y + (box.h - h * f.scale) * 0.5f};
    return f;
}

Color zone_colour(const TopView& view, const std::string& tag) {
    // Handed out in the tags' alphabetical order: a tag takes the colour its name hashes to, or
    // the next free one.
    std::vector<bool> taken(std::size(kZoneColours), false);
    for (const std::string& t : view.zone_tags) {
        std::size_t hash = 2166136261u;
        for (unsigned char ch : t)
            hash = (hash ^ ch) * 16777619u;
        std::size_t i = hash % taken.size();
        // After a full round with no free colour, i is back at the tag's own slot, so the loop
        // ends and further tags share colours.
        for (std::size_t tries = 0; taken[i] && tries < taken.size(); ++tries)
            i = (i + 1) % taken.size();
        taken[i] = true;
        if (t == tag) return kZoneColours[i];
    }
    // A tag that is not in the view gets the first colour.
    return kZoneColours[0];
}

MapFrame turning_map(Vec3 centre, float yaw_degrees, float scale, Vec2 at) {
    MapFrame f;
    f.scale = scale;
    // The centre lands on the origin, which is also the pivot, so the turn leaves it in place. At
    // yaw 90 and scale 4, a point 1 m towards +X is 4 pixels right of `at` before the turn and 4
    // pixels above it after.
    f.min_x = centre.x;
    f.max_z = centre.z;
    f.origin = at;
    f.pivot = at;
    f.turn = yaw_degrees * 3.14159265f / 180;
    return f;
}

void sketch_surfaces(const TopView& view, const MapFrame& frame, Sketch& out) {
    for (auto& s : view.surfaces) {
        if (s.corners.size() < 4) continue;
        if (!s.round) {
            out.fill(to_picture(frame, s.corners), s.color);
            continue;
        }
        Vec3 c = (s.corners[0] + s.corners[2]) * 0.5f;
        // Half the two sides, still in world space, so a turned or unevenly scaled shape comes out
        // as the right ellipse.
        Vec3 ax = (s.corners[1] - s.corners[0]) * 0.5f, az = (s.corners[3] - s.corners[0]) * 0.5f;
        std::vector<Vec2> pts;
        for (int i = 0; i < 20; ++i) {
            float t = static_cast<float>(i) / 20 * 6.2831853f;
            pts.push_back(frame(c + ax * std::cos(t) + az * std::sin(t)));
        }
        out.fill(std::move(pts), s.color);
    }
}

void sketch_zones(const TopView& view, const MapFrame& frame, Sketch& out) {
    for (auto& z : view.zones) {
        Color c = zone_colour(view, z.tag);
        if (z.corners.empty()) continue;
        if (z.round) {
            Color soft = c;
            soft.a = 0.55f;
            // A small zone stays visible: a radius of 1 m at 2 pixels a metre would be 2 pixels
            // and is drawn as 3.
            out.disc(frame(z.corners[0]), std::max(3.0f, z.radius * frame.scale), soft);
            continue;
        }
        std::vector<Vec2> pts = to_picture(frame, z.corners);
        Color soft = c;
        soft.a = 0.5f;
        out.fill(pts, soft);
        out.outline(pts, 2, c);
    }
}

void sketch_route(const TopView& view, const MapFrame& frame, Sketch& out, Color colour,
                  float width, bool dots) {
    std::vector<Vec2> pts = to_picture(frame, view.route);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        out.line(pts[i], pts[i + 1], width, colour);
    if (!dots) return;
    // The route points only: the first is the start, the last the end.
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        // The dark disc is 2 pixels wider all round, which leaves a rim around the white one.
        out.disc(pts[i], 9, Color::rgba8(20, 20, 20));
        out.disc(pts[i], 7, Color::rgba8(255, 255, 255));
    }
}

void sketch_start_and_end(const TopView& view, const MapFrame& frame, Sketch& out, float arrow,
                          float end) {
    if (view.route.empty()) return;
    Vec3 f = view.start.rotation.rotate({0, 0, 1}), r = view.start.rotation.rotate({1, 0, 0});
    Vec3 at = view.start.position;
    // The arrow is given in pixels but built in world space, so it turns with the map. At 4 pixels
    // a metre, 16 pixels make 4 m: the tip lies 4 m ahead of the start, the back corners 2 m to
    // each side and 1.6 m behind.
    float len = arrow / std::max(frame.scale, 1e-3f);
    out.fill({frame(at + f * len), frame(at + r * (len * 0.5f) - f * (len * 0.4f)),
              frame(at - r * (len * 0.5f) - f * (len * 0.4f))},
             Color::rgba8(40, 220, 90));
    Vec2 e = frame(view.end);
    out.disc(e, end, Color::rgba8(255, 255, 255));
    out.disc(e, end * 0.8f, Color::rgba8(30, 90, 220));
}

} // namespace kerbside
