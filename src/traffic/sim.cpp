/*
 * Drives each car along its lanes in fixed steps. A step first sorts the active cars into a grid,
 * then works out an acceleration for each from its lane's limit, the gate at the next ruled lane
 * and the nearest thing ahead, and then moves them all and, once a second, tries to bring absent
 * cars back. Right of way runs through shared counts: a car let into a ruled lane is counted in
 * holders_, which keeps others out of the lanes that conflict with it until release gives the
 * place back. The grid keeps the positions from the start of the step, and later look-ups read it
 * until the next rebuild. Random draws are made in a set order, so adding or moving one changes
 * the rest of a replay.
 */
#include "traffic/sim.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside::traffic {

namespace {

constexpr int kPaints = 8;

Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}

// A quarter turn on the ground that keeps the length: forward (0, 0, 1) gives (1, 0, 0).
Vec3 side_of(Vec3 f) {
    return {f.z, 0, -f.x};
}

} // namespace

bool footprints_overlap(Vec3 ca, Vec3 fa, Vec3 cb, Vec3 fb, float half_len, float half_wid,
                        float margin) {
    fa = normalized(flat(fa));
    fb = normalized(flat(fb));
    Vec3 d = flat(cb - ca);
    float hl = half_len + margin, hw = half_wid + margin;
    Vec3 axes[4] = {fa, side_of(fa), fb, side_of(fb)};
    for (Vec3 ax : axes) {
        // Half the length of a rectangle's shadow on the axis: hl when the axis runs along the
        // car, hw when it runs across, a mix of both in between.
        auto extent = [&](Vec3 f) {
            return hl * std::abs(dot(f, ax)) + hw * std::abs(dot(side_of(f), ax));
        };
        if (std::abs(dot(d, ax)) > extent(fa) + extent(fb)) return false;
    }
    return true;
}

// The network and the random generator are held by reference and must outlive the sim. Cars are
// placed one after another, each checked against those already standing, so some may stay inactive
// when the starts fill up; step_with tries those again.
Sim::Sim(const Network& net, std::vector<Vec3> starts, int cars, Random& random, Params params)
    : net_(net), starts_(std::move(starts)), random_(random), params_(params) {
    for (int i = 0; i < net_.size(); ++i)
        light_count_ = std::max(light_count_, net_.lane(i).layout.light + 1);
    holders_.assign(static_cast<std::size_t>(net_.size()), 0);
    // The grid reaches 50 m past the network on every side. A network 100 m wide gives 200 / 16 =
    // 12.5, rounded up to 13 cells.
    grid_low_ = net_.low() - Vec3{50, 0, 50};
    Vec3 high = net_.high() + Vec3{50, 0, 50};
    grid_w_ = std::max(1, static_cast<int>(std::ceil((high.x - grid_low_.x) / cell_)));
    grid_h_ = std::max(1, static_cast<int>(std::ceil((high.z - grid_low_.z) / cell_)));
    head_.assign(static_cast<std::size_t>(grid_w_) * static_cast<std::size_t>(grid_h_), -1);
    cars_.resize(static_cast<std::size_t>(std::max(0, cars)));
    for (auto& car : cars_)
        spawn(car);
}

int Sim::waiting_to_start() const {
    return static_cast<int>(
        std::count_if(cars_.begin(), cars_.end(), [](const Car& c) { return !c.active; }));
}

void Sim::place(int i, int lane, float s, float v) {
    if (i < 0 || i >= static_cast<int>(cars_.size()) || lane < 0 || lane >= net_.size()) return;
    Car& car = cars_[static_cast<std::size_t>(i)];
    // Any right of way from the old place goes back first; otherwise its count would go on
    // blocking the conflicting lanes.
    release(car);
    car.active = true;
    car.lane = lane;
    car.s = std::clamp(s, 0.0f, net_.lane(lane).length);
    car.v = std::max(0.0f, v);
    car.waited = 0;
    choose_next(car);
    update_pose(car);
}

