/*
 * Paints pictures on the CPU from JSON recipes. paint_picture() chooses a painter by the key the
 * recipe contains; the painter checks its settings, lays colours on a Canvas and turns them into
 * bytes with finish(). Most artwork is made of signed distance functions, joined with min and max,
 * which the canvas converts into soft-edged coverage. A bad setting throws, and paint_picture()
 * turns that into a small magenta picture carrying the message. Apart from constant tables built
 * on first use, nothing is kept between pictures.
 */
#include "render/picture_painter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>

namespace kerbside::render {

using nlohmann::json;

namespace {

constexpr float kPi = 3.14159265358979f;

// Channels run from 0 to 1 with straight alpha: colour is not multiplied by `a`, and
// Canvas::blend() relies on that.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// Gives `a` at t = 0 and `b` at t = 1, alpha included. `t` is not clamped here, so callers keep it
// in range.
Rgba mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}
// A factor below 1 darkens and one above 1 lightens until a channel reaches 1. Alpha is left as it
// was.
Rgba shade(Rgba c, float f) {
    return {std::clamp(c.r * f, 0.0f, 1.0f), std::clamp(c.g * f, 0.0f, 1.0f),
            std::clamp(c.b * f, 0.0f, 1.0f), c.a};
}
// Perceived brightness, with green weighing most; paint() uses it to pick a contrasting accent.
float luma(Rgba c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

// A recipe that cannot be painted; the message goes to the log and the picture turns magenta.
struct BadRecipe : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts "#rrggbb" and also "#rrggbbaa"; with six digits alpha stays 1. Anything else throws, and
// `what` names the setting in the message.
Rgba colour(const json& v, const char* what) {
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            std::array<float, 4> c{0, 0, 0, 1};
            bool ok = true;
            // Each step reads one pair of digits: i = 0 reads characters 1 and 2 into red, i = 6
            // reads 7 and 8 into alpha. "#ff8000" gives 1, 128/255 and 0.
            for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
                int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
                if (hi < 0 || lo < 0)
                    ok = false;
                else
                    c[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (ok) return {c[0], c[1], c[2], c[3]};
        }
    }
    throw BadRecipe(std::string(what) + " must be a colour \"#rrggbb\", got " + v.dump());
}

// The fallback covers an absent key only; a key with a malformed colour still throws.
Rgba colour_or(const json& r, const char* key, Rgba fallback) {
    auto it = r.find(key);
    return it == r.end() ? fallback : colour(*it, key);
}

// Serves as a position and as an offset. On a canvas x runs from 0 to the aspect ratio and y from
// 0 at the top to 1 at the bottom.
struct P {
    float x = 0, y = 0;
    friend P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
    friend P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
    friend P operator*(P a, float s) { return {a.x * s, a.y * s}; }
};
float dot(P a, P b) {
    return a.x * b.x + a.y * b.y;
}
float len(P a) {
    return std::sqrt(dot(a, a));
}
// With y pointing down, a positive angle turns the point clockwise on screen. Shapes are turned by
// rotating the sample point, so the drawn shape appears turned the opposite way.
P rotate(P p, P centre, float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    P d = p - centre;
    return {centre.x + d.x * c - d.y * s, centre.y + d.x * s + d.y * c};
}

// Signed distances in picture units (the picture's height is 1): negative inside.
using Sdf = std::function<float(P)>;

float circle(P p, P c, float r) {
    return len(p - c) - r;
}
// The absolute value folds the distance about the circle line, leaving a band half of `thick` to
// either side: r 0.29 with thick 0.04 covers radii 0.27 to 0.31.
float ring(P p, P c, float r, float thick) {
    return std::abs(len(p - c) - r) - thick * 0.5f;
}
// `half` is the outer half size with the rounding included: the corner radius is taken off the
// sides first and added back at the end. Keep `round` no larger than the smaller half side.
float box(P p, P c, P half, float round = 0) {
    P d{std::abs(p.x - c.x) - half.x + round, std::abs(p.y - c.y) - half.y + round};
    P o{std::max(d.x, 0.0f), std::max(d.y, 0.0f)};
    // Outside, the first term is the distance to the nearest side or corner and the second is 0;
    // inside, the first is 0 and the second is the negative distance to the nearest side.
    return len(o) + std::min(std::max(d.x, d.y), 0.0f) - round;
}
float segment(P p, P a, P b, float thick) {
    P pa = p - a, ba = b - a;
    // `t` is how far along the line the nearest point lies; clamping it gives the round ends. The
    // tiny floor avoids dividing by zero when both ends coincide, which then draws a dot.
    float t = std::clamp(dot(pa, ba) / std::max(dot(ba, ba), 1e-9f), 0.0f, 1.0f);
    return len(pa - ba * t) - thick * 0.5f;
}
// The nearest of the segments between neighbouring points, so joints come out round. Fewer than
// two points leave the huge starting distance, and nothing is painted.
float polyline(P p, std::initializer_list<P> pts, float thick) {
    float d = 1e9f;
    const P* prev = nullptr;
    for (const P& q : pts) {
        if (prev) d = std::min(d, segment(p, *prev, q, thick));
        prev = &q;
    }
    return d;
}
// Keeps the smallest squared distance to an edge and flips the sign for each edge crossed, so the
// points may run either way round. The outline closes itself, since `j` starts at the last point.
// Neighbouring points must differ, because dot(e, e) is a divisor.
float polygon(P p, std::initializer_list<P> pts) {
    std::vector<P> v(pts);
    float d = dot(p - v[0], p - v[0]);
    float s = 1;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        P e = v[j] - v[i], w = p - v[i];
        P b = w - e * std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
        d = std::min(d, dot(b, b));
        // An edge counts when p.y lies between its ends, with the lower value included and the
        // higher one not. A corner shared by two edges is therefore not counted twice as the
        // outline passes through it.
        bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    // Squared distances are enough for comparing edges, so the root is taken once.
    return s * std::sqrt(d);
}
// A ring from angle a0 to a1 (degrees, y down so angles turn clockwise), with round ends.
float arc(P p, P c, float r, float thick, float a0, float a1) {
    P d = p - c;
    float a = std::atan2(d.y, d.x) * 180.0f / kPi;
    // atan2 gives -180 to 180, and the angle is raised by whole turns until it reaches a0. For the
    // lock's shackle, 180 to 360, a point straight above the centre goes from -90 to 270 and is
    // inside. Angles are not lowered, so a0 should not be below -180.
    while (a < a0)
        a += 360.0f;
    if (a <= a1) return ring(p, c, r, thick);
    auto at = [&](float deg) {
        float rad = deg * kPi / 180.0f;
        return P{c.x + r * std::cos(rad), c.y + r * std::sin(rad)};
    };
    // Outside the sweep the nearest part is one of the two end discs.
    return std::min(len(p - at(a0)), len(p - at(a1))) - thick * 0.5f;
}
// Ten corners 36 degrees apart, alternately on the outer and inner radius. The first is at -90
// degrees, which points up because y runs down.
float star(P p, P c, float outer, float inner, float turn = 0) {
    std::array<P, 10> v;
    for (int i = 0; i < 10; ++i) {
        float a = -kPi / 2 + turn + static_cast<float>(i) * kPi / 5;
        float r = i % 2 == 0 ? outer : inner;
        v[static_cast<std::size_t>(i)] = {c.x + r * std::cos(a), c.y + r * std::sin(a)};
    }
    return polygon(p, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]});
}
// A point is inside the union when it is inside either shape, so the smaller distance decides.
float unite(float a, float b) {
    return std::min(a, b);
}
float cut(float a, float b) {
    return std::max(a, -b);
}

// A float picture, rows from the top. Both axes are divided by the height, so circles stay round
// on a wide picture: 256 x 128 has x from 0 to 2. Painters lay shapes from back to front and call
// finish() last.
class Canvas {
public:
    // The pixels start as Rgba{}, fully clear, so a painter that skips fill() leaves a transparent
    // background.
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h) {}
    int width() const { return w_; }
    int height() const { return h_; }
    float aspect() const { return static_cast<float>(w_) / static_cast<float>(h_); }

    // Replaces colour and alpha outright, without blending.
    void fill(Rgba c) { std::fill(px_.begin(), px_.end(), c); }
    // Paints where `d` is negative, with a one-pixel soft edge.
    void shape(const Sdf& d, Rgba c) {
        // Multiplying by the height turns the distance into pixels. An edge through the pixel's
        // centre covers 0.5 of it, half a pixel further inside covers 1, and half a pixel outside
        // covers 0.
        float scale = static_cast<float>(h_);
        each([&](P p, Rgba& dst) {
            float cover = std::clamp(0.5f - d(p) * scale, 0.0f, 1.0f);
            if (cover > 0) blend(dst, c, cover);
        });
    }
    // Paints like shape(), only over the pixels between lo and hi (picture units): a small part
    // of a big picture.
    void shape_in(P lo, P hi, const Sdf& d, Rgba c) {
        // `d` should be positive everywhere outside lo..hi, or the shape would be cut off at the
        // box.
        float scale = static_cast<float>(h_);
        each_in(lo, hi, [&](P p, Rgba& dst) {
            float cover = std::clamp(0.5f - d(p) * scale, 0.0f, 1.0f);
            if (cover > 0) blend(dst, c, cover);
        });
    }
    // Calls f(point in picture units, pixel) for the pixels between lo and hi, a pixel's margin
    // round them.
    template <class F>
    void each_in(P lo, P hi, F&& f) {
        float scale = static_cast<float>(h_);
        // With a height of 100, x from 0.25 to 0.5 visits columns 24 to 50: one extra on each side
        // to hold the soft edge. The limits are clipped to the canvas, so a box lying wholly
        // outside runs no loop.
        int x0 = std::max(0, static_cast<int>(std::floor(lo.x * scale)) - 1);
        int y0 = std::max(0, static_cast<int>(std::floor(lo.y * scale)) - 1);
        int x1 = std::min(w_, static_cast<int>(std::ceil(hi.x * scale)) + 1);
        int y1 = std::min(h_, static_cast<int>(std::ceil(hi.y * scale)) + 1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // The half pixel samples at pixel centres: column 0 of a picture 100 high is at x
                // = 0.005.
                P p{(static_cast<float>(x) + 0.5f) / scale, (static_cast<float>(y) + 0.5f) / scale};
                f(p, px_[static_cast<std::size_t>(y) * w_ + x]);
            }
    }
    // Calls f(point in picture units, pixel) for every pixel.
    template <class F>
    void each(F&& f) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                P p{(static_cast<float>(x) + 0.5f) / static_cast<float>(h_),
                    (static_cast<float>(y) + 0.5f) / static_cast<float>(h_)};
                f(p, px_[static_cast<std::size_t>(y) * w_ + x]);
            }
    }

    // Callable on an expiring canvas only, so painters write std::move(c).finish() as their last
    // step.
    PaintedPicture finish() && {
        PaintedPicture out;
        out.width = w_;
        out.height = h_;
        out.rgba.resize(px_.size() * 4);
        auto byte = [](float v) {
            // Clamps before scaling, so no channel can wrap round in a byte; 0.5 becomes 128.
            return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        };
        for (std::size_t i = 0; i < px_.size(); ++i) {
            out.rgba[i * 4 + 0] = byte(px_[i].r);
            out.rgba[i * 4 + 1] = byte(px_[i].g);
            out.rgba[i * 4 + 2] = byte(px_[i].b);
            out.rgba[i * 4 + 3] = byte(px_[i].a);
        }
        return out;
    }

