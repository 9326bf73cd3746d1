// The road network traffic drives on: the lanes of a level's pieces as paths, joined where one
// ends and the next begins, with the lanes through each junction that cross one another. Pure
// geometry, no scene: built once when a level starts.
#pragma once

#include "platform/runtime/math.hpp"

#include <string>
#include <unordered_map>
#include <vector>

namespace kerbside::traffic {

enum class Rule { None, Light, Stop, Yield };

struct LaneLayout {
    std::vector<Vec3> points; // y is ignored
    Rule rule = Rule::None;
    int light = -1; // Rule::Light: which light (an index the caller keeps)
    float stop = 0; // metres from the first point to the stop line
    int turn = 0;   // -1 left, 0 straight on, 1 right
    float limit_kmh = 50;
    std::string place;
};

struct Lane {
    LaneLayout layout;
    std::vector<float> along; // arc length at each point
    float length = 0;
    std::vector<int> next;      // lanes that begin where this one ends
    std::vector<int> conflicts; // ruled lanes whose path crosses or merges with this one's
};

class Network {
public:
    // Lanes join when the end of one lies within `join` metres of the start of another and they
    // head the same way within 60 degrees.
    explicit Network(std::vector<LaneLayout> lanes, float join = 0.5f);

    int size() const { return static_cast<int>(lanes_.size()); }
    const Lane& lane(int i) const { return lanes_[static_cast<std::size_t>(i)]; }

    // The point `s` metres along lane `i` (clamped to the lane) and the unit direction there.
    Vec3 point_at(int i, float s) const;
    Vec3 direction_at(int i, float s) const;
    // The nearest point of any lane to `p` within `radius`: lane and distance along it; -1 when
    // none is that close.
    struct Nearest {
        int lane = -1;
        float s = 0;
        float distance = 0;
    };
    Nearest nearest(Vec3 p, float radius) const;
    // Every lane that passes within `radius` of `p`, with the nearest point on each.
    std::vector<Nearest> near(Vec3 p, float radius) const;

    // The smallest and largest x and z of every lane point.
    Vec3 low() const { return low_; }
    Vec3 high() const { return high_; }

private:
    std::vector<Lane> lanes_;
    Vec3 low_, high_;
    // Lanes by the 32 m squares their paths cross, so that a look-up near a point reads only
    // the lanes there.
    static constexpr float kBucket = 32;
    std::unordered_map<long long, std::vector<int>> buckets_;
    static long long bucket_key(int cx, int cz) { return cx * 4'000'003LL + cz; }
};

// Distance from `p` to the path of `lane` from `from` metres on (xz only), and how far along the
// lane the nearest point lies.
struct PathHit {
    float lateral = 1e9f;
    float s = 0;
};
PathHit project(const Lane& lane, Vec3 p, float from = 0);

} // namespace kerbside::traffic