// Makes up to six tries, each with a random start and a random lane near it. It sets the grant to
// -1 without touching holders_, so the car handed in must not hold one; step_with releases a car's
// grant before taking it off the road.
bool Sim::spawn(Car& car) {
    if (starts_.empty() || net_.size() == 0) return false;
    for (int attempt = 0; attempt < 6; ++attempt) {
        Vec3 at =
            starts_[static_cast<std::size_t>(random_.range(0, static_cast<int>(starts_.size())))];
        // Ruled lanes are left out so that no car appears in the middle of a junction without
        // having been let in.
        std::vector<Network::Nearest> lanes;
        for (auto& n : net_.near(at, 4))
            if (net_.lane(n.lane).layout.rule == Rule::None) lanes.push_back(n);
        if (lanes.empty()) continue;
        const Network::Nearest& pick =
            lanes[static_cast<std::size_t>(random_.range(0, static_cast<int>(lanes.size())))];
        Vec3 p = net_.point_at(pick.lane, pick.s);
        bool clear = true;
        auto check = [&](const Car& other) {
            if (&other != &car && other.active &&
                length(flat(other.position - p)) < params_.spawn_clear)
                clear = false;
        };
        // While the town fills at the start there is no grid yet; after that the grid answers.
        if (grid_ready_)
            near_cars(p, params_.spawn_clear,
                      [&](int j) { check(cars_[static_cast<std::size_t>(j)]); });
        else
            for (const Car& other : cars_)
                check(other);
        if (!clear) continue;
        car.active = true;
        car.lane = pick.lane;
        // The front goes at least one car length along, so that the whole body lies on the lane; a
        // lane shorter than a car puts the front at its end.
        car.s = std::min(std::max(pick.s, params_.car_length), net_.lane(pick.lane).length);
        car.v = 0;
        car.a = 0;
        car.grant = -1;
        car.waited = 0;
        car.model = random_.range(1, 6);
        car.paint = random_.range(0, kPaints);
        choose_next(car);
        update_pose(car);
        return true;
    }
    car.active = false;
    return false;
}

// Picks at random among the lanes that follow. A dead end gives -1 and draws no random number.
void Sim::choose_next(Car& car) {
    const auto& next = net_.lane(car.lane).next;
    car.next =
        next.empty()
            ? -1
            : next[static_cast<std::size_t>(random_.range(0, static_cast<int>(next.size())))];
}

// Takes the car out of the count for its granted lane. Calling it without a grant does no harm,
// and the grant is cleared either way, so a second call cannot count down twice.
void Sim::release(Car& car) {
    if (car.grant >= 0 && holders_[static_cast<std::size_t>(car.grant)] > 0)
        --holders_[static_cast<std::size_t>(car.grant)];
    car.grant = -1;
}

// car.s is the front of the car, so the centre is looked up half a length further back, and the
// heading is the line from centre to front; in a bend the body therefore turns gradually. With a
// 4.2 m car at s = 1 the centre lies 1.1 m before the lane's first point.
void Sim::update_pose(Car& car) {
    const Lane& lane = net_.lane(car.lane);
    float half = params_.car_length / 2;
    Vec3 front = net_.point_at(car.lane, car.s);
    Vec3 centre;
    if (car.s >= half) {
        centre = net_.point_at(car.lane, car.s - half);
    } else {
        // The back half still on the lane before: extend this lane's first stretch backwards.
        centre = net_.point_at(car.lane, 0) + net_.direction_at(car.lane, 0) * (car.s - half);
    }
    Vec3 f = front - centre;
    // When the two points all but coincide there is no line to normalize, so the lane's own
    // direction stands in.
    car.forward = length(f) > 0.01f ? normalized(f) : net_.direction_at(car.lane, car.s);
    car.position = centre;
    // A car signals over the last 30 m before a turning lane and keeps signalling in a ruled one
    // until 2 m from its end.
    int signal = 0;
    if (lane.layout.rule != Rule::None && lane.layout.turn != 0 && car.s < lane.length - 2)
        signal = lane.layout.turn;
    else if (car.next >= 0 && net_.lane(car.next).layout.turn != 0 && lane.length - car.s < 30)
        signal = net_.lane(car.next).layout.turn;
    car.signal = signal;
    car.braking = car.a < -0.4f || car.v < 0.05f;
}