private:
    // Source-over blending for straight alpha. Opaque white at half cover on a clear pixel gives
    // alpha 0.5 and still pure white, so icon edges get no dark fringe.
    static void blend(Rgba& dst, Rgba src, float cover) {
        float a = src.a * cover;
        float out_a = a + dst.a * (1 - a);
        // Both layers are clear here, and the division below would be 0 by 0.
        if (out_a <= 0) {
            dst = {};
            return;
        }
        auto ch = [&](float s, float d) { return (s * a + d * dst.a * (1 - a)) / out_a; };
        dst = {ch(src.r, dst.r), ch(src.g, dst.g), ch(src.b, dst.b), out_a};
    }

    int w_, h_;
    std::vector<Rgba> px_;
};

// `w` and `h` are the painter's own default size, returned when the recipe gives none.
std::pair<int, int> picture_size(const json& r, int w, int h) {
    auto it = r.find("size");
    if (it == r.end()) return {w, h};
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number_integer() ||
        !(*it)[1].is_number_integer())
        throw BadRecipe("\"size\" must be [width, height] in pixels, got " + it->dump());
    // Read as long long so that an oversized number meets the range check before it is narrowed to
    // int.
    long long sw = (*it)[0].get<long long>(), sh = (*it)[1].get<long long>();
    if (sw < 1 || sh < 1 || sw > 2048 || sh > 2048)
        throw BadRecipe("\"size\" must be from 1 to 2048 pixels a side, got " + it->dump());
    return {static_cast<int>(sw), static_cast<int>(sh)};
}

// `at_least` guards the callers' indexing: stripes() uses n - 1, checker() takes an index modulo
// 2, and gradient() uses size() - 2.
std::vector<Rgba> colour_list(const json& v, const char* key, std::size_t at_least) {
    if (!v.is_array() || v.size() < at_least)
        throw BadRecipe(std::string("\"") + key + "\" must be a list of at least " +
                        std::to_string(at_least) + " colours, got " + v.dump());
    std::vector<Rgba> out;
    for (auto& c : v)
        out.push_back(colour(c, key));
    return out;
}

// As in colour_or(), the fallback is for an absent key; a value of another type throws.
std::string text_of(const json& r, const char* key, const std::string& fallback) {
    auto it = r.find(key);
    if (it == r.end()) return fallback;
    if (!it->is_string()) throw BadRecipe(std::string("\"") + key + "\" must be a text");
    return it->get<std::string>();
}

// --- the recipe kinds ---

PaintedPicture solid(const json& r) {
    auto [w, h] = picture_size(r, 16, 16);
    Canvas c(w, h);
    // The const operator[] needs the key to exist; paint_picture() has checked that before
    // choosing this painter.
    c.fill(colour(r["solid"], "\"solid\""));
    return std::move(c).finish();
}

PaintedPicture stripes(const json& r) {
    auto [w, h] = picture_size(r, 240, 160);
    auto bands = colour_list(r["stripes"], "stripes", 1);
    std::string dir = text_of(r, "direction", "horizontal");
    if (dir != "horizontal" && dir != "vertical")
        throw BadRecipe("\"direction\" must be \"horizontal\" or \"vertical\", got \"" + dir +
                        "\"");
    // Vertical bands may lean: "slant" is how far a band moves right from the bottom to the
    // top, as a share of the width; they wrap round, so copies side by side join up.
    float slant = 0;
    if (auto it = r.find("slant"); it != r.end()) {
        // The range is tested on the double, before it becomes a float; slant on horizontal
        // stripes is refused rather than ignored.
        if (!it->is_number() || std::abs(it->get<double>()) > 4 || dir != "vertical")
            throw BadRecipe("\"slant\" must be a number from -4 to 4, on vertical stripes");
        slant = it->get<float>();
    }
    Canvas c(w, h);
    // Horizontal bands are stacked top to bottom; vertical ones run left to right.
    std::size_t n = bands.size();
    bool horizontal = dir == "horizontal";
    c.each([&](P p, Rgba& dst) {
        // Position across the bands as a share from 0 to 1. With slant 0.25 the bottom row is
        // hardly shifted, while near the top a band shows a quarter of the width further right.
        float t = horizontal ? p.y : p.x / c.aspect() - slant * (1 - p.y);
        // The lean can take `t` below 0 or above 1; dropping the whole part wraps it back.
        if (slant != 0) t -= std::floor(t);
        // Three bands at t = 0.5 give 1.5, so band 1. The upper limit holds the index in range if
        // `t` rounds to 1.
        auto i =
            std::min(n - 1, static_cast<std::size_t>(std::max(0.0f, t) * static_cast<float>(n)));
        dst = bands[i];
    });
    // The emblem comes after the bands so that it lies over them.
    if (auto e = r.find("emblem"); e != r.end()) {
        if (!e->is_object())
            throw BadRecipe("\"emblem\" must be an object {\"shape\", \"color\", \"size\"}");
        std::string shape_name = text_of(*e, "shape", "disc");
        Rgba col = colour_or(*e, "color", {1, 1, 1, 1});
        float size = 0.3f;
        if (auto s = e->find("size"); s != e->end()) {
            if (!s->is_number() || s->get<float>() <= 0 || s->get<float>() > 1)
                throw BadRecipe("emblem \"size\" must be a number above 0 and at most 1");
            size = s->get<float>();
        }
        // The size is the emblem's width as a share of the flag's height.
        P centre{c.aspect() * 0.5f, 0.5f};
        // The "circle" is a ring centred at 0.85 of this radius and 0.3 of it thick, so its outer
        // edge reaches 0.85 + 0.15 = 1 radius, as wide as the disc.
        float radius = size * 0.5f;
        if (shape_name == "disc")
            c.shape([=](P p) { return circle(p, centre, radius); }, col);
        else if (shape_name == "circle")
            c.shape([=](P p) { return ring(p, centre, radius * 0.85f, radius * 0.3f); }, col);
        else if (shape_name == "star")
            c.shape([=](P p) { return star(p, centre, radius, radius * 0.4f); }, col);
        else
            throw BadRecipe("emblem \"shape\" must be circle, star or disc, got \"" + shape_name +
                            "\"");
    }
    return std::move(c).finish();
}

PaintedPicture checker(const json& r) {
    auto [w, h] = picture_size(r, 128, 128);
    auto cols = colour_list(r["checker"], "checker", 2);
    int cells = 8;
    if (auto it = r.find("cells"); it != r.end()) {
        if (!it->is_number_integer() || it->get<long long>() < 1 || it->get<long long>() > 256)
            throw BadRecipe("\"cells\" must be a whole number from 1 to 256");
        cells = static_cast<int>(it->get<long long>());
    }
    Canvas c(w, h);
    // Cells are counted down the height and used for both axes, so they stay square: 8 cells on a
    // picture twice as wide as high give 16 across.
    float cell = 1.0f / static_cast<float>(cells);
    c.each([&](P p, Rgba& dst) {
        long ix = std::lround(std::floor(p.x / cell)), iy = std::lround(std::floor(p.y / cell));
        // Neighbouring cells differ by one in ix + iy, so the colours alternate both ways. The
        // first two colours of the list are the ones used.
        dst = cols[static_cast<std::size_t>((ix + iy) % 2)];
    });
    return std::move(c).finish();
}

