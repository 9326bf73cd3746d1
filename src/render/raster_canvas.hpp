// An RGBA picture painted on the CPU: alpha-blended polygons sampled at pixel centres, text from
// SDL2_ttf, and a Sketch's shapes. The level map tool paints its PNG with it and the UI paints
// its sketches into textures with it.
#pragma once

#include "platform/runtime/math.hpp"
#include "platform/ui/sketch.hpp"

#include <SDL_ttf.h>

#include <string>
#include <vector>

namespace kerbside::render {

class RasterCanvas {
public:
    // Filled with `background`.
    RasterCanvas(int w, int h, Color background = {1, 1, 1, 1});
    int width() const { return w_; }
    int height() const { return h_; }
    // Rows top to bottom, 4 bytes a pixel, straight alpha.
    const std::vector<unsigned char>& pixels() const { return px_; }

    void blend(int x, int y, Color c, float a);
    // Any polygon, even-odd.
    void polygon(const std::vector<Vec2>& pts, Color c, float a = 1);
    // Every shape of `sketch`, its points times `scale`.
    void paint(const Sketch& sketch, float scale);
    // Text with its left edge at x and its middle at y (centred on x when `centre`).
    void text(TTF_Font* font, const std::string& s, Vec2 at, Color c, bool centre = false);
    // Text on a dark pill, readable over any colour.
    void tag_text(TTF_Font* font, const std::string& s, Vec2 at);
    // Each `factor` x `factor` block averaged into one pixel: the smooth-edged picture of one
    // painted `factor` times larger.
    RasterCanvas shrunk(int factor) const;

private:
    int w_, h_;
    std::vector<unsigned char> px_;
};

} // namespace kerbside::render
