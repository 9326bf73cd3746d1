/*
 * Moves people along a network of walkways and decides when they may step onto a crossing. The
 * constructor joins walkway ends that lie close together by signed link numbers and scatters the
 * walkers, on pavements where there are some. step_with() then times the red lights, sorts the
 * movers into a grid, works out the room ahead of each person, moves everyone and recounts who is
 * on or waiting at each crossing. A person who comes to a crossing stays on the pavement with
 * wait_for set until safe_to_cross() agrees. busy() and awaited() answer from those counts.
 */
#include "traffic/walkers.hpp"

#include "traffic/sim.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside::traffic {

namespace {

Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}

// A link names one end of a walkway: its index plus one, positive for the start and negative for
// the end. Link 3 is the start of walkway 2 and link -3 its end. The one is added because 0 could
// not carry a sign.
int link_way(int link) {
    return std::abs(link) - 1;
}
bool link_at_start(int link) {
    return link > 0;
}

// Whether two rectangles on the ground overlap (centre, unit forward, half length, half width),
// `margin` metres wider all round: separating axes.
bool boxes_overlap(Vec3 ca, Vec3 fa, float la, float wa, Vec3 cb, Vec3 fb, float lb, float wb,
                   float margin) {
    auto side = [](Vec3 f) { return Vec3{f.z, 0, -f.x}; };
    Vec3 d = flat(cb - ca);
    la += margin;
    wa += margin;
    Vec3 axes[4] = {fa, side(fa), fb, side(fb)};
    for (Vec3 ax : axes) {
        // Each box's reach along the axis. The boxes are apart as soon as one axis shows a gap.
        // For half lengths 2 and 3 in line and centres 6 apart, 6 > 5 separates them; with a
        // margin of 1 they just touch, which counts as overlap.
        float ea = la * std::abs(dot(fa, ax)) + wa * std::abs(dot(side(fa), ax));
        float eb = lb * std::abs(dot(fb, ax)) + wb * std::abs(dot(side(fb), ax));
        if (std::abs(dot(d, ax)) > ea + eb) return false;
    }
    return true;
}

} // namespace

