#include "autopilot/course_pilot.hpp"

#include "platform/physics/physics.hpp"
#include "platform/runtime/line.hpp"
#include "platform/runtime/schema.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

namespace {

constexpr float kCusp = -0.2f;       // cosine of the turn between two segments that reverses
constexpr float kLegDone = 0.25f;    // metres short of a leg's end that count as there
constexpr float kAimKmh = 4;         // into an obstacle on purpose
constexpr float kBackOff = 2.5f;     // metres backed off an obstacle after the touch
constexpr float kMoving = 0.3f;      // m/s: slower than this stands still
constexpr float kWatch = 3.0f;       // seconds ahead a moving thing's way is foreseen
constexpr float kClearance = 1.6f;   // metres kept from a moving thing, besides its own size
constexpr float kLookAhead = 10.0f;  // metres of its own way it keeps clear
constexpr float kLookForward = 2.3f; // metres along the line to the point steered at
constexpr float kLookBack = 2.8f;    // the same, reversing
constexpr float kCornerAhead = 6.0f; // metres of the line looked at for a turn
constexpr float kCornerKmh = 4.5f;   // through the sharpest turns

Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}

// Half the diagonal of a box seen from above: how far it reaches from its centre.
float reach(Object& o) {
    auto* box = o.get<BoxCollider>();
    if (!box) return 0.5f;
    Vec3 s = box->size() * o.world().scale;
    return 0.5f * std::sqrt(s.x * s.x + s.z * s.z);
}

Vec3 box_centre(Object& o) {
    auto* box = o.get<BoxCollider>();
    Transform w = o.world();
    return flat(w.position + w.rotation.rotate((box ? box->center() : Vec3{}) * w.scale));
}

// The point of the box nearest to `p` (on the ground), seen from above.
Vec3 box_nearest(Object& o, Vec3 p) {
    auto* box = o.get<BoxCollider>();
    if (!box) return box_centre(o);
    Transform w = o.world();
    Vec3 half = box->size() * w.scale * 0.5f;
    Vec3 local = w.rotation.conjugate().rotate(p - box_centre(o));
    local = {std::clamp(local.x, -half.x, half.x), 0, std::clamp(local.z, -half.z, half.z)};
    return flat(box_centre(o) + w.rotation.rotate(local));
}

float box_distance(Object& o, Vec3 p) {
    return length(flat(p) - box_nearest(o, p));
}

bool has_behaviour(const Object& o, std::string_view cls) {
    for (Behaviour* b : o.behaviours())
        if (b->type() && b->type()->name == cls) return true;
    return false;
}

Object* find_route_line(Object& o) {
    if (has_behaviour(o, "NextLine")) return &o;
    for (Object* c : o.children())
        if (Object* found = find_route_line(*c)) return found;
    return nullptr;
}

void collect_solids(Object& o, std::vector<Object*>& solids, std::vector<Object*>& moving) {
    if (auto* box = o.get<BoxCollider>(); box && !box->is_trigger() && o.tag() == "Untagged") {
        RigidBody* body = box->attached_body();
        (body && body->kinematic() ? moving : solids).push_back(&o);
    }
    for (Object* c : o.children())
        collect_solids(*c, solids, moving);
}

// Distance of `p` from the polyline, and how far along it the nearest point lies.
std::pair<float, float> nearest_on(const std::vector<Vec3>& pts, Vec3 p) {
    float best = 1e18f, at = 0, run = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        Vec3 a = flat(pts[i - 1]), ab = flat(pts[i]) - a;
        float len2 = dot(ab, ab), len = std::sqrt(len2);
        float t = len2 > 0 ? std::clamp(dot(p - a, ab) / len2, 0.0f, 1.0f) : 0;
        float d = length(p - (a + ab * t));
        if (d < best) best = d, at = run + t * len;
        run += len;
    }
    return {best, at};
}

} // namespace

std::vector<CoursePilot::Leg> CoursePilot::legs_of(const std::vector<Vec3>& line, Vec3 facing) {
    std::vector<Vec3> pts;
    for (Vec3 p : line)
        if (pts.empty() || length(flat(p - pts.back())) > 0.01f) pts.push_back(p);
    std::vector<Leg> legs;
    if (pts.size() < 2) return legs;
    Vec3 first = normalized(flat(pts[1] - pts[0]));
    legs.push_back({{pts[0]}, dot(first, flat(facing)) < 0});
    for (std::size_t i = 1; i < pts.size(); ++i) {
        legs.back().points.push_back(pts[i]);
        if (i + 1 >= pts.size()) break;
        Vec3 a = normalized(flat(pts[i] - pts[i - 1])), b = normalized(flat(pts[i + 1] - pts[i]));
        if (dot(a, b) < kCusp) legs.push_back({{pts[i]}, !legs.back().reverse});
    }
    return legs;
}