// Each cell is a linked list: head_ has the first car, link_ the next one in the same cell, and -1
// ends it. If cars 3 and 7 share a cell, head_ says 7, link_[7] is 3 and link_[3] is -1. Inactive
// cars are left out, so the look-ups never meet them.
void Sim::rebuild_grid() {
    grid_ready_ = true;
    std::fill(head_.begin(), head_.end(), -1);
    link_.assign(cars_.size(), -1);
    for (std::size_t i = 0; i < cars_.size(); ++i) {
        if (!cars_[i].active) continue;
        int cx = std::clamp(static_cast<int>((cars_[i].position.x - grid_low_.x) / cell_), 0,
                            grid_w_ - 1);
        int cz = std::clamp(static_cast<int>((cars_[i].position.z - grid_low_.z) / cell_), 0,
                            grid_h_ - 1);
        std::size_t c = static_cast<std::size_t>(cz) * static_cast<std::size_t>(grid_w_) +
                        static_cast<std::size_t>(cx);
        link_[i] = head_[c];
        head_[c] = static_cast<int>(i);
    }
}

// Visits every car in the cells that the square around the point touches, so some lie beyond the
// radius and callers must test the distance themselves. With 16 m cells, a point 20 m from the low
// edge and a radius of 12 covers 8 to 32 m, cells 0 to 2. Positions outside the grid are clamped
// to its edge cells, just as rebuild_grid does, so they still find each other.
template <class Visit>
void Sim::near_cars(Vec3 p, float radius, Visit&& visit) const {
    int x0 = std::clamp(static_cast<int>((p.x - radius - grid_low_.x) / cell_), 0, grid_w_ - 1);
    int x1 = std::clamp(static_cast<int>((p.x + radius - grid_low_.x) / cell_), 0, grid_w_ - 1);
    int z0 = std::clamp(static_cast<int>((p.z - radius - grid_low_.z) / cell_), 0, grid_h_ - 1);
    int z1 = std::clamp(static_cast<int>((p.z + radius - grid_low_.z) / cell_), 0, grid_h_ - 1);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
            for (int i = head_[static_cast<std::size_t>(z) * static_cast<std::size_t>(grid_w_) +
                               static_cast<std::size_t>(x)];
                 i >= 0; i = link_[static_cast<std::size_t>(i)])
                visit(i);
}

// Moves the player's car on in a straight line at its present velocity and tests its rear, centre
// and front against the lane's path every half second. With a look of 5 s that is 11 moments,
// which at 10 m/s lie 5 m apart. The path counts from 1 m before the stop line, so a player beside
// the approach alone does not hold the car.
bool Sim::player_near_path(int lane_index, const Player& player) const {
    if (!player.present) return false;
    const Lane& lane = net_.lane(lane_index);
    float from = std::max(0.0f, lane.layout.stop - 1);
    Vec3 f = normalized(flat(player.forward));
    for (float t = 0; t <= params_.player_look + 1e-3f; t += 0.5f) {
        Vec3 p = flat(player.position + player.velocity * t);
        for (float end : {-2.1f, 0.0f, 2.1f})
            if (project(lane, p + f * end, from).lateral < params_.player_clear) return true;
    }
    return false;
}

// Answers whether the lane may be taken now but takes nothing: the caller records the grant. The
// lane's own rule comes first, then the conflicting lanes, then the player; Yield and None add no
// wait of their own.
bool Sim::may_enter(int index, int lane_index, float distance, const Player& player) {
    const Car& car = cars_[static_cast<std::size_t>(index)];
    const Lane& lane = net_.lane(lane_index);
    switch (lane.layout.rule) {
    case Rule::Light: {
        int li = lane.layout.light;
        // A light index with no phase counts as red, so the car waits.
        Light phase = li >= 0 && li < static_cast<int>(lights_.size())
                          ? lights_[static_cast<std::size_t>(li)]
                          : Light::Red;
        // At amber the limit is v² / (2 * 2.2 * 1.4) with the default braking: at 10 m/s a car
        // more than 16.2 m from the line stops, a nearer one may go on.
        if (phase == Light::Red) return false;
        // At amber only a car that could not stop in comfort goes on.
        if (phase == Light::Amber && distance > car.v * car.v / (2 * params_.comfort_brake * 1.4f))
            return false;
        break;
    }
    case Rule::Stop:
        if (car.waited < params_.stop_wait) return false;
        break;
    case Rule::Yield:
    case Rule::None:
        break;
    }
    // Grants are counted the moment accel_for gives them, so a car handled earlier in this same
    // step already blocks the conflicting lanes for those after it.
    for (int c : lane.conflicts)
        if (holders_[static_cast<std::size_t>(c)] > 0) return false;
    // A player's car queued behind this one is no reason to wait for it.
    bool behind = player.present && dot(flat(player.position - car.position), car.forward) < 0 &&
                  dot(normalized(flat(player.forward)), car.forward) > 0.7f;
    // To be ignored the player must be behind this car's centre and also head within about 45
    // degrees of its direction; one coming across from behind still counts.
    if (!behind && player_near_path(lane_index, player)) return false;
    return true;
}

