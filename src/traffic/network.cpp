/*
 * Turns lane centre lines into a network that can be searched by place. The constructor drops
 * heights, measures each lane, links it to the lanes that start where it ends, pairs the ruled
 * lanes that come too close, and files every segment in a grid of buckets. The queries then work
 * on that fixed data: point_at and direction_at go from a distance along a lane to the ground,
 * while project, near and nearest go from the ground to a lane. Lanes refer to one another by
 * index, so their order must not change once they are linked.
 */
#include "traffic/network.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kerbside::traffic {

namespace {

Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}

// Two cars on these lanes, each on the part past its stop line, would come this close.
float closest_approach(const Lane& a, const Lane& b) {
    // Walks lane a in steps of 0.5 and projects each sample onto b, so the result may lie slightly
    // above the true minimum. Both lanes need two points or more, which the constructor ensures by
    // passing only lanes with a length above 0.
    float best = 1e9f;
    for (float s = a.layout.stop; s <= a.length; s += 0.5f) {
        Vec3 p{};
        // Sample a along its length; project onto b past b's stop line.
        std::size_t k = 1;
        // Finds the end point of the segment that holds s. With along {0, 4, 10} and s = 5, k
        // becomes 2 and t is (5 - 4) / 6, about 0.17.
        while (k + 1 < a.along.size() && a.along[k] < s)
            ++k;
        float seg = a.along[k] - a.along[k - 1];
        float t = seg > 0 ? std::clamp((s - a.along[k - 1]) / seg, 0.0f, 1.0f) : 0;
        p = lerp(a.layout.points[k - 1], a.layout.points[k], t);
        best = std::min(best, project(b, p, b.layout.stop).lateral);
    }
    return best;
}

} // namespace

PathHit project(const Lane& lane, Vec3 p, float from) {
    PathHit hit;
    p = flat(p);
    const auto& pts = lane.layout.points;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        // Segments that end before `from` are out of bounds. Skipping them also keeps lo at 1 or
        // less, as std::clamp needs.
        if (lane.along[i] < from) continue;
        Vec3 a = pts[i - 1], d = pts[i] - a;
        float seg = lane.along[i] - lane.along[i - 1];
        // Stops the nearest point from sliding back before `from`: on a segment from 4 to 10 with
        // `from` 5, t starts at 1/6.
        float lo = seg > 0 ? std::max(0.0f, (from - lane.along[i - 1]) / seg) : 0;
        float t = std::clamp(dot(p - a, d) / std::max(dot(d, d), 1e-6f), lo, 1.0f);
        float dist = length(p - (a + d * t));
        if (dist < hit.lateral) {
            hit.lateral = dist;
            hit.s = lane.along[i - 1] + seg * t;
        }
    }
    return hit;
}