std::vector<Vec3> CoursePilot::route_line(const LevelInfo& level) {
    std::vector<Vec3> line;
    if (Object* route = find_route_line(level.object()))
        for (Object* stretch : route->children())
            if (auto* l = stretch->get<Line>())
                for (Vec3 p : l->points())
                    line.push_back(p);
    if (line.size() >= 2) return line;
    line.clear();
    if (level.start) line.push_back(level.start->world_position());
    for (Object* p : level.route)
        if (p) line.push_back(p->world_position());
    if (level.end) line.push_back(level.end->world_position());
    return line;
}

CoursePilot::CoursePilot(const LevelInfo& level, Settings settings)
    : settings_(settings), line_(route_line(level)) {
    std::vector<Object*> solids, moving;
    collect_solids(level.object(), solids, moving);
    for (Object* o : solids)
        solids_.push_back(o->handle());
    for (Object* o : moving)
        movers_.push_back({o->handle(), box_centre(*o), {}});
}

void CoursePilot::set_settings(Settings s) {
    if (phase_ == Phase::Aim && settings_.hit_obstacle && !s.hit_obstacle) {
        phase_ = Phase::BackOff;
        phase_time_ = 0;
        hit_done_ = true;
    }
    settings_ = s;
}

void CoursePilot::start(const VehicleController& car) {
    started_ = true;
    Transform w = car.object().world();
    legs_ = legs_of(line_, w.rotation.rotate({0, 0, 1}));
    // The axles: where the car's wheels are, front pair first; without them, where the vehicle
    // puts them by default, 0.65 of the box's half length either side of its centre.
    const auto& wheels = car.wheel_positions;
    if (wheels.size() == 4 && wheels[0].z + wheels[1].z > wheels[2].z + wheels[3].z + 0.6f) {
        float front = 0.5f * (wheels[0].z + wheels[1].z), back = 0.5f * (wheels[2].z + wheels[3].z);
        wheel_base_ = (front - back) * w.scale.z;
        rear_ = -back * w.scale.z;
    } else if (auto* box = car.object().get<BoxCollider>()) {
        float half = 0.5f * box->size().z * w.scale.z * 0.65f;
        if (half > 0.3f) wheel_base_ = 2 * half, rear_ = half - box->center().z * w.scale.z;
    }
    along_.clear();
    if (!legs_.empty()) {
        along_.push_back(0);
        const auto& p = legs_[0].points;
        for (std::size_t i = 1; i < p.size(); ++i)
            along_.push_back(along_.back() + length(flat(p[i] - p[i - 1])));
    }
    progress_ = locate(flat(w.position));
    if (settings_.hit_obstacle) choose_target();
}

void CoursePilot::choose_target() {
    if (legs_.empty() || legs_[0].reverse) return;
    float len = leg_length();
    // Best a cone standing on its own beside the way, so that backing off it leaves the way
    // clear; else a parked car on its own; else a cone or a parked car among others; else the
    // side of a wall, which may stand further off.
    for (int pass = 0; pass < 5 && !target_; ++pass) {
        float best = 1e9f;
        for (const Weak<Object>& h : solids_) {
            Object* o = h.get();
            if (!o || o->destroyed() || !o->shown()) continue;
            float size = reach(*o);
            if (pass < 4 && size > (pass % 2 == 0 ? 0.6f : 2.5f)) continue;
            float at = nearest_on(legs_[0].points, box_centre(*o)).second;
            if (pass == 4) {
                // Along a wall: where it comes closest to the way, from 8 m on.
                float closest = 1e9f;
                for (float s = 8; s < len - 6; s += 0.5f)
                    if (float d = box_distance(*o, point_at(s)); d < closest) closest = d, at = s;
            }
            Vec3 aim = box_nearest(*o, point_at(at));
            float gap = length(aim - point_at(at));
            if (at < 8 || at > len - 6 || gap < 0.6f || gap > (pass == 4 ? 7.0f : 3.5f) ||
                at >= best)
                continue;
            bool alone = true;
            for (const Weak<Object>& other : solids_)
                if (Object* p = other.get();
                    p && p != o && box_distance(*p, box_centre(*o)) < size + 1.5f)
                    alone = false;
            if (alone || pass >= 2) {
                best = at, target_ = o->handle();
                target_at_ = at;
                target_point_ = pass == 4 ? aim : box_centre(*o);
            }
        }
    }
}

