#include "autopilot/autopilot.hpp"

#include "platform/physics/physics.hpp"
#include "props/traffic_light.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

namespace {

constexpr float kHalfLength = 2.2f; // from a car's centre to its front bumper
constexpr float kWheelBase = 2.7f;
constexpr float kComfort = 2.0f; // m/s², braking for a stop

Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}

void collect_zones(Object& o, std::vector<Object*>& stops,
                   std::vector<std::pair<const TrafficLight*, Object*>>& lights) {
    if (o.tag() == "stopsign") stops.push_back(&o);
    if (auto* light = o.get<TrafficLight>())
        for (Object* z : light->redZones)
            if (z) lights.emplace_back(light, z);
    for (Object* c : o.children())
        collect_zones(*c, stops, lights);
}

// Half the depth of a zone's box along `forward`.
float half_depth(Object& zone, Vec3 forward) {
    auto* box = zone.get<BoxCollider>();
    if (!box) return 1;
    Transform w = zone.world();
    Vec3 size = box->size() * w.scale;
    Vec3 local = w.rotation.conjugate().rotate(forward);
    return 0.5f * (std::abs(local.x) * size.x + std::abs(local.z) * size.z);
}

} // namespace

Autopilot::Autopilot(const LevelInfo& level, Settings settings)
    : settings_(settings), level_(level) {
    collect_zones(level.object(), stops_, lights_);
    std::vector<Vec3> line;
    if (level.start) line.push_back(flat(level.start->world_position()));
    for (Object* p : level.route)
        if (p) line.push_back(flat(p->world_position()));
    if (level.end) line.push_back(flat(level.end->world_position()));
    // Beside the line, on its right: a corner takes the meeting point of its two offset legs.
    // The last leg, into the end, runs on the line.
    for (std::size_t i = 0; i < line.size(); ++i) {
        Vec3 p = line[i];
        if (i == 0 || i + 1 >= line.size()) {
            points_.push_back(p);
            continue;
        }
        Vec3 a = normalized(line[i] - line[i - 1]), b = normalized(line[i + 1] - line[i]);
        Vec3 na{a.z, 0, -a.x}, nb{b.z, 0, -b.x}; // right of each leg
        bool last_leg = i + 2 >= line.size();
        if (last_leg) {
            points_.push_back(p + na * settings_.lane_offset);
            continue;
        }
        Vec3 n = na + nb;
        float k = 1 + dot(na, nb);
        points_.push_back(k > 0.1f ? p + n * (settings_.lane_offset / k)
                                   : p + na * settings_.lane_offset);
    }
    along_.push_back(0);
    for (std::size_t i = 1; i < points_.size(); ++i)
        along_.push_back(along_.back() + length(points_[i] - points_[i - 1]));
}

float Autopilot::point_distance(std::size_t index) const {
    return index < along_.size() ? along_[index] : along_.empty() ? 0 : along_.back();
}

Vec3 Autopilot::point_at(float s) const {
    if (points_.empty()) return {};
    if (s <= 0) return points_.front();
    for (std::size_t i = 1; i < points_.size(); ++i)
        if (s <= along_[i]) {
            float seg = along_[i] - along_[i - 1];
            return lerp(points_[i - 1], points_[i], seg > 0 ? (s - along_[i - 1]) / seg : 0);
        }
    // Past the end: straight on along the last leg.
    Vec3 d = points_.size() > 1 ? normalized(points_.back() - points_[points_.size() - 2]) : Vec3{};
    return points_.back() + d * (s - along_.back());
}

float Autopilot::corner_limit(float s) const {
    float limit = 1e9f;
    for (std::size_t i = 1; i + 1 < points_.size(); ++i) {
        float to = along_[i] - s;
        if (to < -6 || to > 30) continue;
        Vec3 a = normalized(points_[i] - points_[i - 1]),
             b = normalized(points_[i + 1] - points_[i]);
        if (dot(a, b) > 0.85f) continue; // nearly straight on
        float v = settings_.corner_kmh / 3.6f;
        float allowed = std::sqrt(v * v + 2 * kComfort * std::max(0.0f, to - 4)) * 3.6f;
        limit = std::min(limit, allowed);
    }
    return limit;
}