// Drops the earlier crossings and finds them afresh; null leaves every lane with an empty list.
void Sim::set_walkers(const Walkers* walkers) {
    walkers_ = walkers;
    lane_crossings_.assign(static_cast<std::size_t>(net_.size()), {});
    if (!walkers) return;
    for (int way : walkers->crossings()) {
        const WalkwayLayout& c = walkers->way(way);
        Vec3 a = flat(c.points.front()), b = flat(c.points.back());
        Vec3 mid = (a + b) * 0.5f;
        Vec3 ab = b - a;
        // Lanes near the crossing whose path cuts its line.
        for (auto& near : net_.near(mid, length(ab) / 2 + 1)) {
            const Lane& lane = net_.lane(near.lane);
            for (std::size_t i = 1; i < lane.layout.points.size(); ++i) {
                Vec3 p = flat(lane.layout.points[i - 1]), q = flat(lane.layout.points[i]);
                Vec3 pq = q - p;
                // The cross product of the two directions. Near zero they run parallel, and
                // dividing by it would give no usable point.
                float den = pq.x * ab.z - pq.z * ab.x;
                if (std::abs(den) < 1e-6f) continue;
                Vec3 ap = a - p;
                float t = (ap.x * ab.z - ap.z * ab.x) / den; // along the lane's segment
                float u = (ap.x * pq.z - ap.z * pq.x) / den; // along the crossing
                // Both fractions must lie within their segments. A lane from (0, 0) to (0, 10) in
                // x and z and a crossing from (-3, 4) to (3, 4) give den = -60, t = 0.4 and u =
                // 0.5: the cut is 4 m along the lane and halfway over the crossing.
                if (t < 0 || t > 1 || u < 0 || u > 1) continue;
                auto& list = lane_crossings_[static_cast<std::size_t>(near.lane)];
                float s = lane.along[i - 1] + t * length(pq);
                // A crossing is kept once per lane, at the first cut found along it, even if a cut
                // at a shared point shows up in two segments.
                bool known = false;
                for (auto& lc : list)
                    known = known || lc.way == way;
                if (!known) list.push_back({way, s});
            }
        }
    }
}

// The shared empty list lets a reference be returned for a lane out of range or before any walkers
// were set.
const std::vector<LaneCrossing>& Sim::crossings_on(int lane) const {
    static const std::vector<LaneCrossing> none;
    if (lane < 0 || lane >= static_cast<int>(lane_crossings_.size())) return none;
    return lane_crossings_[static_cast<std::size_t>(lane)];
}