// Flattens and measures the walkways, joins their ends, then places the people. Links are indices
// into ways_, so the joining waits until every walkway is in.
Walkers::Walkers(std::vector<WalkwayLayout> ways, int count, Random& random, WalkParams params)
    : random_(random), params_(params) {
    // Starts inside out, so the first point sets both corners. The grid of movers is laid over
    // these bounds.
    low_ = {1e9f, 0, 1e9f};
    high_ = {-1e9f, 0, -1e9f};
    for (auto& layout : ways) {
        Way w;
        for (Vec3& p : layout.points)
            p = flat(p);
        w.layout = std::move(layout);
        // Distance from the start at each point, beginning with 0: points 4 and then 6 apart give
        // 0, 4, 10. point_at() searches this list.
        w.along.push_back(0);
        for (std::size_t i = 1; i < w.layout.points.size(); ++i)
            w.along.push_back(w.along.back() + length(w.layout.points[i] - w.layout.points[i - 1]));
        w.length = w.along.back();
        for (Vec3 p : w.layout.points) {
            low_ = {std::min(low_.x, p.x), 0, std::min(low_.z, p.z)};
            high_ = {std::max(high_.x, p.x), 0, std::max(high_.z, p.z)};
        }
        if (w.layout.light >= 0) light_count_ = std::max(light_count_, w.layout.light + 1);
        ways_.push_back(std::move(w));
    }
    // Ends that meet, found through a grid of the ends so that a town's walkways join in
    // linear time.
    const float j = params_.join;
    // Only the eight buckets around an end are searched besides its own, so `join` must not be
    // larger than this.
    const float bucket = 4;
    std::vector<std::pair<long long, int>> ends; // bucket key, link
    auto key = [&](Vec3 p, int dx, int dz) {
        // floor() rather than a cast, so that cells stay equally wide below zero: -0.25 belongs to
        // cell -1, not 0. The point (9.5, -1) has cells 2 and -1 and so the key 8000005.
        long long cx = static_cast<long long>(std::floor(p.x / bucket)) + dx;
        long long cz = static_cast<long long>(std::floor(p.z / bucket)) + dz;
        return cx * 4'000'003LL + cz;
    };
    auto end_point = [&](int link) {
        const Way& w = ways_[static_cast<std::size_t>(link_way(link))];
        return link_at_start(link) ? w.layout.points.front() : w.layout.points.back();
    };
    for (int i = 0; i < static_cast<int>(ways_.size()); ++i)
        for (int link : {i + 1, -(i + 1)})
            ends.emplace_back(key(end_point(link), 0, 0), link);
    std::sort(ends.begin(), ends.end());
    for (auto [k0, link] : ends) {
        Vec3 p = end_point(link);
        Way& w = ways_[static_cast<std::size_t>(link_way(link))];
        auto& out = link_at_start(link) ? w.at_start : w.at_end;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dz = -1; dz <= 1; ++dz) {
                long long k = key(p, dx, dz);
                // INT32_MIN sorts before any link, so the search lands on the first entry of the
                // bucket.
                auto it = std::lower_bound(ends.begin(), ends.end(), std::make_pair(k, INT32_MIN));
                for (; it != ends.end() && it->first == k; ++it) {
                    int other = it->second;
                    // A walkway is not joined to itself, even if its two ends meet.
                    if (link_way(other) == link_way(link)) continue;
                    if (length(end_point(other) - p) <= j) out.push_back(other);
                }
            }
        // Puts the links in an order that does not depend on which bucket was read first, as
        // choose_next() picks one by a random index.
        std::sort(out.begin(), out.end());
    }
    for (int i = 0; i < static_cast<int>(ways_.size()); ++i)
        if (ways_[static_cast<std::size_t>(i)].layout.crossing != CrossingKind::None)
            crossings_.push_back(i);
    on_.assign(ways_.size(), 0);
    at_kerb_.assign(ways_.size(), 0);
    // -1 means that no red has been seen to begin yet, and safe_to_cross() refuses such a light.
    red_for_.assign(static_cast<std::size_t>(light_count_), -1);

    std::vector<int> pavements;
    for (int i = 0; i < static_cast<int>(ways_.size()); ++i)
        if (ways_[static_cast<std::size_t>(i)].layout.crossing == CrossingKind::None)
            pavements.push_back(i);
    // Without walkways there is nothing to pick a starting place from.
    if (ways_.empty()) count = 0;
    for (int n = 0; n < count; ++n) {
        Walker w;
        // People start on a crossing only if the network has nothing else.
        w.way = pavements.empty() ? random_.range(0, static_cast<int>(ways_.size()))
                                  : pavements[static_cast<std::size_t>(
                                        random_.range(0, static_cast<int>(pavements.size())))];
        w.s = random_.range(0.0f, ways_[static_cast<std::size_t>(w.way)].length);
        w.dir = random_.range(0, 2) == 0 ? 1 : -1;
        w.speed = params_.speed + random_.range(-params_.speed_spread, params_.speed_spread);
        w.figure = random_.range(0, 2);
        w.paint = random_.range(0, 4);
        update_pose(w);
        walkers_.push_back(w);
    }
}

// The position at distance `s` along a walkway, clamped to its ends. With distances 0, 4, 10 and
// `s` 7, the third point is the first beyond it, and the result is halfway between the second and
// third. The walkway needs at least one point.
Vec3 Walkers::point_at(int way, float s) const {
    const Way& w = ways_[static_cast<std::size_t>(way)];
    s = std::clamp(s, 0.0f, w.length);
    auto it = std::upper_bound(w.along.begin(), w.along.end(), s);
    std::size_t i =
        std::min<std::size_t>(static_cast<std::size_t>(it - w.along.begin()), w.along.size() - 1);
    // Only a walkway of a single point gets here.
    if (i == 0) return w.layout.points.front();
    float seg = w.along[i] - w.along[i - 1];
    // Two points on the same spot make a stretch of length 0, which must not be divided by.
    float t = seg > 0 ? (s - w.along[i - 1]) / seg : 0;
    return lerp(w.layout.points[i - 1], w.layout.points[i], t);
}