float CoursePilot::leg_length() const {
    return along_.empty() ? 0 : along_.back();
}

float CoursePilot::locate(Vec3 pos) const {
    if (leg_ >= legs_.size()) return 0;
    const auto& p = legs_[leg_].points;
    float best_d = 1e18f, best_s = progress_;
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (along_[i] < progress_ - 2) continue;
        if (along_[i - 1] > progress_ + 8) break;
        Vec3 a = flat(p[i - 1]), ab = flat(p[i]) - a;
        float len2 = dot(ab, ab);
        float t = len2 > 0 ? std::clamp(dot(pos - a, ab) / len2, 0.0f, 1.0f) : 0;
        float d = length(pos - (a + ab * t));
        if (d < best_d) best_d = d, best_s = along_[i - 1] + t * std::sqrt(len2);
    }
    return best_s;
}

Vec3 CoursePilot::point_at(float s) const {
    const auto& p = legs_[leg_].points;
    if (s <= 0) return flat(p.front());
    for (std::size_t i = 1; i < p.size(); ++i)
        if (s <= along_[i]) {
            float seg = along_[i] - along_[i - 1];
            return flat(lerp(p[i - 1], p[i], seg > 0 ? (s - along_[i - 1]) / seg : 0));
        }
    // Past the end: straight on along the last segment.
    Vec3 d = normalized(flat(p.back() - p[p.size() - 2]));
    return flat(p.back()) + d * (s - along_.back());
}

// Pure pursuit from the rear axle: the arc through the axle, tangent to the car, that meets
// `target`. The same arc serves forwards and backwards.
float CoursePilot::pursuit_steer(const VehicleController& car, Vec3 target) const {
    Transform w = car.object().world();
    Vec3 forward = normalized(flat(w.rotation.rotate({0, 0, 1})));
    Vec3 right{forward.z, 0, -forward.x};
    Vec3 axle = flat(w.position) - forward * rear_;
    Vec3 d = target - axle;
    float d2 = std::max(dot(d, d), 0.01f);
    float curve = 2 * dot(d, right) / d2;
    float wheel = std::atan(wheel_base_ * curve) * 57.29578f;
    return car.max_steer_degrees > 0 ? std::clamp(wheel / car.max_steer_degrees, -1.0f, 1.0f) : 0;
}

DriveControls CoursePilot::hold_speed(const VehicleController& car, float want,
                                      bool reverse) const {
    DriveControls c;
    float v = car.forward_speed_kmh();
    float s = reverse ? -v : v; // in the direction driven
    float go = 0, slow = 0;
    if (s < want) go = std::clamp((reverse ? 0.3f : 0.25f) + 0.12f * (want - s), 0.0f, 1.0f);
    if (s > want + 1.5f) slow = 0.4f;
    // Backwards, the brake pedal drives and the throttle slows the car down.
    (reverse ? c.brake : c.throttle) = go;
    (reverse ? c.throttle : c.brake) = slow;
    return c;
}

bool CoursePilot::something_crossing(Vec3 pos, Vec3 forward, double dt) {
    bool crossing = false;
    for (Mover& m : movers_) {
        Object* o = m.object.get();
        if (!o || o->destroyed() || !o->shown()) continue;
        Vec3 now = box_centre(*o);
        if (dt > 0) m.velocity = (now - m.last) * static_cast<float>(1 / dt);
        m.last = now;
        if (length(m.velocity) < kMoving) continue;
        float keep = reach(*o) + kClearance;
        for (float t = 0; t <= kWatch && !crossing; t += 0.25f) {
            Vec3 p = now + m.velocity * t;
            // Its way against the car's own, from the car to some way ahead.
            for (float s = -2; s <= kLookAhead && !crossing; s += 0.5f) {
                Vec3 q = leg_ < legs_.size() ? point_at(progress_ + s) : pos + forward * s;
                crossing = length(p - q) < keep;
            }
        }
    }
    return crossing;
}