// Collects what lies ahead on the current lane and the next one, and keeps the smallest gap with
// its speed. When nothing is found the gap stays at 1e9, which accel_for takes as a free road.
Sim::Ahead Sim::ahead(int index, const Player& player) const {
    const Car& car = cars_[static_cast<std::size_t>(index)];
    const Lane& lane = net_.lane(car.lane);
    const float len = params_.car_length;
    Ahead best;
    // Speed is cut off at zero, so something coming towards the car is treated as standing still.
    auto consider = [&](float gap, float speed) {
        if (gap < best.gap) best = {gap, std::max(0.0f, speed)};
    };
    // How far along this car's way (from its front) a point lies, when the point is on it.
    auto along_way = [&](Vec3 p, float reach, float& dist) {
        PathHit here = project(lane, p, car.s);
        if (here.lateral < reach && here.s > car.s - 0.5f) {
            dist = here.s - car.s;
            return true;
        }
        // On the next lane the rest of the current one is added: at 40 m on a 50 m lane, a point 5
        // m into the next is 15 m away.
        if (car.next >= 0) {
            PathHit there = project(net_.lane(car.next), p, 0);
            if (there.lateral < reach) {
                dist = lane.length - car.s + there.s;
                return true;
            }
        }
        return false;
    };
    near_cars(car.position, 40, [&](int j) {
        if (j == index) return;
        const Car& o = cars_[static_cast<std::size_t>(j)];
        // Both distances are of car fronts, so one car length comes off to reach the other's rear:
        // fronts at 20 and 30 m leave 10 - 4.2 = 5.8 m.
        if (o.lane == car.lane && o.s > car.s) {
            consider(o.s - car.s - len, o.v);
        } else if (car.next >= 0 && o.lane == car.next) {
            consider(lane.length - car.s + o.s - len, o.v);
        } else if (float along = dot(flat(o.position - car.position), car.forward); along > 0) {
            // A car on another lane that stands in this one's way (a merge, a crossing). No way
            // turns tighter than a quarter circle: a car further aside than ahead is not on it.
            Vec3 rel = flat(o.position - car.position);
            // The size of the cross product with the unit forward is the distance to the side. A
            // car 4 m ahead and 8 m aside is dropped, since 8 > 4 + 3; at 6 m aside it goes on to
            // the path test.
            float aside = std::abs(rel.x * car.forward.z - rel.z * car.forward.x);
            if (aside > along + 3) return;
            float dist = 0;
            // The distance found is to the other car's centre, hence half a length off. Its speed
            // counts only as far as it goes this car's way, so one crossing at a right angle
            // counts as standing.
            if (along_way(o.position, params_.car_width, dist))
                consider(dist - len / 2, dot(o.forward, car.forward) * o.v);
        }
    });
    if (walkers_) {
        // Someone on a crossing ahead, or at a zebra's kerb while this car can still stop for
        // them comfortably and is not yet standing for someone else: it stops short of the
        // stripes. (At the lights people wait for their own phase.)
        const float stripe = walkers_->params().stripe;
        // For people still waiting at a zebra, a car at 10 m/s gives way from more than 100 / 4.4
        // + 1 = 23.7 m before the stripes; nearer than that it drives on. A crossing in use holds
        // it at any distance short of the stripes.
        auto crossing = [&](const LaneCrossing& lc, float dist) {
            float to_stripe = dist - stripe;
            if (to_stripe < 0) return; // already on it: clear it
            if (walkers_->busy(lc.way) ||
                (walkers_->awaited(lc.way) &&
                 walkers_->way(lc.way).crossing == CrossingKind::Zebra && car.v > 0.5f &&
                 to_stripe > car.v * car.v / (2 * params_.comfort_brake) + 1))
                consider(to_stripe - 0.5f, 0);
        };
        for (auto& lc : crossings_on(car.lane))
            if (lc.s > car.s - stripe) crossing(lc, lc.s - car.s);
        if (car.next >= 0)
            for (auto& lc : crossings_on(car.next))
                crossing(lc, lane.length - car.s + lc.s);
    }
    if (player.present) {
        Vec3 f = normalized(flat(player.forward));
        float speed = dot(flat(player.velocity), car.forward);
        // Rear, centre and front are tested apart, so a player's car standing across the lane is
        // found even if just one end reaches into it. The centre's distance is shortened by the
        // 2.1 m half length; the ends are taken as they are.
        for (float end : {-2.1f, 0.0f, 2.1f}) {
            Vec3 p = flat(player.position) + f * end;
            if (dot(p - car.position, car.forward) <= 0) continue;
            float dist = 0;
            if (along_way(p, params_.car_width + 0.2f, dist))
                consider(dist - (end == 0 ? 2.1f : 0.0f), speed);
        }
    }
    return best;
}