// The direction from start to end of the stretch that holds `s`, whichever way a person walks;
// update_pose() turns it by `dir`. Needs two points or more.
Vec3 Walkers::direction_at(int way, float s) const {
    const Way& w = ways_[static_cast<std::size_t>(way)];
    s = std::clamp(s, 0.0f, w.length);
    auto it = std::upper_bound(w.along.begin(), w.along.end(), s);
    std::size_t i = std::clamp<std::size_t>(static_cast<std::size_t>(it - w.along.begin()), 1,
                                            w.along.size() - 1);
    return normalized(w.layout.points[i] - w.layout.points[i - 1]);
}

// Derives position and heading from `way`, `s`, `dir` and `wait_for`, so it must follow a change
// to any of them.
void Walkers::update_pose(Walker& w) {
    w.position = point_at(w.way, w.s);
    if (w.wait_for >= 0) {
        // Facing over the crossing it waits at.
        const Way& c = ways_[static_cast<std::size_t>(w.wait_for)];
        // The end of the crossing further from the person is the one across the road.
        Vec3 far = length(c.layout.points.front() - w.position) <
                           length(c.layout.points.back() - w.position)
                       ? c.layout.points.back()
                       : c.layout.points.front();
        w.forward = normalized(far - w.position);
    } else {
        w.forward = direction_at(w.way, w.s) * static_cast<float>(w.dir);
    }
}

// Someone waiting is still on the pavement and does not count.
bool Walkers::in_road(const Walker& w) const {
    if (w.way < 0 || w.wait_for >= 0) return false;
    const Way& c = ways_[static_cast<std::size_t>(w.way)];
    if (c.layout.crossing == CrossingKind::None) return false;
    // From the step off the kerb to the step up onto the far one.
    float from = w.dir > 0 ? w.s : c.length - w.s;
    return from >= params_.kerb_inset - 0.5f && from <= c.length - params_.kerb_inset;
}

bool Walkers::busy(int way) const {
    return way >= 0 && way < static_cast<int>(on_.size()) && on_[static_cast<std::size_t>(way)] > 0;
}

bool Walkers::awaited(int way) const {
    return way >= 0 && way < static_cast<int>(at_kerb_.size()) &&
           at_kerb_[static_cast<std::size_t>(way)] > 0;
}

// Treats the crossing as one straight box from its first point to its last, whatever points lie
// between.
bool Walkers::covers(const Mover& m, int way, float margin) const {
    if (way < 0 || way >= static_cast<int>(ways_.size())) return false;
    const Way& c = ways_[static_cast<std::size_t>(way)];
    Vec3 a = c.layout.points.front(), b = c.layout.points.back();
    Vec3 mid = (a + b) * 0.5f, u = normalized(b - a);
    // The stripe between the kerbs: the walkway less its ends on the pavement.
    float half = std::max(0.5f, c.length / 2 - params_.kerb_inset);
    return boxes_overlap(flat(m.position), normalized(flat(m.forward)), m.half_length, m.half_width,
                         mid, u, half, params_.stripe, margin);
}

// Returns indices into walkers_. Each person is taken as a square of half width 0.3 turned with
// the mover, so corners reach slightly further than a circle would.
std::vector<int> Walkers::touching(const Mover& m, float margin) const {
    std::vector<int> out;
    Vec3 f = normalized(flat(m.forward));
    Vec3 side{f.z, 0, -f.x};
    for (int i = 0; i < static_cast<int>(walkers_.size()); ++i) {
        Vec3 d = walkers_[static_cast<std::size_t>(i)].position - flat(m.position);
        const float body = 0.3f;
        if (std::abs(dot(d, f)) <= m.half_length + body + margin &&
            std::abs(dot(d, side)) <= m.half_width + body + margin)
            out.push_back(i);
    }
    return out;
}

