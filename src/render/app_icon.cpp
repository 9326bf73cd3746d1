/*
 * Paints the icon as a function of position: paint() gives the colour at one point of a unit
 * square, and paint_app_icon() samples it sixteen times per pixel and averages the results. The
 * shapes are given as fractions of the square, so one drawing serves whatever size is asked for.
 * They are painted back to front, so the order of the tests in paint() decides what covers what.
 */
#include "render/app_icon.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside::render {

namespace {

struct Rgba {
    float r, g, b, a;
};

// Both colours carry straight alpha, so the weighted sum is divided by the joint alpha. A shadow
// of 0.35 over opaque grass gives 0.35 + 1 * 0.65 = 1, and the ground stays opaque.
Rgba over(Rgba dst, Rgba src) {
    float a = src.a + dst.a * (1 - src.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto ch = [&](float s, float d) { return (s * src.a + d * dst.a * (1 - src.a)) / a; };
    return {ch(src.r, dst.r), ch(src.g, dst.g), ch(src.b, dst.b), a};
}

Rgba hex(unsigned v, float a = 1) {
    return {static_cast<float>((v >> 16) & 255) / 255, static_cast<float>((v >> 8) & 255) / 255,
            static_cast<float>(v & 255) / 255, a};
}

// Inside a rectangle with rounded corners (x0, y0)-(x1, y1), radius r.
bool in_round_rect(float x, float y, float x0, float y0, float x1, float y1, float r) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    // The point snaps to the nearest one of the rectangle shrunk by r. Beside a straight edge one
    // of the two differences is zero; in a corner both count, which rounds it.
    float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The icon at one point of the unit square, y down.
Rgba paint(float x, float y) {
    Rgba c{0, 0, 0, 0};
    if (!in_round_rect(x, y, 0.02f, 0.02f, 0.98f, 0.98f, 0.2f)) return c;
    // Sky to the horizon, then grass.
    const float horizon = 0.46f;
    if (y < horizon) {
        float t = y / horizon;
        c = {0.20f + 0.45f * t, 0.45f + 0.35f * t, 0.82f + 0.12f * t, 1};
    } else {
        c = hex(0x4f9a45);
    }
    // The road narrows to the horizon, with kerbs and a dashed white line down its middle.
    if (y >= horizon) {
        float t = (y - horizon) / (1 - horizon);
        float half = 0.03f + 0.45f * t;
        float off = std::abs(x - 0.5f);
        if (off < half) c = hex(0x3a3f47);
        if (off >= half && off < half + 0.025f) c = hex(0xf2c230);
        float line = 0.004f + 0.02f * t;
        // The road's length is cut in six, the first 0.55 of each part white: t = 0.25 gives 1.5,
        // remainder 0.5, painted; t = 0.1 gives 0.6, bare.
        if (off < line && std::fmod(t * 6.0f, 1.0f) < 0.55f) c = hex(0xf4f4f4);
    }
    // The car from behind: shadow, wheels, cabin with its rear window, body, lamps, plate.
    if (in_round_rect(x, y, 0.24f, 0.84f, 0.76f, 0.90f, 0.03f)) c = over(c, hex(0x000000, 0.35f));
    if (in_round_rect(x, y, 0.27f, 0.74f, 0.37f, 0.88f, 0.025f) ||
        in_round_rect(x, y, 0.63f, 0.74f, 0.73f, 0.88f, 0.025f))
        c = hex(0x1c1d21);
    if (in_round_rect(x, y, 0.34f, 0.46f, 0.66f, 0.64f, 0.07f)) c = hex(0xb3262b);
    if (in_round_rect(x, y, 0.38f, 0.50f, 0.62f, 0.61f, 0.04f)) {
        float t = (y - 0.50f) / 0.11f;
        c = {0.30f + 0.25f * (1 - t), 0.45f + 0.25f * (1 - t), 0.60f + 0.2f * (1 - t), 1};
    }
    if (in_round_rect(x, y, 0.25f, 0.60f, 0.75f, 0.83f, 0.06f)) c = hex(0xd6322f);
    if (in_round_rect(x, y, 0.27f, 0.64f, 0.37f, 0.69f, 0.02f) ||
        in_round_rect(x, y, 0.63f, 0.64f, 0.73f, 0.69f, 0.02f))
        c = hex(0xffd2c8);
    if (in_round_rect(x, y, 0.42f, 0.71f, 0.58f, 0.77f, 0.01f)) c = hex(0xf2f2f2);
    if (in_round_rect(x, y, 0.25f, 0.79f, 0.75f, 0.83f, 0.02f)) c = hex(0x2a2c31);
    return c;
}

std::uint8_t byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
}

} // namespace

std::vector<std::uint8_t> paint_app_icon(int size) {
    if (size < 1 || size > 4096) return {};
    std::vector<std::uint8_t> px(static_cast<std::size_t>(size) * size * 4);
    const int n = 4; // samples across each pixel
    const float fs = static_cast<float>(size);
    for (int py = 0; py < size; ++py)
        for (int px_ = 0; px_ < size; ++px_) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel, evenly about its
                    // centre.
                    float x = (static_cast<float>(px_) + (static_cast<float>(sx) + 0.5f) / n) / fs;
                    float y = (static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) / n) / fs;
                    Rgba c = paint(x, y);
                    // Colour is summed by its alpha and divided by the summed alpha below, so the
                    // transparent outside does not darken the rim: with 4 of 16 samples inside,
                    // the colour stays full and alpha becomes 64.
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            std::uint8_t* p = &px[(static_cast<std::size_t>(py) * size + px_) * 4];
            p[0] = byte(a > 0 ? r / a : 0);
            p[1] = byte(a > 0 ? g / a : 0);
            p[2] = byte(a > 0 ? b / a : 0);
            p[3] = byte(a / (n * n));
        }
    return px;
}

} // namespace kerbside::render
