/*
 * Recognises shadow casters by their exact key from one frame to the next and works out which
 * texels of a cached map are affected. StillCasters turns the keys noted in two successive frames
 * into a run length, while CachedShadowArea keeps a counted set of the keys drawn into its map.
 * Each frame of an area runs begin_frame(), then take() per caster, then take_missing() for what
 * was not offered again. The rectangle functions stand apart from both classes and hold no state.
 */
#include "render/shadow_cache.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kerbside::render {

bool operator==(const CasterKey& a, const CasterKey& b) {
    if (a.shape != b.shape) return false;
    // Bits are compared, not values, to agree with the hash: 0.0 and -0.0 are different places,
    // and a NaN equals itself.
    for (std::size_t i = 0; i < a.place.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a.place[i]) != std::bit_cast<std::uint32_t>(b.place[i]))
            return false;
    return true;
}

std::size_t CasterKeyHash::operator()(const CasterKey& k) const {
    std::uint64_t h = 0xcbf29ce484222325ull ^ k.shape;
    for (float f : k.place) {
        h ^= std::bit_cast<std::uint32_t>(f);
        h *= 0x100000001b3ull;
        h ^= h >> 29;
    }
    return static_cast<std::size_t>(h);
}

void StillCasters::begin_frame() {
    // Last frame's counts must be kept before clearing; a key not noted for one whole frame drops
    // out and starts again at 1.
    std::swap(previous_, current_);
    current_.clear();
    ++frames_;
}

int StillCasters::note(const CasterKey& key) {
    auto [it, fresh] = current_.try_emplace(key, 1);
    // Only the first note of a key in a frame extends its run: a count of 4 last frame becomes 5,
    // and a duplicate reads 5 again.
    if (fresh) {
        auto before = previous_.find(key);
        if (before != previous_.end()) it->second = before->second + 1;
    }
    return it->second;
}

void StillCasters::forget() {
    previous_.clear();
    current_.clear();
    frames_ = 0;
}

namespace {

bool touch(const TexelRect& a, const TexelRect& b, int gap) {
    // With gap 2, a rectangle ending at x1 = 10 touches one starting at x0 = 12 but not 13; with
    // gap 0, sharing an edge is enough.
    return a.x0 <= b.x1 + gap && b.x0 <= a.x1 + gap && a.y0 <= b.y1 + gap && b.y0 <= a.y1 + gap;
}

void join(TexelRect& into, const TexelRect& r) {
    into.x0 = std::min(into.x0, r.x0);
    into.y0 = std::min(into.y0, r.y0);
    into.x1 = std::max(into.x1, r.x1);
    into.y1 = std::max(into.y1, r.y1);
}

} // namespace

void merge_rects(std::vector<TexelRect>& rects, int gap, std::size_t most) {
    // Each rectangle goes into the first it touches; joining can make two of those touch, so
    // the joined ones are gone over again until none touch.
    std::vector<TexelRect> out;
    out.reserve(rects.size());
    for (const TexelRect& r : rects) {
        if (r.x0 >= r.x1 || r.y0 >= r.y1) continue;
        auto hit = std::find_if(out.begin(), out.end(),
                                [&](const TexelRect& o) { return touch(o, r, gap); });
        if (hit == out.end())
            out.push_back(r);
        else
            join(*hit, r);
    }
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < out.size(); ++i)
            for (std::size_t j = i + 1; j < out.size();) {
                if (touch(out[i], out[j], gap)) {
                    join(out[i], out[j]);
                    // The next rectangle slides into place j, so j stays put here.
                    out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                } else {
                    ++j;
                }
            }
    }
    // A `most` of 0 means no limit.
    if (most > 0 && out.size() > most) {
        for (std::size_t i = most; i < out.size(); ++i)
            join(out[most - 1], out[i]);
        out.resize(most);
    }
    rects = std::move(out);
}