PaintedPicture gradient(const json& r) {
    auto [w, h] = picture_size(r, 64, 256);
    auto cols = colour_list(r["gradient"], "gradient", 2);
    Canvas c(w, h);
    // Evenly spaced stops from top to bottom.
    float spans = static_cast<float>(cols.size() - 1);
    c.each([&](P p, Rgba& dst) {
        // Rescales so that the centre of the first row is 0 and that of the last row is 1; the end
        // rows then show the end colours exactly. The small floor keeps a picture one row high
        // from dividing by zero.
        float t = std::clamp((p.y - 0.5f / static_cast<float>(h)) /
                                 std::max(1e-6f, 1.0f - 1.0f / static_cast<float>(h)),
                             0.0f, 1.0f) *
                  spans;
        // With three colours `t` runs from 0 to 2: 1.5 mixes colours 1 and 2 half and half. At t =
        // 2 the index stays at 1 and the mix is complete, so i + 1 is still in the list.
        auto i = std::min(cols.size() - 2, static_cast<std::size_t>(t));
        dst = mix(cols[i], cols[i + 1], t - static_cast<float>(i));
    });
    return std::move(c).finish();
}

// Painted from back to front: shirt, neck, head, hair, eyes, mouth. Each shape may hide part of
// the one before it, so the order matters.
PaintedPicture avatar(const json& r) {
    auto [w, h] = picture_size(r, 256, 256);
    const json& a = r["avatar"];
    if (!a.is_object())
        throw BadRecipe(
            "\"avatar\" must be an object {\"skin\", \"hair\", \"shirt\", \"background\"}");
    Rgba skin = colour_or(a, "skin", {0.94f, 0.78f, 0.64f, 1});
    Rgba hair = colour_or(a, "hair", {0.30f, 0.20f, 0.12f, 1});
    Rgba shirt = colour_or(a, "shirt", {0.20f, 0.45f, 0.80f, 1});
    Rgba bg = colour_or(a, "background", {0.85f, 0.90f, 0.95f, 1});
    Canvas c(w, h);
    c.fill(bg);
    float cx = c.aspect() * 0.5f;
    // The box is centred below the picture's bottom edge, so only the shoulders show, starting at
    // y = 1.02 - 0.26 = 0.76.
    c.shape([=](P p) { return box(p, {cx, 1.02f}, {0.36f, 0.26f}, 0.2f); }, shirt);
    // The neck spans y 0.61 to 0.79; the head, painted next, covers its top and the shirt is
    // already beneath it. The darker shade sets it apart from the face.
    c.shape([=](P p) { return box(p, {cx, 0.70f}, {0.07f, 0.09f}); }, shade(skin, 0.9f));
    c.shape([=](P p) { return circle(p, {cx, 0.45f}, 0.2f); }, skin);
    // Hair: a cap over the top of the head and down the sides.
    c.shape(
        [=](P p) {
            // Taking the max with p.y - 0.40 keeps the part of the circle above that line. The
            // circle is slightly larger than the head and set higher, so hair shows round the
            // skull.
            float cap = std::max(circle(p, {cx, 0.43f}, 0.215f), p.y - 0.40f);
            float fringe = std::max(circle(p, {cx, 0.43f}, 0.215f), 0.32f - p.y);
            return unite(cap, std::max(fringe, p.y - 0.36f));
        },
        hair);
    Rgba eye{0.12f, 0.12f, 0.15f, 1};
    c.shape(
        [=](P p) {
            return unite(circle(p, {cx - 0.07f, 0.47f}, 0.02f),
                         circle(p, {cx + 0.07f, 0.47f}, 0.02f));
        },
        eye);
    c.shape(
        [=](P p) {
            // With y down, 90 degrees points to the bottom, so 40 to 140 is the lower part of the
            // ring: a smile.
            return arc(p, {cx, 0.50f}, 0.08f, 0.018f, 40.0f, 140.0f);
        },
        shade(skin, 0.6f));
    return std::move(c).finish();
}

PaintedPicture paint(const json& r) {
    auto [w, h] = picture_size(r, 256, 256);
    Rgba base = colour(r["paint"], "\"paint\"");
    std::string pattern = text_of(r, "pattern", "plain");
    Canvas c(w, h);
    c.fill(base);
    float wide = c.aspect();
    // A light body gets dark markings and a dark one gets light markings: white has luma 1 and
    // takes the dark accent, pure red has 0.299 and takes the light one.
    Rgba accent = luma(base) > 0.6f ? Rgba{0.1f, 0.1f, 0.12f, 1} : Rgba{0.96f, 0.96f, 0.96f, 1};
    // The empty branch matters: without it "plain" would reach the error at the end of the chain.
    if (pattern == "plain") {
    } else if (pattern == "stripe") {
        // Two racing stripes down the middle.
        c.shape(
            [=](P p) {
                // The stripes cover 0.38 to 0.46 and 0.54 to 0.62 of the width. A half height of 1
                // puts their ends outside the picture.
                return unite(box(p, {wide * 0.42f, 0.5f}, {wide * 0.04f, 1}),
                             box(p, {wide * 0.58f, 0.5f}, {wide * 0.04f, 1}));
            },
            accent);
    } else if (pattern == "flame") {
        // Licks of flame rising from the bottom, yellow at the root and orange at the tips.
        c.each([&](P p, Rgba& dst) {
            float u = p.x / wide;
            // Two waves of different lengths, 3 and 8.5 across the width, make the licks uneven.
            // The edge stays between y = 0.38 and 0.72, so some of the base colour remains above
            // it.
            float edge = 0.55f + 0.12f * std::sin(u * 6 * kPi) + 0.05f * std::sin(u * 17 * kPi + 1);
            if (p.y > edge) {
                float t = std::clamp((p.y - edge) / std::max(1e-3f, 1 - edge), 0.0f, 1.0f);
                dst = mix(Rgba{0.95f, 0.35f, 0.08f, 1}, Rgba{1.0f, 0.85f, 0.2f, 1}, t);
            }
        });
    } else if (pattern == "dots") {
        Rgba dot_col = mix(base, accent, 0.6f);
        c.shape(
            [=](P p) {
                float cell = 0.125f;
                // fmod folds the picture into cells of 0.125, eight to the height, and the offset
                // puts 0 at the middle of each cell. One circle of radius 0.035 is thus repeated
                // in all of them.
                P q{std::fmod(p.x, cell) - cell * 0.5f, std::fmod(p.y, cell) - cell * 0.5f};
                return len(q) - cell * 0.28f;
            },
            dot_col);
    } else {
        throw BadRecipe("\"pattern\" must be plain, stripe, flame or dots, got \"" + pattern +
                        "\"");
    }
    return std::move(c).finish();
}

// --- icons: drawn on a unit square, y down ---

P arrow_tip_dir(float deg) {
    // A unit vector: 0 degrees points right and 90 points down.
    return {std::cos(deg * kPi / 180), std::sin(deg * kPi / 180)};
}
// `at` is the middle of the triangle's base, not its tip: the tip lies `size` ahead and the base
// is twice `size` wide. `dir` must have length 1.
float arrow_head(P p, P at, P dir, float size) {
    P n{-dir.y, dir.x};
    return polygon(p, {at + dir * size, at + n * size, at - n * size});
}
// The shaft begins at x = 0.44, a little inside the head that ends at 0.48, so no seam shows
// between them.
float arrow_left(P p) {
    return unite(polygon(p, {{0.16f, 0.5f}, {0.48f, 0.2f}, {0.48f, 0.8f}}),
                 box(p, {0.64f, 0.5f}, {0.2f, 0.09f}));
}
// Stays left of x = 0.48, which leaves room for the waves or the cross that the sound icons add.
float speaker(P p) {
    return polygon(
        p,
        {{0.16f, 0.4f}, {0.3f, 0.4f}, {0.48f, 0.22f}, {0.48f, 0.78f}, {0.3f, 0.6f}, {0.16f, 0.6f}});
}
float note(P p) {
    auto head = [&](P c) {
        // The note heads are ellipses: the turned offset is divided by each radius and measured
        // against a unit circle. Multiplying by the shorter radius brings it back roughly to
        // picture units; the distance is exact only where it is 0, on the outline.
        P q = rotate(p, c, 0.35f) - c;
        P s{q.x / 0.095f, q.y / 0.07f};
        return (len(s) - 1) * 0.07f;
    };
    float d = unite(head({0.33f, 0.72f}), head({0.69f, 0.66f}));
    d = unite(d, segment(p, {0.41f, 0.72f}, {0.41f, 0.26f}, 0.055f));
    d = unite(d, segment(p, {0.77f, 0.66f}, {0.77f, 0.2f}, 0.055f));
    return unite(d,
                 polygon(p, {{0.385f, 0.22f}, {0.795f, 0.14f}, {0.795f, 0.26f}, {0.385f, 0.34f}}));
}
float indicator(P p) {
    float outer = unite(polygon(p, {{0.1f, 0.5f}, {0.44f, 0.16f}, {0.44f, 0.84f}}),
                        box(p, {0.62f, 0.5f}, {0.22f, 0.15f}));
    return outer;
}

