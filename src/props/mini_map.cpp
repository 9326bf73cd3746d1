#include "props/mini_map.hpp"

#include "platform/physics/vehicle.hpp"
#include "platform/runtime/level.hpp"
#include "platform/runtime/scene.hpp"
#include "platform/ui/sketch.hpp"
#include "platform/ui/ui.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

namespace {

// Map pixels a metre: a town's streets at the least, a small yard at the most.
constexpr float kLeastScale = 1.4f, kMostScale = 5.0f;
constexpr float kCarDown = 0.64f; // the car's place from the map's top, of its height
const Color kGround = Color::rgba8(58, 66, 60, 235);
const Color kAhead = Color::rgba8(255, 210, 63);
const Color kBehind = Color::rgba8(255, 255, 255, 90);
const Color kCar = Color::rgba8(255, 255, 255);
const Color kEdge = Color::rgba8(20, 24, 32);

const Object* shown_level(const Scene& scene) {
    for (const Object* o : scene.objects_in_order())
        if (o->shown() && o->get<LevelInfo>()) return o;
    return nullptr;
}

Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}

} // namespace

MiniMap::Progress MiniMap::locate(const std::vector<Vec3>& route, Vec3 at, std::size_t from) {
    Progress best;
    best.off = 1e30f;
    if (route.size() < 2) return best;
    from = std::min(from, route.size() - 2);
    for (std::size_t i = from; i + 1 < route.size(); ++i) {
        Vec3 a = flat(route[i]), b = flat(route[i + 1]), p = flat(at);
        Vec3 ab = b - a;
        float len2 = dot(ab, ab);
        float t = len2 > 1e-6f ? std::clamp(dot(p - a, ab) / len2, 0.0f, 1.0f) : 0;
        float off = length(p - (a + ab * t));
        // A later segment has to be clearly nearer to win: where the route folds back past
        // itself the car stays on the stretch it is driving.
        if (off + (i > from ? 0.5f : 0) < best.off) {
            best = {i, t * std::sqrt(len2), off};
        }
    }
    return best;
}

std::optional<MiniMap::Bend> MiniMap::next_bend(const std::vector<Vec3>& route, const Progress& p,
                                                float min_degrees) {
    if (route.size() < 3 || p.segment + 1 >= route.size()) return std::nullopt;
    float distance = length(flat(route[p.segment + 1]) - flat(route[p.segment])) - p.along;
    for (std::size_t i = p.segment + 1; i + 1 < route.size(); ++i) {
        Vec3 in = flat(route[i]) - flat(route[i - 1]), out = flat(route[i + 1]) - flat(route[i]);
        float li = length(in), lo = length(out);
        if (li > 1e-3f && lo > 1e-3f) {
            float cross = (in.z * out.x - in.x * out.z) / (li * lo); // > 0: to the right
            float cosine = dot(in, out) / (li * lo);
            float degrees = std::atan2(cross, cosine) * 180 / 3.14159265f;
            if (std::fabs(degrees) >= min_degrees)
                return Bend{i, degrees > 0 ? 1 : -1, std::max(0.0f, distance)};
        }
        distance += lo;
    }
    return std::nullopt;
}

std::string MiniMap::turn_text(const std::optional<Bend>& bend, float to_end) {
    float d = bend ? bend->distance : to_end;
    std::string what = !bend ? "FINISH" : bend->side < 0 ? "LEFT" : "RIGHT";
    if (!std::isfinite(d)) return what;
    if (d < 12) return what + " NOW";
    long metres = std::lround(d / 10) * 10;
    return what + " " + std::to_string(metres) + " m";
}

void MiniMap::on_enable() {
    const Object* level = shown_level(scene());
    have_view_ = level != nullptr;
    view_ = level ? top_view_of(*level) : TopView{};
    progress_ = 0;
    drawn_ = false;
    // The whole of a small level fits about one and a half times across the map.
    float extent = std::max(view_.max_x - view_.min_x, view_.max_z - view_.min_z);
    Rect box = Map ? ui_rect_of(*Map, reference_canvas) : Rect{};
    scale_ = extent > 1
                 ? std::clamp(1.5f * std::min(box.w, box.h) / extent, kLeastScale, kMostScale)
                 : kLeastScale;
    // What would cover less than a few map pixels (a window, a lamp's foot) is left out: the
    // map is painted again as the car drives, and it could not be seen.
    auto tiny = [&](const TopView::Surface& sf) {
        if (sf.corners.size() < 4) return true;
        float area = length(flat(sf.corners[1] - sf.corners[0])) *
                     length(flat(sf.corners[3] - sf.corners[0]));
        return area * scale_ * scale_ < 4;
    };
    view_.surfaces.erase(std::remove_if(view_.surfaces.begin(), view_.surfaces.end(), tiny),
                         view_.surfaces.end());
}