Autopilot::Hold Autopilot::next_hold(Vec3 front, Vec3 forward, float speed, float traffic_gap) {
    Hold best;
    Vec3 right{forward.z, 0, -forward.x};
    // Where the car's front would stop for `zone`: short of it (a light), or inside it near its
    // end (a stop sign); 1e9 when the zone is not on the lane ahead.
    auto stop_distance = [&](Object& zone, bool inside) {
        Vec3 d = flat(zone.world_position()) - front;
        float ahead = dot(d, forward), side = std::abs(dot(d, right));
        if (side > 2.8f || ahead < -6 || ahead > 45) return 1e9f;
        float depth = half_depth(zone, forward);
        return inside ? ahead + depth - 0.6f : ahead - depth - 1.6f;
    };
    if (settings_.obey_stops)
        for (Object* z : stops_) {
            if (stopped_at_.count(z)) continue;
            float d = stop_distance(*z, true);
            if (d > -0.8f && d < best.distance) best = {d, z, true};
        }
    if (settings_.obey_lights || settings_.run_red)
        for (auto& [light, z] : lights_) {
            if (settings_.run_red) {
                // Through on red; short of the line while it is not.
                if (light->phase() == TrafficLight::Phase::Red) continue;
                float d = stop_distance(*z, false);
                if (d > -0.9f && d < best.distance) best = {d, z, false};
                continue;
            }
            if (light->phase() == TrafficLight::Phase::Green) {
                stopping_for_.erase(z);
                continue;
            }
            float d = stop_distance(*z, false);
            if (d < -1.4f || d >= best.distance) continue;
            // On amber it goes on when it could not stop in comfort, unless a car ahead would
            // hold it up on the way over the junction; on red it stops. Once it brakes for a
            // light it stops there: slower, it would otherwise find it could no longer stop.
            // A car that stands (behind another at the line) does not set off on amber.
            if (light->phase() == TrafficLight::Phase::Amber && !stopping_for_.count(z) &&
                speed > 3 && d < speed * speed / 6 + 1.5f && traffic_gap > d + 14)
                continue;
            stopping_for_.insert(z);
            best = {d, z, false};
        }
    return best;
}

float Autopilot::traffic_gap(Vec3 pos, Vec3 forward) const {
    float best = 1e9f;
    Vec3 front = pos + forward * kHalfLength;
    for (const Seen& o : seen_) {
        Vec3 at = flat(o.position);
        // A car behind this one's front is not in its way.
        if (dot(at - front, forward) < -1.5f) continue;
        Vec3 f = normalized(flat(o.forward));
        // Its body now, and the way it is about to drive.
        std::vector<Vec3> probes;
        for (float end : {-2.1f, 0.0f, 2.1f})
            probes.push_back(at + f * end);
        for (Vec3 w : o.way)
            probes.push_back(flat(w));
        for (Vec3 q : probes)
            // Along this car's own line ahead, sampled every metre.
            for (float s = 0; s <= 35; s += 1) {
                Vec3 l = point_at(progress_ + kHalfLength + s);
                if (length(q - l) < 2.3f) {
                    best = std::min(best, s - 4.5f);
                    break;
                }
            }
    }
    return best;
}