// Built on the first call and kept for the rest of the run, so references into it stay valid. Each
// function takes a point in the unit square and returns a signed distance; icon() does the placing
// and scaling.
const std::map<std::string, Sdf>& icon_table() {
    static const std::map<std::string, Sdf> table = {
        {"lock",
         [](P p) {
             float d = box(p, {0.5f, 0.64f}, {0.26f, 0.2f}, 0.05f);
             // Angles 180 to 360 are the upper half. The legs below continue it: they stand at 0.5
             // - 0.15 and 0.5 + 0.15, the arc's radius, and their half width of 0.0375 is half its
             // thickness.
             d = unite(d, arc(p, {0.5f, 0.42f}, 0.15f, 0.075f, 180, 360));
             d = unite(d, box(p, {0.35f, 0.47f}, {0.0375f, 0.05f}));
             d = unite(d, box(p, {0.65f, 0.47f}, {0.0375f, 0.05f}));
             return cut(
                 d, unite(circle(p, {0.5f, 0.6f}, 0.05f), box(p, {0.5f, 0.68f}, {0.02f, 0.07f})));
         }},
        {"tick",
         [](P p) {
             return polyline(p, {{0.22f, 0.52f}, {0.42f, 0.72f}, {0.8f, 0.3f}}, 0.11f);
         }},
        {"coin",
         [](P p) {
             // The groove and the star are cut out, so the background shows through them rather
             // than a second colour.
             float d = cut(circle(p, {0.5f, 0.5f}, 0.38f), ring(p, {0.5f, 0.5f}, 0.29f, 0.04f));
             return cut(d, star(p, {0.5f, 0.5f}, 0.17f, 0.07f));
         }},
        {"heart",
         [](P p) {
             float d = unite(circle(p, {0.35f, 0.38f}, 0.18f), circle(p, {0.65f, 0.38f}, 0.18f));
             return unite(d, polygon(p, {{0.18f, 0.44f}, {0.82f, 0.44f}, {0.5f, 0.84f}}));
         }},
        {"star",
         [](P p) {
             return star(p, {0.5f, 0.53f}, 0.4f, 0.17f);
         }},
        {"gear",
         [](P p) {
             float d = circle(p, {0.5f, 0.5f}, 0.28f);
             for (int i = 0; i < 8; ++i) {
                 // Turning the sample point by 45 degrees at a time measures the same top tooth in
                 // eight places. The tooth reaches down to y = 0.27, past the disc's top at 0.22,
                 // so the two are joined.
                 P q = rotate(p, {0.5f, 0.5f}, static_cast<float>(i) * kPi / 4);
                 d = unite(d, box(q, {0.5f, 0.17f}, {0.07f, 0.1f}, 0.02f));
             }
             return cut(d, circle(p, {0.5f, 0.5f}, 0.11f));
         }},
        {"sound",
         [](P p) {
             // Sweeps from -50 to 50 degrees face right, away from the speaker.
             float d = unite(speaker(p), arc(p, {0.48f, 0.5f}, 0.14f, 0.06f, -50, 50));
             return unite(d, arc(p, {0.48f, 0.5f}, 0.27f, 0.06f, -50, 50));
         }},
        {"sound_off",
         [](P p) {
             float x = unite(segment(p, {0.6f, 0.38f}, {0.84f, 0.62f}, 0.07f),
                             segment(p, {0.6f, 0.62f}, {0.84f, 0.38f}, 0.07f));
             return unite(speaker(p), x);
         }},
        {"music", [](P p) { return note(p); }},
        {"music_off",
         [](P p) {
             // The note is cut along a band 0.17 wide and the stroke laid in it is 0.07 wide, so a
             // clear gap of 0.05 on each side keeps the stroke readable.
             return unite(cut(note(p), segment(p, {0.15f, 0.15f}, {0.85f, 0.85f}, 0.17f)),
                          segment(p, {0.15f, 0.15f}, {0.85f, 0.85f}, 0.07f));
         }},
        {"wheel",
         [](P p) {
             float d = unite(ring(p, {0.5f, 0.5f}, 0.33f, 0.1f), circle(p, {0.5f, 0.5f}, 0.1f));
             d = unite(d, segment(p, {0.5f, 0.5f}, {0.18f, 0.46f}, 0.08f));
             d = unite(d, segment(p, {0.5f, 0.5f}, {0.82f, 0.46f}, 0.08f));
             return unite(d, segment(p, {0.5f, 0.5f}, {0.5f, 0.82f}, 0.08f));
         }},
        {"arrow_left", [](P p) { return arrow_left(p); }},
        {"arrow_right",
         [](P p) {
             // Mirroring the sample point mirrors the shape, so the arrows share one outline.
             return arrow_left({1 - p.x, p.y});
         }},
        {"arrow_up",
         [](P p) {
             // Swapping x and y reflects the shape in the diagonal, which makes the left arrow
             // point up.
             return arrow_left({p.y, p.x});
         }},
        {"pedal_gas",
         [](P p) {
             float d = box(p, {0.5f, 0.5f}, {0.18f, 0.34f}, 0.06f);
             for (float y : {0.32f, 0.44f, 0.56f, 0.68f})
                 d = cut(d, box(p, {0.5f, y}, {0.11f, 0.022f}));
             return d;
         }},
        {"pedal_brake",
         [](P p) {
             float d = box(p, {0.5f, 0.5f}, {0.32f, 0.2f}, 0.06f);
             for (float y : {0.41f, 0.5f, 0.59f})
                 d = cut(d, box(p, {0.5f, y}, {0.23f, 0.02f}));
             return d;
         }},
        {"back",
         [](P p) {
             // The right half of a ring, from (0.52, 0.33) at the top to (0.52, 0.75) at the
             // bottom. The head sits level with the upper end and the tail runs on from the lower
             // one; change them together.
             float d = arc(p, {0.52f, 0.54f}, 0.21f, 0.09f, -90, 90);
             d = unite(d, segment(p, {0.52f, 0.75f}, {0.3f, 0.75f}, 0.09f));
             return unite(d, arrow_head(p, {0.42f, 0.33f}, {-1, 0}, 0.19f));
         }},
        {"home",
         [](P p) {
             float d = unite(polygon(p, {{0.5f, 0.14f}, {0.88f, 0.48f}, {0.12f, 0.48f}}),
                             box(p, {0.5f, 0.64f}, {0.26f, 0.2f}));
             return cut(d, box(p, {0.5f, 0.73f}, {0.07f, 0.12f}));
         }},
        {"play",
         [](P p) {
             return polygon(p, {{0.3f, 0.18f}, {0.82f, 0.5f}, {0.3f, 0.82f}});
         }},
        {"cart",
         [](P p) {
             float d = polygon(p, {{0.26f, 0.3f}, {0.86f, 0.3f}, {0.77f, 0.6f}, {0.34f, 0.6f}});
             d = unite(
                 d, polyline(p, {{0.08f, 0.2f}, {0.2f, 0.2f}, {0.34f, 0.7f}, {0.8f, 0.7f}}, 0.06f));
             return unite(
                 d, unite(circle(p, {0.38f, 0.82f}, 0.07f), circle(p, {0.74f, 0.82f}, 0.07f)));
         }},
        {"exit",
         [](P p) {
             // The absolute value of a filled box's distance is its outline, here 0.07 thick. The
             // next cut opens the right side, where the arrow passes through.
             float door = std::abs(box(p, {0.34f, 0.5f}, {0.2f, 0.34f})) - 0.035f;
             door = cut(door, box(p, {0.54f, 0.5f}, {0.06f, 0.14f}));
             float arrow = unite(segment(p, {0.42f, 0.5f}, {0.74f, 0.5f}, 0.09f),
                                 arrow_head(p, {0.74f, 0.5f}, {1, 0}, 0.17f));
             return unite(door, arrow);
         }},
        {"user",
         [](P p) {
             return unite(circle(p, {0.5f, 0.34f}, 0.17f),
                          box(p, {0.5f, 0.82f}, {0.32f, 0.2f}, 0.18f));
         }},
        {"flag",
         [](P p) {
             float d = segment(p, {0.24f, 0.14f}, {0.24f, 0.88f}, 0.065f);
             return unite(d, polygon(p, {{0.25f, 0.16f},
                                         {0.82f, 0.2f},
                                         {0.72f, 0.34f},
                                         {0.82f, 0.48f},
                                         {0.25f, 0.5f}}));
         }},
        {"seatbelt",
         [](P p) {
             // Fastened: the strap across the chest from shoulder to hip, and its buckle.
             float body =
                 unite(circle(p, {0.5f, 0.2f}, 0.11f), box(p, {0.5f, 0.62f}, {0.21f, 0.27f}, 0.1f));
             // Cuts a channel twice as wide as the belt, so the belt stays visible in the same
             // colour with a gap of 0.025 on either side.
             body = cut(body, segment(p, {0.3f, 0.4f}, {0.7f, 0.8f}, 0.1f));
             float belt = segment(p, {0.3f, 0.4f}, {0.7f, 0.8f}, 0.05f);
             return unite(unite(body, belt), box(p, {0.7f, 0.8f}, {0.07f, 0.06f}, 0.02f));
         }},
        {"seatbelt_off",
         [](P p) {
             // Not fastened: the strap hangs beside the seat, its tongue at the end.
             float body = unite(circle(p, {0.42f, 0.2f}, 0.11f),
                                box(p, {0.42f, 0.62f}, {0.19f, 0.27f}, 0.1f));
             float strap = segment(p, {0.78f, 0.14f}, {0.78f, 0.66f}, 0.045f);
             return unite(unite(body, strap), box(p, {0.78f, 0.74f}, {0.05f, 0.08f}, 0.02f));
         }},
        {"engine",
         [](P p) {
             float d = box(p, {0.5f, 0.58f}, {0.25f, 0.18f}, 0.03f);
             d = unite(d, box(p, {0.5f, 0.34f}, {0.13f, 0.05f}));
             d = unite(d, box(p, {0.5f, 0.26f}, {0.2f, 0.035f}));
             d = unite(d, box(p, {0.2f, 0.58f}, {0.06f, 0.09f}));
             d = unite(d, segment(p, {0.12f, 0.46f}, {0.12f, 0.7f}, 0.05f));
             d = unite(d, box(p, {0.8f, 0.52f}, {0.06f, 0.13f}));
             return cut(d, unite(box(p, {0.5f, 0.54f}, {0.16f, 0.02f}),
                                 box(p, {0.5f, 0.63f}, {0.16f, 0.02f})));
         }},
        {"indicator_left", [](P p) { return indicator(p); }},
        {"indicator_right",
         [](P p) {
             return indicator({1 - p.x, p.y});
         }},
        {"light",
         [](P p) {
             // The max with 0.5 - p.x keeps the right half of the disc as the lamp; the slanted
             // strokes on the left are its beams.
             float d = std::max(circle(p, {0.5f, 0.5f}, 0.26f), 0.5f - p.x);
             d = unite(d, box(p, {0.5f, 0.5f}, {0.04f, 0.26f}));
             for (float y : {0.3f, 0.43f, 0.57f, 0.7f})
                 d = unite(d, segment(p, {0.12f, y + 0.03f}, {0.36f, y}, 0.06f));
             return d;
         }},
        {"camera",
         [](P p) {
             float d = unite(box(p, {0.5f, 0.57f}, {0.36f, 0.23f}, 0.06f),
                             box(p, {0.38f, 0.31f}, {0.11f, 0.07f}, 0.03f));
             // The lens hole has radius 0.15 and the dot 0.085, which leaves a clear ring of 0.065
             // between them.
             return unite(cut(d, circle(p, {0.5f, 0.57f}, 0.15f)),
                          circle(p, {0.5f, 0.57f}, 0.085f));
         }},
        {"pause",
         [](P p) {
             return unite(box(p, {0.36f, 0.5f}, {0.085f, 0.28f}, 0.03f),
                          box(p, {0.64f, 0.5f}, {0.085f, 0.28f}, 0.03f));
         }},
        {"restart",
         [](P p) {
             float d = arc(p, {0.5f, 0.52f}, 0.27f, 0.09f, -60, 200);
             // The point where the arc starts, at -60 degrees; centre and radius must match the
             // arc above.
             P end{0.5f + 0.27f * std::cos(-60 * kPi / 180),
                   0.52f + 0.27f * std::sin(-60 * kPi / 180)};
             // At -60 degrees the arc runs towards larger angles in direction -60 + 90 = 30.
             // Adding 180 turns the head round, so it points away from the arc, anticlockwise.
             return unite(d, arrow_head(p, end, arrow_tip_dir(-60 + 90 + 180), 0.16f));
         }},
        {"next",
         [](P p) {
             return unite(polygon(p, {{0.2f, 0.2f}, {0.64f, 0.5f}, {0.2f, 0.8f}}),
                          box(p, {0.74f, 0.5f}, {0.06f, 0.3f}));
         }},
    };
    return table;
}

