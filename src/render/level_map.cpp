#include "render/level_map.hpp"

#include "app/core/game_host.hpp"
#include "platform/physics/physics.hpp"
#include "platform/runtime/components.hpp"
#include "platform/runtime/level.hpp"
#include "render/text_cache.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <vector>

namespace kerbside {

namespace {

struct Px {
    float x, y;
};

// An RGBA picture with alpha-blended fills.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h * 4, 255) {}
    int width() const { return w_; }
    int height() const { return h_; }
    const std::vector<unsigned char>& pixels() const { return px_; }

    void blend(int x, int y, Color c, float a) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0) return;
        unsigned char* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
        const float rgb[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i)
            p[i] = static_cast<unsigned char>(
                std::clamp(p[i] * (1 - a) + rgb[i] * 255 * a, 0.0f, 255.0f));
    }
    // A convex or concave polygon, even-odd, sampled at pixel centres.
    void polygon(const std::vector<Px>& pts, Color c, float a = 1) {
        if (pts.size() < 3) return;
        float top = pts[0].y, bottom = pts[0].y;
        for (auto& p : pts)
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        int y0 = std::max(0, static_cast<int>(std::floor(top)));
        int y1 = std::min(h_ - 1, static_cast<int>(std::ceil(bottom)));
        std::vector<float> xs;
        for (int y = y0; y <= y1; ++y) {
            float sy = static_cast<float>(y) + 0.5f;
            xs.clear();
            for (std::size_t i = 0; i < pts.size(); ++i) {
                Px a0 = pts[i], b0 = pts[(i + 1) % pts.size()];
                if ((a0.y <= sy) != (b0.y <= sy))
                    xs.push_back(a0.x + (sy - a0.y) / (b0.y - a0.y) * (b0.x - a0.x));
            }
            std::sort(xs.begin(), xs.end());
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
                int xa = std::max(0, static_cast<int>(std::ceil(xs[i] - 0.5f)));
                int xb = std::min(w_ - 1, static_cast<int>(std::floor(xs[i + 1] - 0.5f)));
                for (int x = xa; x <= xb; ++x)
                    blend(x, y, c, a);
            }
        }
    }
    void line(Px a, Px b, float width, Color c, float alpha = 1) {
        float dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
        if (l < 1e-3f) return;
        float nx = -dy / l * width * 0.5f, ny = dx / l * width * 0.5f;
        polygon({{a.x + nx, a.y + ny},
                 {b.x + nx, b.y + ny},
                 {b.x - nx, b.y - ny},
                 {a.x - nx, a.y - ny}},
                c, alpha);
    }
    void outline(const std::vector<Px>& pts, float width, Color c, float alpha = 1) {
        for (std::size_t i = 0; i < pts.size(); ++i)
            line(pts[i], pts[(i + 1) % pts.size()], width, c, alpha);
    }
    void disc(Px at, float r, Color c, float a = 1) {
        std::vector<Px> pts;
        for (int i = 0; i < 24; ++i) {
            float t = static_cast<float>(i) / 24 * 6.2831853f;
            pts.push_back({at.x + r * std::cos(t), at.y + r * std::sin(t)});
        }
        polygon(pts, c, a);
    }
    // Text with its left edge at x and its middle at y (centred on x when `centre`).
    void text(TTF_Font* font, const std::string& s, Px at, Color c, bool centre = false) {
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
            for (int x = 0; x < g->w; ++x)
                blend(x0 + x, y0 + y, c, static_cast<float>(row[x * 4 + 3]) / 255.0f);
        }
        SDL_UnlockSurface(g);
        SDL_FreeSurface(g);
    }
    // Text on a dark pill, readable over any colour.
    void tag_text(TTF_Font* font, const std::string& s, Px at) {
        int w = 0, h = 0;
        if (!font || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return;
        float hw = static_cast<float>(w) / 2 + 4, hh = static_cast<float>(h) / 2;
        polygon({{at.x - hw, at.y - hh},
                 {at.x + hw, at.y - hh},
                 {at.x + hw, at.y + hh},
                 {at.x - hw, at.y + hh}},
                Color{0, 0, 0, 1}, 0.6f);
        text(font, s, at, Color{1, 1, 1, 1}, true);
    }

private:
    int w_, h_;
    std::vector<unsigned char> px_;
};

// Ground-plan footprints of the composed models, width and length in metres.
Vec2 model_size(const std::string& model) {
    static const std::map<std::string, Vec2> sizes = {
        {"car", {2.0f, 4.4f}},       {"traffic_light", {0.6f, 0.6f}}, {"sign", {0.7f, 0.2f}},
        {"character", {0.6f, 0.6f}}, {"barrier", {2.0f, 0.3f}},       {"cone", {0.5f, 0.5f}}};
    auto it = sizes.find(model);
    return it == sizes.end() ? Vec2{1, 1} : it->second;
}

