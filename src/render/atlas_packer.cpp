/*
 * Hands out rectangles from horizontal shelves stacked down the page and takes them back.
 * allocate() looks first in shelves already serving the rounded height, then in a wholly free
 * shelf, and last opens a new one at next_y_. release() finds the shelf by the spot's y and puts
 * its span back. Free spans stay sorted by x and merged with their neighbours, and both the test
 * for an empty shelf and the overlap checks depend on that.
 */
#include "render/atlas_packer.hpp"

#include <algorithm>

namespace kerbside::render {

namespace {
// Shelf heights come in steps of this many pixels, so texts of one size share their rows.
constexpr int kStep = 8;
} // namespace

AtlasPacker::AtlasPacker(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)) {}

void AtlasPacker::clear() {
    shelves_.clear();
    next_y_ = 0;
    used_ = 0;
}

std::optional<AtlasSpot> AtlasPacker::allocate(int w, int h) {
    if (w <= 0 || h <= 0 || w > width_ || h > height_) return std::nullopt;
    // Rounds up to a multiple of kStep: a height of 13 asks for a shelf of 16. The page height
    // caps it.
    const int shelf_h = std::min(height_, (h + kStep - 1) / kStep * kStep);
    auto take = [&](Shelf& s) -> std::optional<AtlasSpot> {
        for (std::size_t i = 0; i < s.free.size(); ++i) {
            Span& span = s.free[i];
            if (span.w < w) continue;
            AtlasSpot spot{span.x, s.y, w, h};
            // The spot comes off the left end of the span, so the list stays sorted. A span of no
            // width is erased.
            span.x += w;
            span.w -= w;
            if (span.w == 0) s.free.erase(s.free.begin() + static_cast<std::ptrdiff_t>(i));
            ++used_;
            return spot;
        }
        return std::nullopt;
    };
    for (Shelf& s : shelves_)
        if (s.kind == shelf_h)
            if (auto spot = take(s)) return spot;
    // A shelf left empty by earlier texts serves any height that fits in it.
    Shelf* empty = nullptr;
    for (Shelf& s : shelves_)
        if (s.h >= shelf_h && s.free.size() == 1 && s.free[0].w == width_ &&
            (!empty || s.h < empty->h))
            empty = &s;
    if (empty) {
        empty->kind = shelf_h;
        return take(*empty);
    }
    if (height_ - next_y_ < h) return std::nullopt;
    int room = std::min(shelf_h, height_ - next_y_);
    shelves_.push_back({next_y_, room, shelf_h, {{0, width_}}});
    next_y_ += room;
    return take(shelves_.back());
}

void AtlasPacker::release(const AtlasSpot& spot) {
    if (spot.w <= 0 || spot.h <= 0 || spot.x < 0 || spot.x + spot.w > width_) return;
    auto shelf = std::find_if(shelves_.begin(), shelves_.end(),
                              [&](const Shelf& s) { return s.y == spot.y && spot.h <= s.h; });
    if (shelf == shelves_.end()) return;
    auto& free = shelf->free;
    // The first free span at or to the right of the spot. As spans are sorted and apart, this one
    // and the one before it are the two to check for overlap and for merging.
    auto at = std::lower_bound(free.begin(), free.end(), spot.x,
                               [](const Span& s, int x) { return s.x < x; });
    // A spot that overlaps free space was never handed out (or was given back twice).
    if (at != free.end() && at->x < spot.x + spot.w) return;
    if (at != free.begin() && std::prev(at)->x + std::prev(at)->w > spot.x) return;
    at = free.insert(at, {spot.x, spot.w});
    if (auto next = std::next(at); next != free.end() && at->x + at->w == next->x) {
        at->w += next->w;
        free.erase(next);
    }
    if (at != free.begin()) {
        auto prev = std::prev(at);
        if (prev->x + prev->w == at->x) {
            prev->w += at->w;
            free.erase(at);
        }
    }
    --used_;
}

} // namespace kerbside::render