PaintedPicture icon(const json& r) {
    auto [w, h] = picture_size(r, 128, 128);
    if (!r["icon"].is_string()) throw BadRecipe("\"icon\" must be an icon name");
    std::string name = r["icon"].get<std::string>();
    auto it = icon_table().find(name);
    if (it == icon_table().end()) throw BadRecipe("no icon named \"" + name + "\"");
    // One colour serves the whole icon; details inside it are holes.
    Rgba col = colour_or(r, "color", {1, 1, 1, 1});
    Canvas c(w, h);
    if (r.contains("background")) c.fill(colour(r["background"], "\"background\""));
    // Icons are square: centre the unit square on a wider or taller picture.
    float side = std::min(1.0f, c.aspect());
    // A 256 x 128 picture has side 1 and offset (0.5, 0); a 64 x 128 one has side 0.5 and offset
    // (0, 0.25).
    P off{(c.aspect() - side) * 0.5f, (1 - side) * 0.5f};
    const Sdf& d = it->second;
    // Maps the point into the unit square, then multiplies the distance by `side` to return to
    // picture units. Without that the soft edge would no longer be one pixel wide on a narrow
    // picture.
    c.shape([&](P p) { return d((p - off) * (1 / side)) * side; }, col);
    return std::move(c).finish();
}

// --- lettering: a stroke font of capitals and digits, drawn on a glyph box 0.6 wide, 1 high ---

using Stroke = std::vector<P>;

// Each glyph is a list of pen strokes along centre lines, y from 0 at the top to 1 at the bottom;
// separate strokes stand for lifting the pen. Inside this function `ring` is an outline and hides
// the distance function of that name.
const std::map<char, std::vector<Stroke>>& glyphs() {
    // Shared outlines: the round-cornered ring of O and 0, the bowl of P and R.
    static const Stroke ring = {{0.12f, 0}, {0.48f, 0}, {0.6f, 0.12f}, {0.6f, 0.88f}, {0.48f, 1},
                                {0.12f, 1}, {0, 0.88f}, {0, 0.12f},    {0.12f, 0}};
    // Begins at the foot of the stem, so P is one stroke and R only adds its leg.
    static const Stroke bowl = {{0, 1},        {0, 0},        {0.45f, 0}, {0.6f, 0.13f},
                                {0.6f, 0.37f}, {0.45f, 0.5f}, {0, 0.5f}};
    static const std::map<char, std::vector<Stroke>> table = {
        {'A', {{{0, 1}, {0.3f, 0}, {0.6f, 1}}, {{0.1f, 0.66f}, {0.5f, 0.66f}}}},
        {'B',
         {{{0, 0.5f},
           {0.42f, 0.5f},
           {0.6f, 0.64f},
           {0.6f, 0.86f},
           {0.46f, 1},
           {0, 1},
           {0, 0},
           {0.4f, 0},
           {0.55f, 0.12f},
           {0.55f, 0.36f},
           {0.42f, 0.5f}}}},
        {'C',
         {{{0.6f, 0.12f},
           {0.48f, 0},
           {0.12f, 0},
           {0, 0.12f},
           {0, 0.88f},
           {0.12f, 1},
           {0.48f, 1},
           {0.6f, 0.88f}}}},
        {'D', {{{0, 0}, {0, 1}, {0.38f, 1}, {0.6f, 0.8f}, {0.6f, 0.2f}, {0.38f, 0}, {0, 0}}}},
        {'E', {{{0.6f, 0}, {0, 0}, {0, 1}, {0.6f, 1}}, {{0, 0.5f}, {0.45f, 0.5f}}}},
        {'F', {{{0.6f, 0}, {0, 0}, {0, 1}}, {{0, 0.5f}, {0.45f, 0.5f}}}},
        {'G',
         {{{0.6f, 0.12f},
           {0.48f, 0},
           {0.12f, 0},
           {0, 0.12f},
           {0, 0.88f},
           {0.12f, 1},
           {0.48f, 1},
           {0.6f, 0.88f},
           {0.6f, 0.56f},
           {0.34f, 0.56f}}}},
        {'H', {{{0, 0}, {0, 1}}, {{0.6f, 0}, {0.6f, 1}}, {{0, 0.5f}, {0.6f, 0.5f}}}},
        {'I', {{{0.3f, 0}, {0.3f, 1}}, {{0.1f, 0}, {0.5f, 0}}, {{0.1f, 1}, {0.5f, 1}}}},
        {'J', {{{0.6f, 0}, {0.6f, 0.86f}, {0.46f, 1}, {0.14f, 1}, {0, 0.86f}}}},
        {'K', {{{0, 0}, {0, 1}}, {{0.6f, 0}, {0, 0.58f}}, {{0.2f, 0.42f}, {0.6f, 1}}}},
        {'L', {{{0, 0}, {0, 1}, {0.6f, 1}}}},
        {'M', {{{0, 1}, {0, 0}, {0.3f, 0.55f}, {0.6f, 0}, {0.6f, 1}}}},
        {'N', {{{0, 1}, {0, 0}, {0.6f, 1}, {0.6f, 0}}}},
        {'O', {ring}},
        {'P', {bowl}},
        {'Q', {ring, {{0.36f, 0.72f}, {0.62f, 1.02f}}}},
        {'R', {bowl, {{0.3f, 0.5f}, {0.6f, 1}}}},
        {'S',
         {{{0.6f, 0.12f},
           {0.48f, 0},
           {0.12f, 0},
           {0, 0.12f},
           {0, 0.38f},
           {0.12f, 0.5f},
           {0.48f, 0.5f},
           {0.6f, 0.62f},
           {0.6f, 0.88f},
           {0.48f, 1},
           {0.12f, 1},
           {0, 0.88f}}}},
        {'T', {{{0, 0}, {0.6f, 0}}, {{0.3f, 0}, {0.3f, 1}}}},
        {'U', {{{0, 0}, {0, 0.88f}, {0.12f, 1}, {0.48f, 1}, {0.6f, 0.88f}, {0.6f, 0}}}},
        {'V', {{{0, 0}, {0.3f, 1}, {0.6f, 0}}}},
        {'W', {{{0, 0}, {0.13f, 1}, {0.3f, 0.42f}, {0.47f, 1}, {0.6f, 0}}}},
        {'X', {{{0, 0}, {0.6f, 1}}, {{0.6f, 0}, {0, 1}}}},
        {'Y', {{{0, 0}, {0.3f, 0.5f}, {0.6f, 0}}, {{0.3f, 0.5f}, {0.3f, 1}}}},
        {'Z', {{{0, 0}, {0.6f, 0}, {0, 1}, {0.6f, 1}}}},
        {'0', {ring}},
        {'1', {{{0.12f, 0.2f}, {0.38f, 0}, {0.38f, 1}}}},
        {'2',
         {{{0, 0.14f}, {0.12f, 0}, {0.48f, 0}, {0.6f, 0.12f}, {0.6f, 0.36f}, {0, 1}, {0.6f, 1}}}},
        {'3',
         {{{0, 0.1f},
           {0.12f, 0},
           {0.48f, 0},
           {0.6f, 0.12f},
           {0.6f, 0.36f},
           {0.48f, 0.48f},
           {0.2f, 0.48f}},
          {{0.48f, 0.48f}, {0.6f, 0.6f}, {0.6f, 0.88f}, {0.48f, 1}, {0.12f, 1}, {0, 0.9f}}}},
        {'4', {{{0.46f, 1}, {0.46f, 0}, {0, 0.7f}, {0.6f, 0.7f}}}},
        {'5',
         {{{0.58f, 0},
           {0.06f, 0},
           {0, 0.46f},
           {0.46f, 0.42f},
           {0.6f, 0.56f},
           {0.6f, 0.88f},
           {0.48f, 1},
           {0.12f, 1},
           {0, 0.9f}}}},
        {'6',
         {{{0.56f, 0.04f},
           {0.42f, 0},
           {0.14f, 0},
           {0, 0.14f},
           {0, 0.88f},
           {0.12f, 1},
           {0.48f, 1},
           {0.6f, 0.88f},
           {0.6f, 0.6f},
           {0.48f, 0.48f},
           {0.12f, 0.48f},
           {0, 0.58f}}}},
        {'7', {{{0, 0}, {0.6f, 0}, {0.2f, 1}}}},
        {'8',
         {{{0.12f, 0.48f},
           {0, 0.36f},
           {0, 0.12f},
           {0.12f, 0},
           {0.48f, 0},
           {0.6f, 0.12f},
           {0.6f, 0.36f},
           {0.48f, 0.48f},
           {0.12f, 0.48f},
           {0, 0.6f},
           {0, 0.88f},
           {0.12f, 1},
           {0.48f, 1},
           {0.6f, 0.88f},
           {0.6f, 0.6f},
           {0.48f, 0.48f}}}},
        {'9',
         {{{0.04f, 0.96f},
           {0.18f, 1},
           {0.46f, 1},
           {0.6f, 0.86f},
           {0.6f, 0.12f},
           {0.48f, 0},
           {0.12f, 0},
           {0, 0.12f},
           {0, 0.4f},
           {0.12f, 0.52f},
           {0.48f, 0.52f},
           {0.6f, 0.42f}}}},
    };
    return table;
}

