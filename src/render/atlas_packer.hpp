// Places rectangles on one atlas page and takes them back. Shelves: rows of a fixed height, each
// with its free spans; a freed span is merged with its neighbours and reused, so labels that change
// every frame (a speedometer) keep landing in the holes the old ones left. CPU only.
#pragma once

#include <optional>
#include <vector>

namespace kerbside::render {

struct AtlasSpot {
    int x = 0, y = 0, w = 0, h = 0;
};

class AtlasPacker {
public:
    AtlasPacker(int width, int height);

    // A free spot of at least w x h, or nothing when the page has no room.
    std::optional<AtlasSpot> allocate(int w, int h);
    // Gives a spot from allocate() back; anything else is ignored.
    void release(const AtlasSpot& spot);
    // Everything free again.
    void clear();

    int width() const { return width_; }
    int height() const { return height_; }
    int used_spots() const { return used_; }

private:
    struct Span {
        int x, w;
    };
    struct Shelf {
        int y, h;
        int kind;               // the height of the texts it takes now (at most h)
        std::vector<Span> free; // sorted by x, never touching
    };

    int width_, height_;
    int next_y_ = 0;
    int used_ = 0;
    std::vector<Shelf> shelves_;
};

} // namespace kerbside::render