// Chains the movers of each cell: head_ holds the last one put in, link_ the one before it, and -1
// ends the chain. With movers 0 and 3 in a cell, head_ is 3, link_[3] is 0 and link_[0] is -1. The
// list is pointed to, not copied, so it must stay alive and unchanged while the grid is read.
void Walkers::rebuild_grid(const std::vector<Mover>& movers) {
    movers_ = &movers;
    grid_w_ = std::max(1, static_cast<int>((high_.x - low_.x) / cell_) + 1);
    grid_h_ = std::max(1, static_cast<int>((high_.z - low_.z) / cell_) + 1);
    head_.assign(static_cast<std::size_t>(grid_w_) * static_cast<std::size_t>(grid_h_), -1);
    link_.assign(movers.size(), -1);
    for (int i = 0; i < static_cast<int>(movers.size()); ++i) {
        Vec3 p = movers[static_cast<std::size_t>(i)].position;
        int cx = std::clamp(static_cast<int>((p.x - low_.x) / cell_), 0, grid_w_ - 1);
        int cz = std::clamp(static_cast<int>((p.z - low_.z) / cell_), 0, grid_h_ - 1);
        std::size_t c = static_cast<std::size_t>(cz) * static_cast<std::size_t>(grid_w_) +
                        static_cast<std::size_t>(cx);
        link_[static_cast<std::size_t>(i)] = head_[c];
        head_[c] = i;
    }
}

// Visits every mover in the cells that the square around the circle touches. Some lie beyond the
// radius, so the visitor must do its own distance test.
template <class Visit>
void Walkers::near_movers(Vec3 p, float radius, Visit&& visit) const {
    if (!movers_) return;
    int x0 = std::clamp(static_cast<int>((p.x - radius - low_.x) / cell_), 0, grid_w_ - 1);
    int x1 = std::clamp(static_cast<int>((p.x + radius - low_.x) / cell_), 0, grid_w_ - 1);
    int z0 = std::clamp(static_cast<int>((p.z - radius - low_.z) / cell_), 0, grid_h_ - 1);
    int z1 = std::clamp(static_cast<int>((p.z + radius - low_.z) / cell_), 0, grid_h_ - 1);
    // Movers beyond the walkways' bounds are clamped into the edge cells, so the edge cells are
    // read whenever the circle reaches past them.
    for (int cz = z0; cz <= z1; ++cz)
        for (int cx = x0; cx <= x1; ++cx)
            for (int i = head_[static_cast<std::size_t>(cz) * static_cast<std::size_t>(grid_w_) +
                               static_cast<std::size_t>(cx)];
                 i >= 0; i = link_[static_cast<std::size_t>(i)])
                visit((*movers_)[static_cast<std::size_t>(i)]);
}

// Whether someone at the kerb may start over now. A light must be freshly red; then each mover
// nearby can still refuse, by standing on the stripe, by coming close, or, at a zebra, by arriving
// too soon or being unable to stop.
bool Walkers::safe_to_cross(int way, const std::vector<Mover>& movers) {
    if (movers_ != &movers) rebuild_grid(movers);
    const Way& c = ways_[static_cast<std::size_t>(way)];
    Vec3 a = c.layout.points.front(), b = c.layout.points.back();
    Vec3 u = normalized(b - a), n{u.z, 0, -u.x};
    Vec3 mid = (a + b) * 0.5f;
    if (c.layout.crossing == CrossingKind::Light) {
        if (c.layout.light < 0 || c.layout.light >= light_count_) return false;
        std::size_t l = static_cast<std::size_t>(c.layout.light);
        // A red that has lasted longer than `fresh_red` is too old to start on, so the person
        // waits for the next one.
        if (lights_[l] != Light::Red || red_for_[l] < 0 || red_for_[l] > params_.fresh_red)
            return false;
    }
    bool safe = true;
    // Movers beyond this reach may not be looked at. A larger `look` or faster cars can need more
    // than 45.
    near_movers(mid, c.length / 2 + 45, [&](const Mover& m) {
        // The visit cannot be broken off, so after the first refusal the remaining movers are
        // passed over.
        if (!safe) return;
        if (covers(m, way, 0.5f)) {
            safe = false;
            return;
        }
        Vec3 p = flat(m.position), v = flat(m.velocity);
        // Anything moving close by and not moving away, at the lights too: a car turning in
        // from the junction comes at the stripes from aside.
        {
            float half = std::max(0.5f, c.length / 2 - params_.kerb_inset);
            // The point of the stripe's middle line closest to the mover. The gap to it is then
            // taken from the edge of the stripe to the front of the car.
            float along = std::clamp(dot(p - mid, u), -half, half);
            Vec3 nearest = mid + u * along;
            Vec3 to = nearest - p;
            float gap = length(to) - params_.stripe - m.half_length;
            if (length(v) > 0.5f && gap < params_.close && dot(v, to) > 0) {
                safe = false;
                return;
            }
        }
        if (c.layout.crossing != CrossingKind::Zebra) return; // the light holds the rest
        float t = dot(p - a, u);
        if (t < -3 || t > c.length + 3) return; // not on a road over this crossing
        float dn = dot(p - a, n), vn = dot(v, n);
        // `dn` is the side of the crossing the mover is on and `vn` its speed across it. Opposite
        // signs mean it is coming: 20 and -10 are approaching, 20 and 10 are leaving.
        if (dn * vn >= 0 || std::abs(vn) < 0.5f) return; // standing, or going away
        float d = std::abs(dn) - params_.stripe - m.half_length;
        float speed = std::abs(vn);
        // The car must be both long enough in coming and able to stop. At speed 10, with `look` 4,
        // `brake` 5 and `margin` 2, it must be 40 away for the first and 12 for the second, so 40
        // decides.
        if (d < 0 || d / speed < params_.look ||
            d < speed * speed / (2 * params_.brake) + params_.margin)
            safe = false;
    });
    return safe;
}