DriveControls Autopilot::drive(const VehicleController& car, double dt) {
    DriveControls c;
    Transform w = car.object().world();
    Vec3 pos = flat(w.position);
    Vec3 forward = normalized(flat(w.rotation.rotate({0, 0, 1})));
    Vec3 front = pos + forward * kHalfLength;

    // Progress: the nearest point of the line, searched a little ahead of the last one.
    float best_d = 1e18f, best_s = progress_;
    for (std::size_t i = 1; i < points_.size(); ++i) {
        if (started_ && along_[i] < progress_ - 2) continue;
        if (started_ && along_[i - 1] > progress_ + 30) break;
        Vec3 a = points_[i - 1], b = points_[i];
        Vec3 ab = b - a;
        float len2 = dot(ab, ab);
        float t = len2 > 0 ? std::clamp(dot(pos - a, ab) / len2, 0.0f, 1.0f) : 0;
        Vec3 q = a + ab * t;
        float d = length(pos - q);
        if (d < best_d) best_d = d, best_s = along_[i - 1] + t * std::sqrt(len2);
    }
    progress_ = started_ ? std::max(progress_, best_s) : best_s;
    started_ = true;

    // Steering: pure pursuit of a point a little ahead on the line.
    float v = car.speed_kmh() / 3.6f;
    float look = std::max(settings_.look_ahead, v * 0.7f);
    Vec3 target = point_at(progress_ + look);
    Vec3 to = target - pos;
    Vec3 right{forward.z, 0, -forward.x};
    float alpha = std::atan2(dot(to, right), dot(to, forward));
    float wheel = std::atan(2 * kWheelBase * std::sin(alpha) / std::max(1.0f, length(to)));
    float max_steer = car.max_steer_degrees * 3.14159265f / 180;
    c.steer = std::clamp(max_steer > 0 ? wheel / max_steer : 0, -1.0f, 1.0f);

    // Speed: the lowest of the set speed, the corner ahead, the stop ahead and the end.
    float want = settings_.speed_kmh;
    want = std::min(want, corner_limit(progress_));
    float to_end = (along_.empty() ? 0 : along_.back()) - progress_ - 0.3f;
    want = std::min(want, std::sqrt(2 * kComfort * std::max(0.0f, to_end)) * 3.6f);
    float gap = seen_.empty() ? 1e9f : traffic_gap(pos, forward);
    Hold hold = next_hold(front, forward, car.speed_kmh() / 3.6f, gap);
    if (hold.zone)
        want = std::min(want, std::sqrt(2 * kComfort * std::max(0.0f, hold.distance)) * 3.6f);
    {
        if (gap < 1e8f) {
            // Waiting for a car that crosses: short of the lights' line, not over their zones.
            for (auto& [light, z] : lights_) {
                Vec3 d = flat(z->world_position()) - front;
                float ahead = dot(d, forward), side = std::abs(dot(d, right));
                if (side > 2.8f || ahead < 0 || ahead > 45) continue;
                float line = ahead - half_depth(*z, forward) - 1.6f;
                if (line > -1.4f && line < gap + half_depth(*z, forward) * 2 + 6)
                    gap = std::min(gap, line);
            }
            want = std::min(want, std::sqrt(2 * kComfort * std::max(0.0f, gap)) * 3.6f);
        }
    }
    if (hold.zone && hold.stop_sign && hold.distance < 1.0f && car.speed_kmh() < 0.5f) {
        if (waiting_at_ != hold.zone) waiting_at_ = hold.zone, waited_ = 0;
        waited_ += dt;
        if (waited_ >= settings_.stop_seconds) stopped_at_.insert(hold.zone);
        want = 0;
    }

    float now = car.speed_kmh();
    if (want < 0.5f && now < 2.0f) {
        c.handbrake = true; // a held brake would reverse from a standstill
        return c;
    }
    float err = want - now;
    // Enough throttle to hold the speed against rolling, plus a share of the shortfall; it
    // closes on the set speed from below and does not overshoot it.
    if (err > 0)
        c.throttle = std::clamp(0.12f + err * 0.1f, 0.0f, 1.0f) * (err < 0.3f ? err / 0.3f : 1.0f);
    else if (err < -0.8f)
        c.brake = std::clamp(-err * 0.25f, 0.0f, 1.0f);
    return c;
}

bool Autopilot::arrived(const VehicleController& car) const {
    float to_end = (along_.empty() ? 0 : along_.back()) - progress_;
    return to_end < 1.5f && car.speed_kmh() < 0.5f;
}

} // namespace kerbside
