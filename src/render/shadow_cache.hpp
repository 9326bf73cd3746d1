// The bookkeeping behind the sun's cached shadow map. What stands still is drawn once into a
// cached map around the camera and kept while the view stays inside that area; what moves is
// drawn each frame over a copy of it, and the texels it touched are copied back from the cached
// map the next frame. Nothing here calls GL: the renderer asks which casters stand still, whether
// a cached area still serves the view, and which texels to put back.
//
// A caster is known by its shape and its world placement, bit for bit: a thing that has not
// moved has the same key, one that moved has a new one. No guess is needed about what is scenery.
#pragma once

#include "platform/runtime/math.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kerbside::render {

struct CasterKey {
    std::uint32_t shape = 0;
    std::array<float, 10> place{}; // position, rotation (x y z w), scale
    friend bool operator==(const CasterKey& a, const CasterKey& b);
};

struct CasterKeyHash {
    std::size_t operator()(const CasterKey& k) const;
};

// How many frames in a row each caster has stood exactly where it is.
class StillCasters {
public:
    // Starts a frame; its casters are then noted one by one.
    void begin_frame();
    // Notes a caster of this frame; returns the frames in a row it has stood there, this one
    // included (1 for one that moved or appeared). Two casters with one key count as one.
    int note(const CasterKey& key);
    // Frames begun since the last forget(): nothing can be known to stand still for longer.
    int frames() const { return frames_; }
    void forget();

private:
    std::unordered_map<CasterKey, int, CasterKeyHash> previous_, current_;
    int frames_ = 0;
};

// A rectangle of texels, [x0, x1) x [y0, y1).
struct TexelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const TexelRect&, const TexelRect&) = default;
};

// Joins rectangles that overlap or come within `gap` texels of each other (the parts of one car
// become one rectangle); what remains is at most `most` rectangles (the rest joined into one).
void merge_rects(std::vector<TexelRect>& rects, int gap, std::size_t most);

// The texels within `radius` world units of `centre`, in a square map of `size` texels a side
// whose projection `view_proj` (column-major, orthographic) maps its area onto [-1, 1]; grown by
// one texel, clipped to the map. Empty (x0 == x1) when it misses the map.
TexelRect texels_under(const std::array<float, 16>& view_proj, const float* centre, float radius,
                       float area_radius, int size);

// One part of the cached map: the area it was drawn for, and the still casters drawn into it.
class CachedShadowArea {
public:
    bool valid() const { return valid_; }
    Vec3 centre() const { return centre_; }
    float radius() const { return radius_; }

    // Whether the cached part still serves a view that needs the sphere around `need_centre`
    // (sun-facing square of the map, and its depth of `depth` either side) with the sun at
    // `to_sun`. `right` and `up` are the map's axes across.
    bool covers(Vec3 need_centre, float need_radius, Vec3 to_sun, Vec3 right, Vec3 up,
                float depth) const;

    // Starts again around a new centre: nothing is cached until members are added.
    void reset(Vec3 centre, float radius, Vec3 to_sun);
    void add_member(const CasterKey& key);
    std::size_t members() const { return total_; }
    void invalidate();

    // Per frame: begin, then offer each caster of the area; true when it is a member standing
    // where it was drawn (the cached map holds it). Afterwards all_members_seen() is false when
    // a member moved or went away, so the cached map shows a shadow that is no longer there.
    void begin_frame();
    bool take(const CasterKey& key);
    bool all_members_seen() const { return matched_ == total_; }
    // After the frame's casters were offered: the members not seen (one key for each), which
    // stop being members; the cached map is to be mended where they were.
    std::vector<CasterKey> take_missing();

    // Texels the moving casters of the last frame were drawn over.
    std::vector<TexelRect>& dirty() { return dirty_; }

private:
    struct Member {
        int count = 0, seen = 0;
        unsigned frame = 0;
    };
    std::unordered_map<CasterKey, Member, CasterKeyHash> members_;
    std::size_t total_ = 0, matched_ = 0;
    unsigned frame_ = 0;
    bool valid_ = false;
    Vec3 centre_, to_sun_;
    float radius_ = 0;
    std::vector<TexelRect> dirty_;
};

} // namespace kerbside::render