void MiniMap::update() {
    if (!Map) return;
    VehicleController* car = VehicleController::driven_vehicle(scene());
    if (!car) return;
    // A level shown after this map (the scene starts its chosen level late) is picked up here.
    if (!have_view_) on_enable();
    // Painting the map again costs the processor a picture's worth of pixels: it is painted
    // again once the car has moved half a map pixel or turned a degree, not every frame.
    Transform t = car->object().world();
    float turned = std::fabs(t.rotation.yaw_degrees() - drawn_yaw_);
    turned = std::min(turned, 360 - turned);
    if (drawn_ && length(flat(t.position - drawn_at_)) * scale_ < 0.6f && turned < 1.0f) return;
    drawn_ = true;
    drawn_at_ = t.position;
    drawn_yaw_ = t.rotation.yaw_degrees();
    redraw(t);
}

void MiniMap::redraw(const Transform& car) {
    Sketch* sketch = Map->get<Sketch>();
    if (!sketch) sketch = &Map->add<Sketch>();
    Rect box = ui_rect_of(*Map, reference_canvas);
    Vec2 at{box.w * 0.5f, box.h * kCarDown};
    float yaw = car.rotation.yaw_degrees();
    MapFrame frame = turning_map(car.position, yaw, scale_, at);
    // Only what can reach into the box: its far corner from the car, in metres.
    float reach = std::hypot(box.w, box.h) / scale_;

    sketch->clear();
    sketch->fill({{0, 0}, {box.w, 0}, {box.w, box.h}, {0, box.h}}, kGround);
    for (const TopView::Surface& s : view_.surfaces) {
        if (s.corners.size() < 4) continue;
        Vec3 c = (s.corners[0] + s.corners[2]) * 0.5f;
        float r = 0.5f * length(s.corners[2] - s.corners[0]);
        if (length(flat(c - car.position)) > reach + r) continue;
        std::vector<Vec2> pts;
        for (const Vec3& p : s.corners)
            pts.push_back(frame(p));
        sketch->fill(std::move(pts), s.color);
    }

    const std::vector<Vec3>& route = view_.route;
    Progress p = locate(route, car.position, progress_);
    // Back on a stretch passed before (the car turned round): search the whole route again.
    if (p.off > 25) p = locate(route, car.position, 0);
    progress_ = p.segment;
    std::optional<Bend> bend;
    float to_end = 0;
    if (route.size() >= 2) {
        for (std::size_t i = 0; i + 1 < route.size(); ++i) {
            Color c = i < p.segment ? kBehind : kAhead;
            Vec2 a = frame(route[i]), b = frame(route[i + 1]);
            if (i == p.segment) {
                Vec3 dir = flat(route[i + 1]) - flat(route[i]);
                float len = length(dir);
                Vec3 here = route[i] + (len > 1e-4f ? dir * (p.along / len) : Vec3{});
                sketch->line(a, frame(here), 5, kBehind);
                a = frame(here);
            }
            sketch->line(a, b, 5, c);
        }
        for (std::size_t i = p.segment + 1; i < route.size(); ++i)
            to_end += length(flat(route[i]) - flat(route[i - 1]));
        to_end -= p.along;
        bend = next_bend(route, p);
        if (bend) {
            Vec2 m = frame(route[bend->point]);
            sketch->disc(m, 8, kEdge);
            sketch->disc(m, 6, kAhead);
        }
        Vec2 e = frame(route.back());
        sketch->disc(e, 8, Color::rgba8(255, 255, 255));
        sketch->disc(e, 6, Color::rgba8(30, 90, 220));
    }
    // The car: an arrow pointing up, where the map turns about.
    sketch->fill({{at.x, at.y - 11}, {at.x + 8, at.y + 8}, {at.x, at.y + 4}, {at.x - 8, at.y + 8}},
                 kEdge);
    sketch->fill({{at.x, at.y - 8}, {at.x + 6, at.y + 6}, {at.x, at.y + 2}, {at.x - 6, at.y + 6}},
                 kCar);
    sketch->outline({{0, 0}, {box.w, 0}, {box.w, box.h}, {0, box.h}}, 3, kEdge);

    if (Turn)
        if (Label* l = Turn->get<Label>())
            l->text = route.size() >= 2 ? turn_text(bend, to_end) : std::string();
}

} // namespace kerbside