struct Shape2 {
    std::vector<Vec3> corners; // world
    float height;              // top, for the drawing order
    Color color;
    bool round;
};

// The four bottom corners of a local box of `size` around `centre`, in world space.
std::vector<Vec3> box_corners(const Transform& w, Vec3 centre, Vec2 size) {
    std::vector<Vec3> out;
    for (auto [sx, sz] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
        out.push_back(w.apply({centre.x + static_cast<float>(sx) * size.x * 0.5f, centre.y,
                               centre.z + static_cast<float>(sz) * size.y * 0.5f}));
    return out;
}

// Distinct colours for zone tags, handed out in the tags' alphabetical order.
const Color kZoneColours[] = {
    Color::rgba8(230, 57, 70),   Color::rgba8(46, 196, 182), Color::rgba8(255, 183, 3),
    Color::rgba8(131, 56, 236),  Color::rgba8(58, 134, 255), Color::rgba8(251, 86, 7),
    Color::rgba8(6, 214, 160),   Color::rgba8(255, 0, 110),  Color::rgba8(141, 153, 174),
    Color::rgba8(188, 108, 37),  Color::rgba8(0, 180, 216),  Color::rgba8(128, 237, 153),
    Color::rgba8(255, 214, 255), Color::rgba8(90, 24, 154),  Color::rgba8(233, 196, 106),
    Color::rgba8(42, 157, 143)};

struct Zone {
    std::vector<Vec3> corners;
    std::string tag;
    bool round;
    float radius;
};

void collect(Object& o, std::vector<Shape2>& shapes, std::vector<Zone>& zones) {
    Transform w = o.world();
    if (auto* m = o.get<Mesh>()) {
        Shape2 s;
        s.color = m->material ? m->material->color : Color{1, 1, 1, 1};
        s.round = m->shape == Shape::Cylinder || m->shape == Shape::Sphere ||
                  m->shape == Shape::Cone || m->shape == Shape::Capsule;
        if (m->shape == Shape::Model) {
            s.corners = box_corners(w, {}, model_size(m->model));
            s.height = w.position.y + 1.5f;
        } else {
            s.corners = box_corners(w, {}, {1, 1});
            s.height = w.position.y + (m->shape == Shape::Plane ? 0 : 0.5f * w.scale.y);
        }
        shapes.push_back(std::move(s));
    }
    for (auto* c : o.get_all<Collider>()) {
        if (!c->is_trigger()) continue;
        Zone z;
        z.tag = o.tag();
        z.round = false;
        z.radius = 0;
        if (auto* b = dynamic_cast<BoxCollider*>(c)) {
            z.corners = box_corners(w, c->center(), {b->size().x, b->size().z});
        } else if (auto* sph = dynamic_cast<SphereCollider*>(c)) {
            z.round = true;
            z.radius = sph->radius() * w.scale.x;
            z.corners = {w.apply(c->center())};
        } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
            z.round = true;
            z.radius = cap->radius() * w.scale.x;
            z.corners = {w.apply(c->center())};
        }
        zones.push_back(std::move(z));
    }
    for (Object* c : o.children())
        collect(*c, shapes, zones);
}

Object* find_level(Object& o, const std::string& want) {
    if (auto* info = o.get<LevelInfo>())
        if (o.path() == want || info->file == "levels/" + want + ".json") return &o;
    for (Object* c : o.children())
        if (Object* f = find_level(*c, want)) return f;
    return nullptr;
}

void list_levels(Object& o, std::string& out) {
    if (auto* info = o.get<LevelInfo>())
        out += "\n  " + info->file.substr(7, info->file.size() - 12) + " (" + o.path() + ")";
    for (Object* c : o.children())
        list_levels(*c, out);
}

} // namespace