DriveControls CoursePilot::drive(const VehicleController& car, double dt) {
    if (!started_) start(car);
    DriveControls c;
    Transform w = car.object().world();
    Vec3 pos = flat(w.position);
    Vec3 forward = normalized(flat(w.rotation.rotate({0, 0, 1})));
    phase_time_ += dt;
    giving_way_ = something_crossing(pos, forward, dt);
    if (leg_ >= legs_.size()) {
        c.handbrake = true;
        return c;
    }
    float v = car.forward_speed_kmh();

    if (giving_way_ && (phase_ == Phase::Aim || phase_ == Phase::BackOff)) {
        c.handbrake = std::fabs(v) < 1;
        c.brake = v > 1 ? 1.0f : 0.0f;
        c.throttle = v < -1 ? 1.0f : 0.0f;
        return c;
    }
    if (phase_ == Phase::Aim) {
        if (!settings_.hit_obstacle || !target_ || phase_time_ > 20) {
            phase_ = Phase::BackOff, phase_time_ = 0, backed_from_ = pos;
        } else {
            c = hold_speed(car, kAimKmh, false);
            c.steer = aim_steer_ = pursuit_steer(car, target_point_);
            return c;
        }
    }
    if (phase_ == Phase::BackOff) {
        if (phase_time_ < dt * 1.5) backed_from_ = pos;
        if (length(pos - backed_from_) < kBackOff && phase_time_ < 8) {
            // Back along the arc it came in on, away from what it touched.
            c = hold_speed(car, 3, true);
            c.steer = aim_steer_;
            return c;
        }
        phase_ = Phase::Stopping, phase_time_ = 0;
    }

    progress_ = std::max(progress_, locate(pos));
    float left = leg_length() - progress_;
    if (phase_ == Phase::Follow && settings_.hit_obstacle && !hit_done_ && target_ && leg_ == 0 &&
        progress_ >= target_at_ - 6) {
        phase_ = Phase::Aim, phase_time_ = 0;
        return drive(car, 0);
    }
    if (phase_ == Phase::Follow && (left < kLegDone || giving_way_))
        phase_ = Phase::Stopping, phase_time_ = 0;

    if (phase_ == Phase::Stopping) {
        c.steer = car.steer_degrees() / std::max(car.max_steer_degrees, 1.0f);
        if (v > 1)
            c.brake = 1;
        else if (v < -1)
            c.throttle = 1;
        if (std::fabs(v) > 0.2f) return c;
        if (giving_way_) {
            c.handbrake = true;
            return c;
        }
        if (left < kLegDone) {
            // The next leg, or the end of the line.
            ++leg_;
            progress_ = 0;
            if (leg_ >= legs_.size()) return drive(car, 0);
            along_.assign(1, 0);
            const auto& p = legs_[leg_].points;
            for (std::size_t i = 1; i < p.size(); ++i)
                along_.push_back(along_.back() + length(flat(p[i] - p[i - 1])));
            phase_ = Phase::Turning, phase_time_ = 0;
        } else {
            phase_ = Phase::Follow;
        }
    }

    const Leg& now = legs_[leg_];
    float look = now.reverse ? kLookBack : kLookForward;
    float steer = pursuit_steer(car, point_at(progress_ + look));
    if (phase_ == Phase::Turning) {
        // Standing, the wheels turn for the new direction before it moves off.
        c.handbrake = true;
        c.steer = steer;
        if (phase_time_ >= 0.4) phase_ = Phase::Follow;
        return c;
    }
    float want = std::min(now.reverse ? settings_.reverse_kmh : settings_.forward_kmh,
                          std::max(2.5f, (leg_length() - progress_) * 2.5f));
    // Slower where the line turns: the car's corners swing wide of it there.
    Vec3 here = point_at(progress_), soon = point_at(progress_ + kCornerAhead * 0.5f),
         later = point_at(progress_ + kCornerAhead);
    float turn =
        std::acos(std::clamp(dot(normalized(soon - here), normalized(later - soon)), -1.0f, 1.0f));
    float top = now.reverse ? settings_.reverse_kmh : settings_.forward_kmh;
    want = std::min(want, top + (kCornerKmh - top) * std::clamp(turn / 0.6f, 0.0f, 1.0f));
    c = hold_speed(car, want, now.reverse);
    c.steer = steer;
    return c;
}

} // namespace kerbside