Network::Network(std::vector<LaneLayout> layouts, float join) {
    low_ = {1e9f, 0, 1e9f};
    high_ = {-1e9f, 0, -1e9f};
    for (auto& layout : layouts) {
        Lane lane;
        lane.layout = std::move(layout);
        for (auto& p : lane.layout.points) {
            p = flat(p);
            low_ = {std::min(low_.x, p.x), 0, std::min(low_.z, p.z)};
            high_ = {std::max(high_.x, p.x), 0, std::max(high_.z, p.z)};
        }
        float s = 0;
        lane.along.push_back(0);
        for (std::size_t i = 1; i < lane.layout.points.size(); ++i) {
            s += length(lane.layout.points[i] - lane.layout.points[i - 1]);
            lane.along.push_back(s);
        }
        lane.length = s;
        // Has to follow the measuring, since the lane's length is the upper limit.
        lane.layout.stop = std::clamp(lane.layout.stop, 0.0f, s);
        lanes_.push_back(std::move(lane));
    }
    if (lanes_.empty()) low_ = high_ = {};
    int n = size();
    // Both joins and crossings are found through buckets of nearby lanes, so that a city of
    // thousands of lanes builds in linear time.
    auto key = [](Vec3 p, float cell) {
        // Rounding down, where a cast would round towards zero, keeps the cells on either side of
        // 0 apart.
        auto cx = static_cast<long long>(std::floor(p.x / cell));
        auto cz = static_cast<long long>(std::floor(p.z / cell));
        return cx * 4'000'003LL + cz;
    };
    auto neighbours = [&](const std::unordered_map<long long, std::vector<int>>& buckets, Vec3 p,
                          float cell, auto&& visit) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dz = -1; dz <= 1; ++dz) {
                auto it = buckets.find(key({p.x + dx * cell, 0, p.z + dz * cell}, cell));
                if (it == buckets.end()) continue;
                for (int j : it->second)
                    visit(j);
            }
    };
    // Cells twice as wide as `join` mean the 3 by 3 search cannot miss a start within reach; the
    // 0.01 keeps a join of 0 from dividing by zero.
    const float start_cell = std::max(join, 0.01f) * 2;
    std::unordered_map<long long, std::vector<int>> starts;
    for (int j = 0; j < n; ++j)
        if (lanes_[static_cast<std::size_t>(j)].layout.points.size() >= 2)
            starts[key(lanes_[static_cast<std::size_t>(j)].layout.points[0], start_cell)].push_back(
                j);
    for (int i = 0; i < n; ++i) {
        Lane& a = lanes_[static_cast<std::size_t>(i)];
        if (a.layout.points.size() < 2) continue;
        Vec3 end = a.layout.points.back();
        Vec3 end_dir = normalized(end - a.layout.points[a.layout.points.size() - 2]);
        neighbours(starts, end, start_cell, [&](int j) {
            const Lane& b = lanes_[static_cast<std::size_t>(j)];
            if (i == j) return;
            Vec3 start_dir = normalized(b.layout.points[1] - b.layout.points[0]);
            // Besides touching, the next lane must head within 60 degrees of this one's end. A
            // right angle gives 0 and an oncoming lane -1, so neither is linked.
            if (length(b.layout.points[0] - end) <= join && dot(end_dir, start_dir) > 0.5f)
                a.next.push_back(j);
        });
        std::sort(a.next.begin(), a.next.end());
    }
    // Lanes with a rule (those through a junction) that cross or merge, unless they share their
    // start: cars from one arm queue behind each other instead.
    float longest = 1;
    for (auto& l : lanes_)
        if (l.layout.rule != Rule::None) longest = std::max(longest, l.length);
    std::unordered_map<long long, std::vector<int>> ruled;
    auto middle = [&](const Lane& l) { return l.layout.points[l.layout.points.size() / 2]; };
    for (int j = 0; j < n; ++j) {
        const Lane& l = lanes_[static_cast<std::size_t>(j)];
        if (l.layout.rule != Rule::None && l.length > 0)
            ruled[key(middle(l), longest)].push_back(j);
    }
    for (int i = 0; i < n; ++i) {
        Lane& a = lanes_[static_cast<std::size_t>(i)];
        if (a.layout.rule == Rule::None || a.length <= 0) continue;
        neighbours(ruled, middle(a), longest, [&](int j) {
            // Takes each pair once, from its lower index; the conflict is then recorded on both
            // lanes.
            if (j <= i) return;
            Lane& b = lanes_[static_cast<std::size_t>(j)];
            if (length(a.layout.points[0] - b.layout.points[0]) <= join) return;
            // A cheap test before the sampling: lanes 12 and 10 long whose middles are 25 apart
            // cannot touch.
            if (length(middle(a) - middle(b)) > a.length + b.length) return;
            if (closest_approach(a, b) < 2.6f) {
                a.conflicts.push_back(j);
                b.conflicts.push_back(i);
            }
        });
    }
    for (auto& l : lanes_)
        std::sort(l.conflicts.begin(), l.conflicts.end());
    for (int i = 0; i < n; ++i) {
        const auto& pts = lanes_[static_cast<std::size_t>(i)].layout.points;
        for (std::size_t k = 1; k < pts.size(); ++k) {
            // Uses the segment's bounding box, so a diagonal also lands in buckets it does not
            // cross. That costs only extra candidates, because near() measures the real distance.
            int x0 = static_cast<int>(std::floor(std::min(pts[k - 1].x, pts[k].x) / kBucket));
            int x1 = static_cast<int>(std::floor(std::max(pts[k - 1].x, pts[k].x) / kBucket));
            int z0 = static_cast<int>(std::floor(std::min(pts[k - 1].z, pts[k].z) / kBucket));
            int z1 = static_cast<int>(std::floor(std::max(pts[k - 1].z, pts[k].z) / kBucket));
            for (int x = x0; x <= x1; ++x)
                for (int z = z0; z <= z1; ++z) {
                    auto& b = buckets_[bucket_key(x, z)];
                    // Lanes are filed in rising order, so looking at the last entry is enough to
                    // keep a lane from entering a bucket twice.
                    if (b.empty() || b.back() != i) b.push_back(i);
                }
        }
    }
}