int run_level_map(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string& scene_name = options.level_map[0];
    const std::string& level_name = options.level_map[1];
    const std::string& file = options.level_map[2];
    Options o = options;
    o.no_ads = true;
    o.no_sound = true;
    // The map reads the scene only: the player's progress is not opened.
    std::string temp = (std::filesystem::temp_directory_path() / "kerbside-map-XXXXXX").string();
    if (o.data_dir.empty() && mkdtemp(temp.data())) o.data_dir = temp;
    struct Cleanup {
        std::filesystem::path dir;
        ~Cleanup() {
            std::error_code ignored;
            if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
        }
    } cleanup{o.data_dir == temp ? std::filesystem::path(temp) : std::filesystem::path()};
    std::unique_ptr<GameHost> host;
    try {
        host = std::make_unique<GameHost>(o, out);
        host->start();
        host->engine().request_scene(scene_name);
        host->engine().frame(0);
    } catch (const LoadError& e) {
        err << "kerbside: " << e.what() << '\n';
        return 2;
    }
    Scene& scene = *host->engine().scene();
    if (scene.name() != scene_name) {
        err << "kerbside: no scene \"" << scene_name << "\"\n";
        return 2;
    }
    Object* root = nullptr;
    std::string known;
    for (Object* r : scene.roots()) {
        if (!root) root = find_level(*r, level_name);
        list_levels(*r, known);
    }
    if (!root) {
        err << "kerbside: scene " << scene_name << " has no level \"" << level_name << "\""
            << (known.empty() ? std::string(" (it places no level file)") : "; its levels:" + known)
            << '\n';
        return 2;
    }
    const LevelInfo& info = *root->get<LevelInfo>();

    std::vector<Shape2> shapes;
    std::vector<Zone> zones;
    for (Object* c : root->children())
        collect(*c, shapes, zones);
    std::vector<Vec3> marks;
    for (Object* p : info.route)
        marks.push_back(p->world_position());
    marks.push_back(info.start->world_position());
    marks.push_back(info.end->world_position());

    // The extent of everything drawn, north (+Z) up.
    float minx = 1e30f, maxx = -1e30f, minz = 1e30f, maxz = -1e30f;
    auto grow = [&](Vec3 p) {
        minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
        minz = std::min(minz, p.z), maxz = std::max(maxz, p.z);
    };
    for (auto& s : shapes)
        for (auto& c : s.corners)
            grow(c);
    for (auto& z : zones)
        for (auto& c : z.corners)
            grow(c);
    for (auto& m : marks)
        grow(m);
    float span = std::max({maxx - minx, maxz - minz, 10.0f});
    const float map_px = 1100, margin = 30, legend_w = 340;
    float k = map_px / span;
    int w = static_cast<int>((maxx - minx) * k + 2 * margin + legend_w);
    int h = std::max(static_cast<int>((maxz - minz) * k + 2 * margin), 520);
    auto to_px = [&](Vec3 p) { return Px{margin + (p.x - minx) * k, margin + (maxz - p.z) * k}; };

    if (TTF_Init() != 0) {
        err << "kerbside: cannot start the font library: " << TTF_GetError() << '\n';
        return 1;
    }
    TTF_Font* font = TTF_OpenFont(render::TextCache::regular_font, 15);
    TTF_Font* bold = TTF_OpenFont(render::TextCache::bold_font, 20);

    Canvas canvas(w, h);
    canvas.polygon({{0, 0},
                    {static_cast<float>(w), 0},
                    {static_cast<float>(w), static_cast<float>(h)},
                    {0, static_cast<float>(h)}},
                   Color::rgba8(96, 140, 80));
    std::stable_sort(shapes.begin(), shapes.end(),
                     [](const Shape2& a, const Shape2& b) { return a.height < b.height; });
    for (auto& s : shapes) {
        std::vector<Px> pts;
        if (s.round) {
            Vec3 c = (s.corners[0] + s.corners[2]) * 0.5f;
            Vec3 ax = (s.corners[1] - s.corners[0]) * 0.5f,
                 az = (s.corners[3] - s.corners[0]) * 0.5f;
            for (int i = 0; i < 20; ++i) {
                float t = static_cast<float>(i) / 20 * 6.2831853f;
                pts.push_back(to_px(c + ax * std::cos(t) + az * std::sin(t)));
            }
        } else {
            for (auto& c : s.corners)
                pts.push_back(to_px(c));
        }
        canvas.polygon(pts, s.color);
    }

    std::vector<std::string> tags;
    for (auto& z : zones)
        if (std::find(tags.begin(), tags.end(), z.tag) == tags.end()) tags.push_back(z.tag);
    std::sort(tags.begin(), tags.end());
    // A tag keeps its colour from map to map (a hash of its name), unless two tags of one map
    // would share one: the later takes the next free colour.
    std::map<std::string, std::size_t> colour_index;
    std::vector<bool> taken(std::size(kZoneColours), false);
    for (auto& t : tags) {
        std::size_t hash = 2166136261u;
        for (unsigned char ch : t)
            hash = (hash ^ ch) * 16777619u;
        std::size_t i = hash % taken.size();
        for (std::size_t tries = 0; taken[i] && tries < taken.size(); ++tries)
            i = (i + 1) % taken.size();
        taken[i] = true;
        colour_index[t] = i;
    }
    auto colour_of = [&](const std::string& tag) { return kZoneColours[colour_index[tag]]; };
    for (auto& z : zones) {
        Color c = colour_of(z.tag);
        if (z.round) {
            canvas.disc(to_px(z.corners[0]), std::max(3.0f, z.radius * k), c, 0.55f);
            continue;
        }
        std::vector<Px> pts;
        for (auto& p : z.corners)
            pts.push_back(to_px(p));
        canvas.polygon(pts, c, 0.5f);
        canvas.outline(pts, 2, c);
    }

    // The route: a line through its points in order, each numbered.
    Color route_c = Color::rgba8(255, 255, 255);
    std::vector<Px> route;
    route.push_back(to_px(info.start->world_position()));
    for (Object* p : info.route)
        route.push_back(to_px(p->world_position()));
    route.push_back(to_px(info.end->world_position()));
    for (std::size_t i = 0; i + 1 < route.size(); ++i)
        canvas.line(route[i], route[i + 1], 3, route_c, 0.85f);
    for (std::size_t i = 0; i < info.route.size(); ++i) {
        Px p = route[i + 1];
        canvas.disc(p, 9, Color::rgba8(20, 20, 20));
        canvas.disc(p, 7, route_c);
        canvas.text(font, std::to_string(i + 1), p, Color::rgba8(20, 20, 20), true);
    }
    // The start: an arrow along its heading. The end: a blue "P".
    {
        Transform s = info.start->world();
        Vec3 f = s.rotation.rotate({0, 0, 1}), r = s.rotation.rotate({1, 0, 0});
        Vec3 at = s.position;
        float len = std::max(6.0f, 26 / k);
        canvas.polygon({to_px(at + f * len), to_px(at + r * (len * 0.5f) - f * (len * 0.4f)),
                        to_px(at - r * (len * 0.5f) - f * (len * 0.4f))},
                       Color::rgba8(40, 220, 90));
        canvas.tag_text(font, "START", {to_px(at).x, to_px(at).y + 24});
        Px e = to_px(info.end->world_position());
        canvas.disc(e, 15, Color::rgba8(255, 255, 255));
        canvas.disc(e, 12, Color::rgba8(30, 90, 220));
        canvas.text(bold, "P", e, Color{1, 1, 1, 1}, true);
    }
    for (auto& [name, obj] : info.places)
        if (obj) {
            Px at = to_px(obj->world_position());
            canvas.tag_text(font, name, {at.x, at.y - 22}); // above its route point
        }

    // The legend, on the right.
    float lx = static_cast<float>(w) - legend_w + 10, ly = 30;
    canvas.polygon({{lx - 10, 0},
                    {static_cast<float>(w), 0},
                    {static_cast<float>(w), static_cast<float>(h)},
                    {lx - 10, static_cast<float>(h)}},
                   Color::rgba8(24, 28, 34));
    canvas.text(bold, info.title.empty() ? info.file : info.title, {lx, ly}, Color{1, 1, 1, 1});
    ly += 26;
    canvas.text(font, info.file, {lx, ly}, Color::rgba8(180, 186, 196));
    ly += 22;
    for (auto& [count, n] : info.counts) {
        canvas.text(font, count + ": " + std::to_string(n), {lx, ly}, Color::rgba8(180, 186, 196));
        ly += 20;
    }
    char scale_text[64];
    std::snprintf(scale_text, sizeof scale_text, "grid %.0f m, %.1f px a metre", info.cell, k);
    canvas.text(font, scale_text, {lx, ly}, Color::rgba8(180, 186, 196));
    ly += 30;
    canvas.text(bold, "zones", {lx, ly}, Color{1, 1, 1, 1});
    ly += 24;
    for (auto& t : tags) {
        Color c = colour_of(t);
        canvas.polygon({{lx, ly - 7}, {lx + 22, ly - 7}, {lx + 22, ly + 7}, {lx, ly + 7}}, c);
        canvas.text(font, t, {lx + 30, ly}, Color{1, 1, 1, 1});
        ly += 20;
    }
    ly += 14;
    canvas.line({lx, ly}, {lx + 22, ly}, 3, route_c);
    canvas.text(font, "route, points in order", {lx + 30, ly}, Color{1, 1, 1, 1});

    if (font) TTF_CloseFont(font);
    if (bold) TTF_CloseFont(bold);
    TTF_Quit();

    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(canvas.pixels().data()), w, h,
                                           32, w * 4, SDL_PIXELFORMAT_ABGR8888);
    bool ok = surface && IMG_SavePNG(surface, file.c_str()) == 0;
    if (!ok) err << "kerbside: cannot write " << file << ": " << IMG_GetError() << '\n';
    if (surface) SDL_FreeSurface(surface);
    if (ok) out << "level map " << file << " (" << w << "x" << h << ")\n";
    return ok ? 0 : 1;
}

} // namespace kerbside