// A letter advances by its width of 0.6 plus a gap of 0.28.
constexpr float kGlyphWidth = 0.6f, kGlyphAdvance = 0.88f, kSpaceAdvance = 0.6f;

float text_width(const std::string& text) {
    float w = 0;
    for (char ch : text)
        w += ch == ' ' ? kSpaceAdvance : kGlyphAdvance;
    // The last letter has no gap after it: "30" is 2 x 0.88 - 0.28 = 1.48 wide. Empty text would
    // come out negative and is held at 0.
    return std::max(0.0f, w - (kGlyphAdvance - kGlyphWidth));
}

// Paints `text` in capitals, centred on `centre`, `height` tall (picture units), shrunk to fit
// `max_width`; strokes are `weight` of the height thick.
void letter(Canvas& c, std::string text, P centre, float height, float max_width, float weight,
            Rgba col) {
    // Every character is checked before anything is painted, and glyphs().at() below relies on
    // that. The test is made byte by byte, so accented letters in UTF-8 are refused.
    for (char& ch : text) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (ch != ' ' && !glyphs().count(ch))
            throw BadRecipe(std::string("\"text\" has a character the lettering cannot draw: '") +
                            ch + "' (letters, digits and spaces)");
    }
    float thick = weight;
    // The strokes stand out half their thickness beyond the centre lines at both ends, which adds
    // one thickness in all.
    float wide = text_width(text) + thick;
    // The tighter of the two limits wins. For "30" on a square disc sign with default settings,
    // height gives 0.36 / 1.16 = 0.31 and width gives 0.7644 / 1.64 = 0.47, so the height decides.
    float scale = std::min(height / (1 + thick), max_width / std::max(wide, 1e-3f));
    // The top left of the centre lines, hence the thickness is taken off the width again.
    P origin{centre.x - 0.5f * (wide - thick) * scale, centre.y - 0.5f * scale};
    // Placed once in picture units, so that the work for each pixel is distances alone.
    std::vector<std::pair<P, P>> segments;
    float x = 0;
    for (char ch : text) {
        if (ch == ' ') {
            x += kSpaceAdvance;
            continue;
        }
        for (const Stroke& s : glyphs().at(ch))
            for (std::size_t i = 0; i + 1 < s.size(); ++i)
                segments.push_back({origin + P{x + s[i].x, s[i].y} * scale,
                                    origin + P{x + s[i + 1].x, s[i + 1].y} * scale});
        x += kGlyphAdvance;
    }
    // A whole thickness, though strokes overhang by half of one; it also holds the tail of Q,
    // which leaves the glyph box.
    P margin{thick * scale, thick * scale};
    c.shape_in(
        origin - margin, origin + P{wide * scale, scale} + margin,
        [&](P p) {
            // Text with nothing but spaces has no segments and keeps this distance, so nothing is
            // painted.
            float d = 1e9f;
            for (auto& [a, b] : segments)
                d = std::min(d, segment(p, a, b, thick * scale));
            return d;
        },
        col);
}

float number_or(const json& r, const char* key, float fallback, float lo, float hi) {
    auto it = r.find(key);
    if (it == r.end()) return fallback;
    // Both limits are allowed. Comparing as float makes a recipe's 0.05 equal to a limit of 0.05f.
    if (!it->is_number() || it->get<float>() < lo || it->get<float>() > hi) {
        char range[64];
        std::snprintf(range, sizeof range, " must be a number from %g to %g", lo, hi);
        throw BadRecipe(std::string("\"") + key + "\"" + range + ", got " + it->dump());
    }
    return it->get<float>();
}

// A road sign's face: a disc, an octagon, a square or a diamond with its border, the rest of the
// picture clear. On the face: a text ("STOP", "30"), a turn arrow, and for the end of a limit the
// number struck through.
PaintedPicture sign(const json& r) {
    auto [w, h] = picture_size(r, 128, 128);
    // A value that is not a string becomes an empty name, which matches no shape and ends in the
    // error below.
    std::string shape_name = r["sign"].is_string() ? r["sign"].get<std::string>() : "";
    Canvas c(w, h);
    if (r.contains("background")) c.fill(colour(r["background"], "\"background\""));
    P mid{c.aspect() * 0.5f, 0.5f};
    // The face fits the shorter side of the picture; the 0.98 leaves a narrow margin so the soft
    // edge is not clipped.
    float half = 0.5f * std::min(1.0f, c.aspect()) * 0.98f;
    // Distance to the face's outline moved inwards by the second argument. Border, fill, ring and
    // strike share it, so they follow whichever shape was chosen.
    std::function<float(P, float)> face;
    if (shape_name == "disc") {
        face = [=](P p, float inset) { return circle(p, mid, half - inset); };
    } else if (shape_name == "octagon") {
        face = [=](P p, float inset) {
            // Folding by absolute value leaves one quarter to test against three lines: the side,
            // the top and the slanted corner. The factor 1/sqrt(2) turns the sum d.x + d.y into a
            // true distance, so all the sides are equally far from the centre.
            P d{std::abs(p.x - mid.x), std::abs(p.y - mid.y)};
            float r0 = half - inset;
            return std::max({d.x - r0, d.y - r0, (d.x + d.y) * 0.70710678f - r0});
        };
    } else if (shape_name == "square") {
        face = [=](P p, float inset) {
            return box(p, mid, {half - inset, half - inset}, 0.08f * half);
        };
    } else if (shape_name == "rect") {
        // Unlike the other faces, this one fills the picture's width as well as its height.
        P extent{c.aspect() * 0.5f * 0.98f, 0.49f};
        face = [=](P p, float inset) {
            return box(p, mid, {extent.x - inset, extent.y - inset}, 0.06f);
        };
    } else if (shape_name == "diamond") {
        face = [=](P p, float inset) {
            // The corners lie `half` from the centre and `inset` moves them along the axes, so a
            // border of 0.06 measures about 0.042 straight across an edge.
            return (std::abs(p.x - mid.x) + std::abs(p.y - mid.y)) * 0.70710678f -
                   (half - inset) * 0.70710678f;
        };
    } else {
        throw BadRecipe("\"sign\" must be disc, octagon, square, rect or diamond, got " +
                        r["sign"].dump());
    }
    Rgba fill = colour_or(r, "color", {1, 1, 1, 1});
    float border = number_or(r, "border_width", 0.06f, 0, 0.5f);
    if (r.contains("border")) {
        // The whole face is painted in the border colour and the fill is laid over all but the
        // rim, so no gap can open between the two.
        c.shape([&](P p) { return face(p, 0); }, colour(r["border"], "\"border\""));
        c.shape([&](P p) { return face(p, border); }, fill);
    } else {
        c.shape([&](P p) { return face(p, 0); }, fill);
    }
    if (r.contains("ring")) {
        // The ring starts where the border ends: by default it covers insets 0.06 to 0.17. The
        // border width counts even when no border colour is given.
        float ring_width = number_or(r, "ring_width", 0.11f, 0.01f, 0.5f);
        Rgba ring_col = colour(r["ring"], "\"ring\"");
        c.shape([&](P p) { return cut(face(p, border), face(p, border + ring_width)); }, ring_col);
    }
    if (r.contains("text")) {
        if (!r["text"].is_string()) throw BadRecipe("\"text\" must be a text");
        // The height is a share of the picture's height; letter() shrinks the text further if it
        // exceeds `room`.
        float th = number_or(r, "text_height", 0.36f, 0.05f, 1);
        // A wide board takes a long text; a round or square face keeps it inside its middle.
        float room = shape_name == "rect" ? c.aspect() * 0.88f : 2 * half * 0.78f;
        letter(c, r["text"].get<std::string>(), mid, th, room,
               number_or(r, "text_weight", 0.16f, 0.04f, 0.4f),
               colour_or(r, "text_color", {0, 0, 0, 1}));
    }
    if (r.contains("arrow")) {
        std::string dir = text_of(r, "arrow", "ahead");
        Rgba col = colour_or(r, "arrow_color", {1, 1, 1, 1});
        float s = half;
        // A bent arrow: up the middle, then across to the side it turns to.
        float side = dir == "left" ? -1.0f : dir == "right" ? 1.0f : 0.0f;
        // An unknown word has already given side 0, like "ahead", so it must be refused before the
        // arrow is built.
        if (dir != "left" && dir != "right" && dir != "ahead")
            throw BadRecipe("\"arrow\" must be left, right or ahead, got \"" + dir + "\"");
        float t = 0.16f * s;
        // For a turn the stem is moved 0.18 away from the side the arrow points to, which balances
        // the arrow about the middle.
        P base{mid.x - side * 0.18f * s, mid.y + 0.55f * s};
        P bend{base.x, mid.y - (side == 0 ? 0.25f : 0.05f) * s};
        P tip = side == 0 ? P{mid.x, mid.y - 0.62f * s} : P{mid.x + side * 0.62f * s, bend.y};
        P dir_v = side == 0 ? P{0, -1} : P{side, 0};
        c.shape(
            [=](P p) {
                // The shaft stops 0.2 s short of the tip so that its round end stays hidden in the
                // head. The head's base is 0.3 s back and its length 0.3 s, so it ends exactly at
                // `tip`.
                float d =
                    unite(segment(p, base, bend, t), segment(p, bend, tip - dir_v * (0.2f * s), t));
                return unite(d, arrow_head(p, tip - dir_v * (0.3f * s), dir_v, 0.3f * s));
            },
            col);
    }
    if (r.contains("strike")) {
        Rgba col = colour(r["strike"], "\"strike\"");
        // Parallel bars from the lower left to the upper right, kept inside the face.
        c.shape(
            [&](P p) {
                float d = 1e9f;
                // Adding `k` to both x and y shifts a bar at right angles to its own direction,
                // which keeps the three parallel.
                for (float k : {-0.12f, 0.0f, 0.12f})
                    d = std::min(d, segment(p, mid + P{-0.62f * half + k, 0.62f * half + k},
                                            mid + P{0.62f * half + k, -0.62f * half + k},
                                            0.05f * half));
                // The max clips the bars to the face, just inside the border.
                return std::max(d, face(p, border + 0.02f));
            },
            col);
    }
    return std::move(c).finish();
}

