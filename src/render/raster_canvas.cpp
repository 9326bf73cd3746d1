/*
 * Paints into a CPU buffer of straight-alpha RGBA bytes, which the drawing calls change in place.
 * Shapes become point lists for polygon(), which fills them row by row, writing opaque pixels
 * directly and passing translucent ones to blend(); text goes through the same blend(), with glyph
 * coverage as its alpha. Later calls paint over earlier ones, so call order is stacking order.
 * shrunk() averages a finished picture into a new, smaller one.
 */
#include "render/raster_canvas.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace kerbside::render {

namespace {

unsigned char byte_of(float v) {
    // Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and values outside 0 to 1 end at 0
    // or 255.
    return static_cast<unsigned char>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
}

} // namespace

// Sizes below 1 become 1, so the buffer holds at least one pixel.
RasterCanvas::RasterCanvas(int w, int h, Color background)
    : w_(std::max(w, 1)), h_(std::max(h, 1)), px_(static_cast<std::size_t>(w_) * h_ * 4) {
    const unsigned char c[4] = {byte_of(background.r), byte_of(background.g), byte_of(background.b),
                                byte_of(background.a)};
    for (std::size_t i = 0; i < px_.size(); i += 4)
        std::copy(c, c + 4, &px_[i]);
}

void RasterCanvas::blend(int x, int y, Color c, float a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0) return;
    unsigned char* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    // Straight alpha: over a see-through pixel the colour is the new one, not darkened.
    float below = static_cast<float>(p[3]) / 255.0f * (1 - a);
    // The test of a above keeps this sum over zero for the division below.
    float out_a = a + below;
    const float rgb[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i)
        p[i] = byte_of((rgb[i] * a + static_cast<float>(p[i]) / 255.0f * below) / out_a);
    p[3] = byte_of(out_a);
}

void RasterCanvas::polygon(const std::vector<Vec2>& pts, Color c, float a) {
    if (pts.size() < 3) return;
    float top = pts[0].y, bottom = pts[0].y;
    for (auto& p : pts)
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    int y0 = std::max(0, static_cast<int>(std::floor(top)));
    int y1 = std::min(h_ - 1, static_cast<int>(std::ceil(bottom)));
    // Most shapes are opaque: their pixels are written, not blended.
    const bool opaque = a >= 1;
    const unsigned char solid[4] = {byte_of(c.r), byte_of(c.g), byte_of(c.b), 255};
    std::vector<float> xs;
    for (int y = y0; y <= y1; ++y) {
        float sy = static_cast<float>(y) + 0.5f;
        xs.clear();
        for (std::size_t i = 0; i < pts.size(); ++i) {
            Vec2 a0 = pts[i], b0 = pts[(i + 1) % pts.size()];
            // An edge counts when its ends lie on different sides of the row's centre, an end
            // exactly on it counting as above. So an outline passing through a corner gives one
            // crossing, not two, and level edges, which would divide by zero, are passed over.
            if ((a0.y <= sy) != (b0.y <= sy))
                xs.push_back(a0.x + (sy - a0.y) / (b0.y - a0.y) * (b0.x - a0.x));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            // Fills the pixels whose centres lie in the span: crossings at 2.0 and 5.0 fill
            // columns 2 to 4.
            int xa = std::max(0, static_cast<int>(std::ceil(xs[i] - 0.5f)));
            int xb = std::min(w_ - 1, static_cast<int>(std::floor(xs[i + 1] - 0.5f)));
            if (opaque) {
                unsigned char* row = &px_[static_cast<std::size_t>(y) * w_ * 4];
                for (int x = xa; x <= xb; ++x)
                    std::copy(solid, solid + 4, row + static_cast<std::size_t>(x) * 4);
            } else {
                for (int x = xa; x <= xb; ++x)
                    blend(x, y, c, a);
            }
        }
    }
}

void RasterCanvas::paint(const Sketch& sketch, float scale) {
    std::vector<Vec2> pts;
    for (const SketchShape& s : sketch.shapes()) {
        pts.clear();
        for (Vec2 p : s.points)
            pts.push_back(p * scale);
        polygon(pts, s.color, s.color.a);
    }
}

void RasterCanvas::text(TTF_Font* font, const std::string& s, Vec2 at, Color c, bool centre) {
    if (!font || s.empty()) return;
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* raw = TTF_RenderUTF8_Blended(font, s.c_str(), white);
    if (!raw) return;
    SDL_Surface* g = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(raw);
    if (!g) return;
    int x0 = static_cast<int>(at.x - (centre ? static_cast<float>(g->w) / 2 : 0));
    int y0 = static_cast<int>(at.y - static_cast<float>(g->h) / 2);
    SDL_LockSurface(g);
    for (int y = 0; y < g->h; ++y) {
        auto* row =
            static_cast<unsigned char*>(g->pixels) + static_cast<std::ptrdiff_t>(y) * g->pitch;
        // The glyphs were rendered white, so just their alpha byte is used; c.a plays no part.
        for (int x = 0; x < g->w; ++x)
            blend(x0 + x, y0 + y, c, static_cast<float>(row[x * 4 + 3]) / 255.0f);
    }
    SDL_UnlockSurface(g);
    SDL_FreeSurface(g);
}

void RasterCanvas::tag_text(TTF_Font* font, const std::string& s, Vec2 at) {
    int w = 0, h = 0;
    if (!font || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return;
    // Four pixels of margin on either side of the text.
    float hw = static_cast<float>(w) / 2 + 4, hh = static_cast<float>(h) / 2;
    polygon({{at.x - hw, at.y - hh},
             {at.x + hw, at.y - hh},
             {at.x + hw, at.y + hh},
             {at.x - hw, at.y + hh}},
            Color{0, 0, 0, 1}, 0.6f);
    text(font, s, at, Color{1, 1, 1, 1}, true);
}

RasterCanvas RasterCanvas::shrunk(int factor) const {
    factor = std::max(factor, 1);
    // Rows and columns left over by the division are dropped: 10 wide by a factor of 4 gives 2.
    RasterCanvas out(w_ / factor, h_ / factor, Color{0, 0, 0, 0});
    const int n = factor * factor;
    for (int y = 0; y < out.h_; ++y)
        for (int x = 0; x < out.w_; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                int sum = 0;
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx)
                        sum +=
                            px_[(static_cast<std::size_t>(y * factor + dy) * w_ + x * factor + dx) *
                                    4 +
                                ch];
                // Adding n / 2 rounds to nearest: four bytes summing to 510 give 512 / 4 = 128.
                out.px_[(static_cast<std::size_t>(y) * out.w_ + x) * 4 + ch] =
                    static_cast<unsigned char>((sum + n / 2) / n);
            }
    return out;
}

} // namespace kerbside::render