// Works out the acceleration by the Intelligent Driver Model from a target speed and one gap, the
// nearer of the stop line and whatever ahead finds. It also changes state on the way: it gives and
// takes back grants and counts the wait at a stop sign, so it must run once per car and step.
float Sim::accel_for(int index, const Player& player) {
    Car& car = cars_[static_cast<std::size_t>(index)];
    const Lane& lane = net_.lane(car.lane);
    const float share = params_.speed_share / 3.6f;
    // Kilometres per hour become metres per second: 50 * 0.6 / 3.6 = 8.3. The floor of 1 m/s keeps
    // the division by v0 below sound for a limit of zero.
    float v0 = std::max(1.0f, lane.layout.limit_kmh * share);
    float to_end = lane.length - car.s;
    if (car.next >= 0) {
        // Before a slower lane the target falls along a comfortable braking curve that ends 1 m
        // early. For a next lane of 30 km/h, 5 m/s, the cap 11 m before the end is sqrt(25 + 4.4 *
        // 10) = 8.3 m/s.
        float v_next = std::max(1.0f, net_.lane(car.next).layout.limit_kmh * share);
        if (v_next < v0)
            v0 = std::min(v0, std::sqrt(v_next * v_next +
                                        2 * params_.comfort_brake * std::max(0.0f, to_end - 1)));
    }
    float gap = 1e9f, lead_v = 0;
    // The ruled lane ahead that this car has not been let into, and the way to its stop line.
    int gate = -1;
    float gate_d = 0;
    // The 0.3 m lets a car that rolled slightly over the line still be held there; further on it
    // is in the junction and must clear it.
    if (lane.layout.rule != Rule::None && car.grant != car.lane &&
        car.s <= lane.layout.stop + 0.3f) {
        gate = car.lane;
        gate_d = lane.layout.stop - car.s;
    } else if (car.next >= 0 && net_.lane(car.next).layout.rule != Rule::None &&
               car.grant != car.next) {
        gate = car.next;
        gate_d = to_end + net_.lane(car.next).layout.stop;
    }
    // A green that turned amber or red before the car reached the line: it stops if it can.
    if (car.grant >= 0 && gate < 0) {
        const Lane& g = net_.lane(car.grant);
        float d = car.grant == car.lane ? g.layout.stop - car.s : to_end + g.layout.stop;
        if (g.layout.rule == Rule::Light && d > 0.5f) {
            int li = g.layout.light;
            Light phase = li >= 0 && li < static_cast<int>(lights_.size())
                              ? lights_[static_cast<std::size_t>(li)]
                              : Light::Red;
            if (phase != Light::Green &&
                d > car.v * car.v / (2 * params_.comfort_brake * 1.4f) + 1) {
                // The gate has to be copied before release clears the grant. From here the car is
                // held at the line like one that was not let in, and the conflicting lanes are
                // free for others at once.
                gate = car.grant;
                gate_d = d;
                release(car);
            }
        }
    }
    if (gate >= 0) {
        const Lane& g = net_.lane(gate);
        // The wait grows only while the car stands within 2.5 m of the line, so a halt further
        // back in the queue does not count as the full stop.
        if (g.layout.rule == Rule::Stop && gate_d < 2.5f && car.v < 0.05f)
            car.waited += static_cast<float>(step_h_);
        // The lane is asked for no earlier than comfortable braking distance plus 6 m, so that a
        // distant car does not block the others: at 8 m/s that is 64 / 4.4 + 6 = 20.5 m.
        float ask = car.v * car.v / (2 * params_.comfort_brake) + 6;
        if (gate_d <= ask && may_enter(index, gate, gate_d, player)) {
            car.grant = gate;
            ++holders_[static_cast<std::size_t>(gate)];
            car.waited = 0;
        } else {
            // A stop line is no car: the gap kept behind a car is not kept before the line.
            gap = std::max(0.0f, gate_d - 0.3f) + params_.min_gap;
            // The line acts as a standing car. The model comes to rest about min_gap short of a
            // gap's end, so adding min_gap brings the front to about 0.3 m before the line: with
            // 10 m to go the gap is 9.7 + 2.5 = 12.2.
            lead_v = 0;
        }
    }
    Ahead a = ahead(index, player);
    if (a.gap < gap) {
        gap = a.gap;
        lead_v = a.speed;
    }
    float v = car.v;
    // The pull towards the target speed: 1 from standstill, 0 at v0 and negative above it, which
    // slows a car that is too fast.
    float free = 1 - std::pow(v / v0, 4.0f);
    if (gap >= 1e8f) return std::clamp(params_.accel * free, -params_.max_brake, params_.accel);
    // A gap of nothing, or a negative one when bodies overlap, must not reach the division below.
    if (gap <= 0.05f) return -params_.max_brake;
    // The gap wanted at this speed. At 8 m/s behind a car just as fast it is 2.5 + 9.6 = 12.1 m;
    // towards something standing, 64 / 3.51 adds another 18.2. The inner floor keeps it from
    // falling below min_gap when the car ahead pulls away.
    float s_star = params_.min_gap +
                   std::max(0.0f, v * params_.time_gap +
                                      v * (v - lead_v) /
                                          (2 * std::sqrt(params_.accel * params_.comfort_brake)));
    float acc = params_.accel * (free - (s_star / gap) * (s_star / gap));
    return std::clamp(acc, -params_.max_brake, params_.accel);
}