TexelRect texels_under(const std::array<float, 16>& m, const float* c, float radius,
                       float area_radius, int size) {
    float x = m[0] * c[0] + m[4] * c[1] + m[8] * c[2] + m[12];
    float y = m[1] * c[0] + m[5] * c[1] + m[9] * c[2] + m[13];
    float s = static_cast<float>(size);
    // Half the map spans area_radius, so radius 2 in an area of 40 on 2048 texels gives 51.2
    // texels either way.
    float half = area_radius > 0 ? radius / area_radius * 0.5f * s : s;
    float tx = (x * 0.5f + 0.5f) * s, ty = (y * 0.5f + 0.5f) * s;
    auto lo = [&](float v) {
        return static_cast<int>(std::clamp(std::floor(v - half) - 1.0f, 0.0f, s));
    };
    auto hi = [&](float v) {
        return static_cast<int>(std::clamp(std::ceil(v + half) + 1.0f, 0.0f, s));
    };
    TexelRect r{lo(tx), lo(ty), hi(tx), hi(ty)};
    // A circle wholly off the map has both ends clamped to the same edge, which leaves it empty
    // here.
    if (!(std::isfinite(tx) && std::isfinite(ty)) || r.x0 >= r.x1 || r.y0 >= r.y1) return {};
    return r;
}

bool CachedShadowArea::covers(Vec3 need_centre, float need_radius, Vec3 to_sun, Vec3 right, Vec3 up,
                              float depth) const {
    // For unit vectors this lets the sun turn by about a quarter of a degree before the area stops
    // serving.
    if (!valid_ || dot(to_sun, to_sun_) < 0.99999f) return false;
    Vec3 d = need_centre - centre_;
    Vec3 along = normalized(to_sun);
    // With radius_ 50 and a need of 30, the centre may drift 20 along each axis across the map.
    return std::abs(dot(d, right)) + need_radius <= radius_ &&
           std::abs(dot(d, up)) + need_radius <= radius_ &&
           std::abs(dot(d, along)) + need_radius <= depth;
}

void CachedShadowArea::reset(Vec3 centre, float radius, Vec3 to_sun) {
    members_.clear();
    total_ = matched_ = 0;
    dirty_.clear();
    valid_ = true;
    centre_ = centre;
    radius_ = radius;
    to_sun_ = to_sun;
}

void CachedShadowArea::add_member(const CasterKey& key) {
    ++members_[key].count;
    ++total_;
}

void CachedShadowArea::invalidate() {
    members_.clear();
    total_ = matched_ = 0;
    dirty_.clear();
    valid_ = false;
}

void CachedShadowArea::begin_frame() {
    // A new frame number makes every member's seen count stale at once; take() resets each one
    // when it is first offered.
    ++frame_;
    matched_ = 0;
}

bool CachedShadowArea::take(const CasterKey& key) {
    auto it = members_.find(key);
    if (it == members_.end()) return false;
    Member& m = it->second;
    if (m.frame != frame_) {
        m.frame = frame_;
        m.seen = 0;
    }
    if (m.seen >= m.count) return false; // one more than was drawn: the extra one moved here
    ++m.seen;
    ++matched_;
    return true;
}

// A key drawn 3 times and seen once is returned twice and stays with a count of 1. Members added
// since begin_frame() but not taken also count as missing.
std::vector<CasterKey> CachedShadowArea::take_missing() {
    std::vector<CasterKey> missing;
    for (auto it = members_.begin(); it != members_.end();) {
        Member& m = it->second;
        int seen = m.frame == frame_ ? m.seen : 0;
        for (int k = seen; k < m.count; ++k)
            missing.push_back(it->first);
        total_ -= static_cast<std::size_t>(m.count - seen);
        if (seen == 0) {
            it = members_.erase(it);
        } else {
            m.count = seen;
            ++it;
        }
    }
    matched_ = total_;
    return missing;
}

} // namespace kerbside::render