// A building's face: `floors` rows of `columns` windows with frames, sills and glass that is pale
// at the top where it catches the sky; the ground floor is windows, a front door, a shop front
// under a name board, or an office lobby of glass.
PaintedPicture facade(const json& r) {
    const json& f = r["facade"];
    if (!f.is_object())
        throw BadRecipe("\"facade\" must be an object {\"floors\", \"columns\", \"wall\", ...}");
    // Bounds the counts to 1..40, so the divisions by `floors` and `columns` below cannot meet
    // zero.
    auto count = [&](const char* key, int fallback) {
        auto it = f.find(key);
        if (it == f.end()) return fallback;
        if (!it->is_number_integer() || it->get<long long>() < 1 || it->get<long long>() > 40)
            throw BadRecipe(std::string("\"") + key + "\" must be a whole number from 1 to 40");
        return static_cast<int>(it->get<long long>());
    };
    int floors = count("floors", 3), columns = count("columns", 4);
    // Without a "size", a column gets 32 pixels and a floor 40: the default 4 by 3 gives 128 x
    // 120.
    auto [w, h] = picture_size(r, std::min(2048, columns * 32), std::min(2048, floors * 40));
    Rgba wall = colour_or(f, "wall", {0.8f, 0.75f, 0.66f, 1});
    Rgba glass = colour_or(f, "window", {0.23f, 0.34f, 0.45f, 1});
    Rgba frame = colour_or(f, "frame", {0.94f, 0.93f, 0.9f, 1});
    Rgba door = colour_or(f, "door", {0.36f, 0.22f, 0.14f, 1});
    Rgba accent = colour_or(f, "accent", {0.2f, 0.45f, 0.5f, 1});
    std::string ground = text_of(f, "ground", "windows");
    std::string style = text_of(f, "style", "windows");
    if (ground != "windows" && ground != "door" && ground != "shop" && ground != "lobby")
        throw BadRecipe("\"ground\" must be windows, door, shop or lobby, got \"" + ground + "\"");
    if (style != "windows" && style != "ribbon" && style != "tall")
        throw BadRecipe("\"style\" must be windows, ribbon or tall, got \"" + style + "\"");
    Canvas c(w, h);
    // Floor height and column width in picture units; nearly every measure below is a share of one
    // of them, so the design scales with the counts.
    const float fh = 1.0f / static_cast<float>(floors);
    const float cw = c.aspect() / static_cast<float>(columns);
    // The wall, with a faint course line at every floor and a little grain so it is not flat.
    c.each([&](P p, Rgba& dst) {
        // `in_row` runs from 0 at the top of a floor to 1 at its bottom, so the darker line is the
        // lowest 7 percent. The grain changes brightness by at most 1.8 percent.
        float row = p.y / fh;
        float in_row = row - std::floor(row);
        float grain = std::sin(p.x * 311.0f + std::floor(p.y * 97.0f) * 7.1f) * 0.018f;
        dst = shade(wall, 1.0f + grain - (in_row > 0.93f ? 0.09f : 0.0f));
    });
    // Paints d over the box lo..hi only.
    auto paint_box = [&](P centre, P half_size, Rgba col) {
        c.shape_in(
            centre - half_size, centre + half_size, [&](P p) { return box(p, centre, half_size); },
            col);
    };
    auto pane = [&](P lo, P hi, bool mullion) {
        P centre = (lo + hi) * 0.5f, half_size = (hi - lo) * 0.5f;
        // The frame is 16 percent of the shorter half side plus a little, so small panes keep one
        // too. A default window has half sides 0.067 and 0.087, giving 0.0137, about 1.6 pixels at
        // 120 high.
        float edge = std::min(half_size.x, half_size.y) * 0.16f + 0.003f;
        // The frame is painted as a full box, the glass over its middle and the bar last; another
        // order would hide the frame or the bar.
        paint_box(centre, half_size, frame);
        P inner = {half_size.x - edge, half_size.y - edge};
        c.each_in(centre - inner, centre + inner, [&](P p, Rgba& dst) {
            // each_in() visits a margin round the box, and this loop overwrites pixels instead of
            // blending, so the extra ones must be left alone.
            if (box(p, centre, inner) > 0) return;
            float t = (p.y - (centre.y - inner.y)) / std::max(2 * inner.y, 1e-4f);
            // The sky's reflection fades down the pane; a soft diagonal sheen crosses it.
            Rgba g = mix(mix(glass, {0.78f, 0.86f, 0.95f, 1}, 0.45f), shade(glass, 0.8f), t);
            // Only the crests of the wave pass 0.85, which gives narrow bands; dividing by the
            // column width keeps them in proportion to the windows.
            float sheen = std::sin((p.x - p.y) * 9.0f / std::max(cw, 1e-3f)) > 0.85f ? 0.08f : 0;
            dst = mix(g, {1, 1, 1, 1}, sheen);
        });
        if (mullion) paint_box(centre, {edge * 0.5f, inner.y}, frame);
    };
    // The number of floors kept back for a special ground floor. With one floor and a shop the
    // loop below runs no rows.
    const int first_upper = ground == "windows" ? 0 : 1;
    for (int fl = 0; fl < floors - first_upper; ++fl) {
        float top = static_cast<float>(fl) * fh;
        for (int col = 0; col < columns; ++col) {
            float left = static_cast<float>(col) * cw;
            if (style == "ribbon") {
                // The panes take the full column width, so neighbours meet and read as one band of
                // glass.
                pane({left, top + fh * 0.22f}, {left + cw, top + fh * 0.78f}, false);
            } else {
                float ww = style == "tall" ? 0.36f : 0.5f;
                // Top and bottom of the window as shares of the floor height, measured downwards.
                float wt = style == "tall" ? 0.12f : 0.24f, wb = style == "tall" ? 0.84f : 0.76f;
                P lo{left + cw * (0.5f - ww * 0.5f), top + fh * wt};
                P hi{left + cw * (0.5f + ww * 0.5f), top + fh * wb};
                // The sill under the window.
                paint_box({(lo.x + hi.x) * 0.5f, hi.y + fh * 0.03f},
                          {(hi.x - lo.x) * 0.62f, fh * 0.03f}, shade(frame, 0.85f));
                pane(lo, hi, style != "tall");
            }
        }
    }
    if (first_upper) {
        float top = 1.0f - fh;
        // The middle column when the count is odd, and the one right of the middle when it is
        // even: column 2 of 0 to 3.
        int door_col = columns / 2;
        if (ground == "door") {
            for (int col = 0; col < columns; ++col) {
                float left = static_cast<float>(col) * cw;
                if (col == door_col) {
                    P centre{left + cw * 0.5f, top + fh * 0.6f};
                    P half_size{cw * 0.24f, fh * 0.4f};
                    // The frame is wider than the door and the door is set slightly lower, so
                    // frame shows at the sides and top. The door reaches past the picture's bottom
                    // and is clipped there.
                    paint_box(centre, half_size + P{cw * 0.04f, 0}, frame);
                    paint_box(centre + P{0, fh * 0.02f}, half_size, door);
                    // The door's light and its handle.
                    pane({centre.x - cw * 0.14f, top + fh * 0.3f},
                         {centre.x + cw * 0.14f, top + fh * 0.46f}, false);
                    P knob = centre + P{cw * 0.15f, fh * 0.12f};
                    float knob_r = fh * 0.025f;
                    c.shape_in(knob - P{knob_r, knob_r}, knob + P{knob_r, knob_r},
                               [&](P p) { return circle(p, knob, knob_r); },
                               {0.85f, 0.75f, 0.4f, 1});
                } else {
                    pane({left + cw * 0.25f, top + fh * 0.26f},
                         {left + cw * 0.75f, top + fh * 0.76f}, true);
                }
            }
        } else {
            // Shop fronts and lobbies: glass between piers across the whole ground floor.
            bool shop = ground == "shop";
            // A shop's glass starts lower to clear the name board, which takes 0.05 to 0.27 of the
            // floor height.
            float glass_top = top + fh * (shop ? 0.3f : 0.12f);
            for (int col = 0; col < columns; ++col) {
                float left = static_cast<float>(col) * cw;
                P lo{left + cw * 0.08f, glass_top}, hi{left + cw * 0.92f, 1.0f - fh * 0.04f};
                pane(lo, hi, !shop);
                if (col == door_col) {
                    P centre{left + cw * 0.5f, (glass_top + 1.0f) * 0.5f + fh * 0.05f};
                    P half_size{cw * 0.2f, (1.0f - glass_top) * 0.42f};
                    // The surround goes first and the darker glass over it, leaving a rim; both
                    // cover the pane already painted in this column.
                    paint_box(centre, half_size + P{cw * 0.03f, fh * 0.02f}, shop ? door : frame);
                    paint_box(centre, half_size, mix(glass, {0.1f, 0.12f, 0.14f, 1}, 0.5f));
                }
            }
            if (shop) {
                // The name board over the windows, and the shop's name on it.
                P board_centre{c.aspect() * 0.5f, top + fh * 0.16f};
                paint_box(board_centre, {c.aspect() * 0.5f, fh * 0.11f}, accent);
                if (f.contains("name")) {
                    if (!f["name"].is_string()) throw BadRecipe("\"name\" must be a text");
                    // The lettering is 0.14 of a floor high on a board of 0.22, and a long name
                    // shrinks to 90 percent of the width.
                    letter(c, f["name"].get<std::string>(), board_centre, fh * 0.14f,
                           c.aspect() * 0.9f, 0.16f, colour_or(f, "lettering", {1, 1, 1, 1}));
                }
            }
        }
    }
    return std::move(c).finish();
}