// All accelerations are worked out before any car moves, so every car judges the same moment
// whatever its index. step_h_ must be set before that, because accel_for adds it to the wait at
// stop signs.
void Sim::step_with(double h, const Player& player) {
    ++steps_;
    step_h_ = h;
    rebuild_grid();
    for (std::size_t i = 0; i < cars_.size(); ++i)
        if (cars_[i].active) cars_[i].a = accel_for(static_cast<int>(i), player);
    auto dt = static_cast<float>(h);
    for (auto& car : cars_) {
        if (!car.active) continue;
        float v = std::max(0.0f, car.v + car.a * dt);
        // The distance uses the mean of the old and new speed. As the new speed stops at zero,
        // braking never rolls a car backwards.
        car.s += (car.v + v) * 0.5f * dt;
        car.v = v;
        // The overshoot carries into the next lane, and the loop repeats because one step may pass
        // more than one short lane. The grant ends when its lane has been left behind.
        while (car.active && car.s > net_.lane(car.lane).length) {
            car.s -= net_.lane(car.lane).length;
            if (car.grant == car.lane) release(car);
            if (car.next < 0) {
                // The road ends at the edge of the town: the car leaves, and comes back later.
                release(car);
                car.active = false;
                break;
            }
            car.lane = car.next;
            choose_next(car);
        }
        if (car.active) update_pose(car);
    }
    respawn_clock_ += h;
    // The clock adds up step lengths, so retries follow simulated time and replay the same way.
    if (respawn_clock_ >= 1) {
        respawn_clock_ = 0;
        for (auto& car : cars_)
            if (!car.active) {
                if (!spawn(car)) continue;
                // A car that landed too near the player is taken off again at once and waits for
                // the next try.
                if (player.present &&
                    length(flat(car.position - player.position)) < params_.spawn_player)
                    car.active = false;
            }
    }
}

// The first point is the car's front, so 10 m gives up to 11 points. A slow car has a way only if
// its grant is for the lane it is on or the next.
std::vector<Vec3> Sim::way_ahead(int i, float metres) const {
    std::vector<Vec3> out;
    if (i < 0 || i >= static_cast<int>(cars_.size())) return out;
    const Car& car = cars_[static_cast<std::size_t>(i)];
    if (!car.active) return out;
    bool committed = car.grant >= 0 && (car.grant == car.lane || car.grant == car.next);
    if (car.v < 0.5f && !committed) return out;
    int lane = car.lane;
    float s = car.s;
    for (float d = 0; d <= metres; d += 1) {
        while (lane >= 0 && s > net_.lane(lane).length) {
            s -= net_.lane(lane).length;
            // What follows the next lane has not been chosen yet, so the points end there.
            lane = lane == car.lane ? car.next : -1;
        }
        if (lane < 0) break;
        out.push_back(net_.point_at(lane, s));
        s += 1;
    }
    return out;
}

// The list must be sorted, because each car is looked up in it by binary search. Storage grows to
// the highest index seen, and negative indexes are passed over.
std::vector<int> Contacts::step(const std::vector<int>& touching) {
    std::vector<int> fresh;
    for (int i : touching)
        if (i >= 0 && static_cast<std::size_t>(i) >= apart_.size())
            apart_.resize(static_cast<std::size_t>(i) + 1, -1);
    for (std::size_t i = 0; i < apart_.size(); ++i) {
        bool now = std::binary_search(touching.begin(), touching.end(), static_cast<int>(i));
        int& a = apart_[i];
        // With 30 parted steps, a car that touches again after 30 steps apart is still in the same
        // contact; the 31st sets it back to -1, and the next touch is reported.
        if (now) {
            if (a < 0) fresh.push_back(static_cast<int>(i));
            a = 0;
        } else if (a >= 0 && ++a > parted_) {
            a = -1;
        }
    }
    return fresh;
}

// Takes the player's car to be as large as a traffic car. It reads the grid, so it finds nothing
// before the first step has filled it.
std::vector<int> Sim::touching(const Player& player, float margin) const {
    std::vector<int> out;
    if (!player.present) return out;
    near_cars(player.position, 10, [&](int j) {
        const Car& o = cars_[static_cast<std::size_t>(j)];
        if (footprints_overlap(player.position, player.forward, o.position, o.forward,
                               params_.car_length / 2, params_.car_width / 2, margin))
            out.push_back(j);
    });
    // The grid yields cars by cell, not by index, and Contacts::step needs them in order.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace kerbside::traffic