// Puts a person at the linked end, heading inward. The caller clears `wait_for` and updates the
// pose.
void Walkers::enter(Walker& w, int link) {
    int way = link_way(link);
    const Way& next = ways_[static_cast<std::size_t>(way)];
    w.way = way;
    w.dir = link_at_start(link) ? 1 : -1;
    w.s = link_at_start(link) ? 0 : next.length;
}

// Called at the end of a walkway; `dir` tells which end's links to choose from.
void Walkers::choose_next(Walker& w) {
    const Way& here = ways_[static_cast<std::size_t>(w.way)];
    const auto& links = w.dir > 0 ? here.at_end : here.at_start;
    if (links.empty()) { // a dead end: turn back
        w.dir = -w.dir;
        return;
    }
    int link = links[static_cast<std::size_t>(random_.range(0, static_cast<int>(links.size())))];
    int way = link_way(link);
    if (ways_[static_cast<std::size_t>(way)].layout.crossing != CrossingKind::None) {
        // `way` stays the pavement while waiting, so the people behind still find this person in
        // their way and keep their gap.
        w.wait_for = way;
        w.s = w.dir > 0 ? here.length : 0;
        // Which end of the crossing it steps onto, kept in the sign of `dir` once it goes.
        w.dir = link_at_start(link) ? 2 : -2;
        return;
    }
    enter(w, link);
}

// Sets a person down anywhere, ending any wait. A `dir` of 0 counts as forward. The counts behind
// busy() and awaited() follow only at the next step.
void Walkers::place(int i, int way, float s, int dir) {
    Walker& w = walkers_[static_cast<std::size_t>(i)];
    w.way = way;
    w.s = std::clamp(s, 0.0f, ways_[static_cast<std::size_t>(way)].length);
    w.dir = dir >= 0 ? 1 : -1;
    w.wait_for = -1;
    update_pose(w);
}