// Fills in `problem`, which tells the caller that these pixels stand for a failure.
PaintedPicture magenta(std::string problem) {
    Canvas c(16, 16);
    c.fill({1, 0, 1, 1});
    PaintedPicture out = std::move(c).finish();
    out.problem = std::move(problem);
    return out;
}

// A number from lo to hi under `key`, or the fallback when it is absent.
float number_in(const json& r, const char* key, float lo, float hi, float fallback) {
    // The fallback comes last here but before the limits in number_or(); all are plain floats, so
    // swapped arguments would still compile. The message prints the limits as whole numbers, so
    // pass whole ones.
    auto it = r.find(key);
    if (it == r.end()) return fallback;
    if (!it->is_number() || it->get<double>() < lo || it->get<double>() > hi)
        throw BadRecipe(std::string("\"") + key + "\" must be a number from " +
                        std::to_string(static_cast<int>(lo)) + " to " +
                        std::to_string(static_cast<int>(hi)) + ", got " + it->dump());
    return it->get<float>();
}

// A repeatable pseudo-random value in [0, 1) for a lattice point.
float lattice_hash(int x, int y, std::uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so negative coordinates and overflow give
    // repeatable results. The shifts afterwards spread high bits into low ones, which are the ones
    // used.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
                      static_cast<std::uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // Keeps 24 bits, which a float holds exactly, and divides by 2^24, so the result cannot round
    // up to 1.
    return static_cast<float>(h & 0xffffffu) / static_cast<float>(0x1000000);
}

// Smooth noise in [0, 1) with `cells` lattice cells per picture unit.
float smooth_noise(P p, float cells, std::uint32_t seed) {
    float fx = p.x * cells, fy = p.y * cells;
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    // Eases the blend so that its slope is 0 at the lattice lines, where straight blending would
    // show creases: 0.25 becomes 0.156.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    float a = lattice_hash(x0, y0, seed), b = lattice_hash(x0 + 1, y0, seed);
    float c = lattice_hash(x0, y0 + 1, seed), d = lattice_hash(x0 + 1, y0 + 1, seed);
    // Blends along x on the upper and lower lattice rows, then between the two along y.
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// A laid surface seen from above (tarmac, concrete, grass): the base colour with a fine grain,
// broad lighter and darker patches, and optionally the joints of square slabs.
PaintedPicture ground(const json& r) {
    auto [w, h] = picture_size(r, 256, 256);
    Rgba base = colour(r["ground"], "\"ground\"");
    float grain = number_in(r, "grain", 0, 1, 0.05f);
    float patches = number_in(r, "patches", 0, 1, 0.06f);
    // The seed passes through a float, which holds whole numbers up to the limit of 1000000
    // exactly; a fraction is dropped.
    auto seed = static_cast<std::uint32_t>(number_in(r, "seed", 0, 1000000, 1));
    int joints = 0;
    if (auto it = r.find("joints"); it != r.end()) {
        if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 64)
            throw BadRecipe("\"joints\" must be a whole number from 0 to 64, got " + it->dump());
        joints = static_cast<int>(it->get<long long>());
    }
    Rgba joint = colour_or(r, "joint", shade(base, 0.7f));
    Canvas c(w, h);
    float wide = c.aspect();
    float px = 1.0f / static_cast<float>(h);
    c.each([&](P p, Rgba& dst) {
        // Points are pixel centres, so dividing by the pixel size gives the index plus a half, and
        // the cast recovers the index. The grain is thus one value for each pixel.
        int ix = static_cast<int>(p.x / px), iy = static_cast<int>(p.y / px);
        float fine = lattice_hash(ix, iy, seed) - 0.5f;
        // Large patches with finer ones at half strength, together from -0.75 to 0.75. Separate
        // seeds keep the layers from repeating the grain's values.
        float broad =
            smooth_noise(p, 6, seed + 1) - 0.5f + 0.5f * (smooth_noise(p, 17, seed + 2) - 0.5f);
        // `fine` reaches 0.5 either way, so the default grain of 0.05 changes brightness by up to
        // 5 percent, and the default patches by up to 9.
        dst = shade(base, 1 + 2 * grain * fine + 2 * patches * broad);
        if (joints > 0) {
            // Distance in pixels to the nearest joint line, across and down.
            float step_x = wide / static_cast<float>(joints),
                  step_y = 1.0f / static_cast<float>(joints);
            // Rounding finds the nearest joint line. The picture's own edges count as lines too,
            // so copies side by side share a joint.
            float dx = std::abs(p.x - std::round(p.x / step_x) * step_x) / px;
            float dy = std::abs(p.y - std::round(p.y / step_y) * step_y) / px;
            // Full up to half a pixel from the line and gone at one and a half, which makes a
            // joint about two pixels wide.
            float cover = std::clamp(1.5f - std::min(dx, dy), 0.0f, 1.0f);
            dst = mix(dst, joint, cover);
        }
    });
    return std::move(c).finish();
}

} // namespace

// Packs a pixel as 0xRRGGBBAA, so opaque magenta is 0xff00ffff. Coordinates outside the picture
// take the nearest edge pixel; an empty picture or too few bytes give 0.
std::uint32_t PaintedPicture::pixel(int x, int y) const {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4)
        return 0;
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// Copied from the icon table on the first call, so the names come in the map's sorted order and
// follow any icon added there.
const std::vector<std::string>& icon_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (auto& [k, v] : icon_table())
            n.push_back(k);
        return n;
    }();
    return names;
}

PaintedPicture paint_picture(const json& recipe) {
    using Painter = PaintedPicture (*)(const json&);
    // The order decides when a recipe holds several of these keys: one with both "solid" and
    // "icon" is painted as solid.
    static const std::pair<const char*, Painter> kinds[] = {
        {"solid", solid},   {"stripes", stripes}, {"checker", checker}, {"gradient", gradient},
        {"avatar", avatar}, {"icon", icon},       {"paint", paint},     {"sign", sign},
        {"facade", facade}, {"ground", ground}};
    if (!recipe.is_object())
        return magenta("a picture recipe must be an object, got " + recipe.dump());
    for (auto& [key, painter] : kinds) {
        if (!recipe.contains(key)) continue;
        // Bad settings and JSON errors become a magenta picture named after its kind; other
        // exceptions, such as running out of memory, pass to the caller.
        try {
            return painter(recipe);
        } catch (const BadRecipe& e) {
            return magenta(std::string(key) + " picture: " + e.what());
        } catch (const json::exception& e) {
            return magenta(std::string(key) + " picture: " + e.what());
        }
    }
    // Lists the keys that were found, so a misspelt kind can be seen in the message.
    std::string keys;
    for (auto& [k, v] : recipe.items())
        keys += (keys.empty() ? "" : ", ") + k;
    return magenta("unknown picture recipe kind (keys: " + keys +
                   "; expected solid, stripes, checker, gradient, avatar, icon, paint, sign, "
                   "facade or ground)");
}

} // namespace kerbside::render