Vec3 Network::point_at(int i, float s) const {
    const Lane& lane = this->lane(i);
    const auto& pts = lane.layout.points;
    if (pts.size() < 2) return pts.empty() ? Vec3{} : pts[0];
    s = std::clamp(s, 0.0f, lane.length);
    // With along {0, 4, 10}, s = 4 picks the second segment, so a corner belongs to the segment
    // that leaves it. s = 10 runs past the end and is clamped back to the last segment.
    auto it = std::upper_bound(lane.along.begin(), lane.along.end(), s);
    std::size_t k = std::clamp<std::size_t>(static_cast<std::size_t>(it - lane.along.begin()), 1,
                                            pts.size() - 1);
    float seg = lane.along[k] - lane.along[k - 1];
    float t = seg > 0 ? (s - lane.along[k - 1]) / seg : 0;
    return lerp(pts[k - 1], pts[k], t);
}

Vec3 Network::direction_at(int i, float s) const {
    const Lane& lane = this->lane(i);
    const auto& pts = lane.layout.points;
    // Without a segment there is no heading to take, so +z stands in.
    if (pts.size() < 2) return {0, 0, 1};
    s = std::clamp(s, 0.0f, lane.length);
    auto it = std::upper_bound(lane.along.begin(), lane.along.end(), s);
    std::size_t k = std::clamp<std::size_t>(static_cast<std::size_t>(it - lane.along.begin()), 1,
                                            pts.size() - 1);
    return normalized(pts[k] - pts[k - 1]);
}

std::vector<Network::Nearest> Network::near(Vec3 p, float radius) const {
    std::vector<int> lanes;
    radius = std::max(0.0f, radius);
    int x0 = static_cast<int>(std::floor((p.x - radius) / kBucket));
    int x1 = static_cast<int>(std::floor((p.x + radius) / kBucket));
    int z0 = static_cast<int>(std::floor((p.z - radius) / kBucket));
    int z1 = static_cast<int>(std::floor((p.z + radius) / kBucket));
    // A radius past the town reads every lane once.
    if (static_cast<long long>(x1 - x0 + 1) * (z1 - z0 + 1) >
        static_cast<long long>(buckets_.size())) {
        for (int i = 0; i < size(); ++i)
            lanes.push_back(i);
    } else {
        for (int x = x0; x <= x1; ++x)
            for (int z = z0; z <= z1; ++z)
                if (auto it = buckets_.find(bucket_key(x, z)); it != buckets_.end())
                    lanes.insert(lanes.end(), it->second.begin(), it->second.end());
        // A lane shows up once for each bucket it was filed in. Sorting brings the repeats
        // together for unique and gives the same rising order as the branch above.
        std::sort(lanes.begin(), lanes.end());
        lanes.erase(std::unique(lanes.begin(), lanes.end()), lanes.end());
    }
    std::vector<Nearest> out;
    for (int i : lanes) {
        PathHit hit = project(lane(i), p);
        if (hit.lateral <= radius) out.push_back({i, hit.s, hit.lateral});
    }
    return out;
}

Network::Nearest Network::nearest(Vec3 p, float radius) const {
    Nearest best;
    // When nothing is in range the result keeps this distance and its initial lane. A lane below 0
    // means none found yet, which lets in a first hit at exactly `radius`; on a tie the lower
    // index stays.
    best.distance = radius;
    for (auto& n : near(p, radius))
        if (best.lane < 0 || n.distance < best.distance) best = n;
    return best;
}

} // namespace kerbside::traffic