// Room is worked out from where everyone stood before the step, and the counts are made after
// everyone has moved.
void Walkers::step_with(double h, const std::vector<Mover>& movers) {
    const float dt = static_cast<float>(h);
    for (int i = 0; i < light_count_; ++i) {
        std::size_t l = static_cast<std::size_t>(i);
        if (lights_[l] != Light::Red)
            red_for_[l] = 0; // a red seen to begin is timed from then
        else if (red_for_[l] >= 0)
            red_for_[l] += h;
    }
    rebuild_grid(movers);
    // Who is ahead of whom: the people of each walkway in order along it.
    std::vector<std::vector<int>> by_way(ways_.size());
    for (int i = 0; i < static_cast<int>(walkers_.size()); ++i)
        by_way[static_cast<std::size_t>(walkers_[static_cast<std::size_t>(i)].way)].push_back(i);
    for (auto& list : by_way)
        std::sort(list.begin(), list.end(), [&](int x, int y) {
            float sx = walkers_[static_cast<std::size_t>(x)].s;
            float sy = walkers_[static_cast<std::size_t>(y)].s;
            // The index settles ties, so one of two people on the same spot is always ahead. If 2
            // and 5 both walk forward from 3, number 2 sees 5 ahead and stands while 5 walks on.
            return sx != sy ? sx < sy : x < y;
        });
    // A person with nobody ahead keeps this huge room and is held back only by their speed.
    std::vector<float> room(walkers_.size(), 1e9f);
    for (std::size_t wi = 0; wi < by_way.size(); ++wi) {
        // Nobody stops in the road: on a crossing people pass one another.
        if (ways_[wi].layout.crossing != CrossingKind::None) continue;
        const auto& list = by_way[wi];
        for (std::size_t k = 0; k < list.size(); ++k) {
            Walker& w = walkers_[static_cast<std::size_t>(list[k])];
            if (w.wait_for >= 0) continue;
            // The nearest person ahead on the same walkway going the same way.
            if (w.dir > 0) {
                for (std::size_t m = k + 1; m < list.size(); ++m) {
                    const Walker& o = walkers_[static_cast<std::size_t>(list[m])];
                    // While someone waits, the sign of `dir` tells the end of the crossing and not
                    // a heading, so a waiting person blocks both directions. At 3 with someone at
                    // 5 and a gap of 1.2, the room is 0.8.
                    if (o.dir > 0 || o.wait_for >= 0) {
                        room[static_cast<std::size_t>(list[k])] = o.s - w.s - params_.gap;
                        break;
                    }
                }
            } else {
                for (std::size_t m = k; m-- > 0;) {
                    const Walker& o = walkers_[static_cast<std::size_t>(list[m])];
                    if (o.dir < 0 || o.wait_for >= 0) {
                        room[static_cast<std::size_t>(list[k])] = w.s - o.s - params_.gap;
                        break;
                    }
                }
            }
        }
    }
    for (int i = 0; i < static_cast<int>(walkers_.size()); ++i) {
        Walker& w = walkers_[static_cast<std::size_t>(i)];
        w.moving = false;
        if (w.wait_for >= 0) {
            if (safe_to_cross(w.wait_for, movers)) {
                // Turns the kept sign back into a link. enter() then sets `dir` to 1 or -1 again,
                // which the movement below relies on: a 2 would double the step.
                int link = w.dir > 0 ? w.wait_for + 1 : -(w.wait_for + 1);
                w.wait_for = -1;
                enter(w, link);
            } else {
                // Keeps the person facing over the crossing while they wait.
                update_pose(w);
                continue;
            }
        }
        // Looked up after a possible enter(), so someone just let over already moves along the
        // crossing in this step.
        const Way& here = ways_[static_cast<std::size_t>(w.way)];
        // Room is negative when two people are closer than the gap; the one behind then stands and
        // does not walk backwards.
        float step = std::min(w.speed * dt, std::max(0.0f, room[static_cast<std::size_t>(i)]));
        if (step > 0) {
            w.moving = true;
            w.walked += step;
        }
        w.s += static_cast<float>(w.dir) * step;
        if (w.s >= here.length || w.s <= 0) {
            w.s = std::clamp(w.s, 0.0f, here.length);
            choose_next(w);
        }
        update_pose(w);
    }
    // Counted afresh from the final places, so no count can drift as people come and go. Each
    // person adds to one of the two lists at most.
    std::fill(on_.begin(), on_.end(), 0);
    std::fill(at_kerb_.begin(), at_kerb_.end(), 0);
    for (auto& w : walkers_) {
        if (w.wait_for >= 0)
            ++at_kerb_[static_cast<std::size_t>(w.wait_for)];
        else if (in_road(w))
            ++on_[static_cast<std::size_t>(w.way)];
    }
}

} // namespace kerbside::traffic
