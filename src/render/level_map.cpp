/*
 * Turns one level of a scene into a labelled picture by running the real game without ads or
 * sound, loading the scene and drawing the level from above. Control runs one way: host and scene,
 * level search, top view, scale and canvas, map, legend, PNG. The level's data stays owned by the
 * game host, so the host has to live until drawing is done. Load and lookup problems return 2;
 * font library and PNG failures return 1.
 */
#include "render/level_map.hpp"

#include "app/core/game_host.hpp"
#include "platform/runtime/level.hpp"
#include "platform/ui/top_view.hpp"
#include "render/font_files.hpp"
#include "render/picture_file.hpp"
#include "render/raster_canvas.hpp"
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

// Searches depth first and tests an object before its children, so the first match in tree order
// wins. For "lesson_1" it accepts the object whose file is "levels/lesson_1.json", or one whose
// path is exactly "lesson_1".
Object* find_level(Object& o, const std::string& want) {
    if (auto* info = o.get<LevelInfo>())
        if (o.path() == want || info->file == "levels/" + want + ".json") return &o;
    for (Object* c : o.children())
        if (Object* f = find_level(*c, want)) return f;
    return nullptr;
}

// Cuts the 7 characters of "levels/" and the 5 of ".json" from the file name:
// "levels/lesson_1.json" has 20, so substr(7, 8) leaves "lesson_1". It relies on the file name
// having that form.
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
    // Work on a copy, since the caller's options are const and the overrides below are for this
    // run alone.
    Options o = options;
    o.no_ads = true;
    o.no_sound = true;
    // The map reads the scene only: the player's progress is not opened.
    std::string temp = (std::filesystem::temp_directory_path() / "kerbside-map-XXXXXX").string();
    // mkdtemp fills in the X's inside temp itself, so temp then holds the real directory name. A
    // data directory given by the caller is kept as it is.
    if (o.data_dir.empty() && mkdtemp(temp.data())) o.data_dir = temp;
    // Declared before the host so that it is destroyed after it: the directory goes only once the
    // game has shut down, on every return path. The path stays empty, and nothing is deleted,
    // unless data_dir is the directory made here.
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
        // One frame of zero length follows the request; the name check below then tells whether
        // the requested scene is the one running.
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
        // The search stops at the first match, but the listing goes through every root so that the
        // error message can name all the levels.
        if (!root) root = find_level(*r, level_name);
        list_levels(*r, known);
    }
    if (!root) {
        err << "kerbside: scene " << scene_name << " has no level \"" << level_name << "\""
            << (known.empty() ? std::string(" (it places no level file)") : "; its levels:" + known)
            << '\n';
        return 2;
    }
    // The dereference relies on find_level returning only objects that carry a LevelInfo.
    const LevelInfo& info = *root->get<LevelInfo>();
    TopView view = top_view_of(*root);
    // The longer side fills 1100 pixels, and the floor of 10 keeps the division below from blowing
    // up on a tiny or empty level. A 220 by 110 level gives k = 5, w = 1100 + 60 + 340 = 1500 and
    // h = 550 + 60 = 610; at 220 by 40 the height would be 260 and is raised to 520.
    float span = std::max({view.max_x - view.min_x, view.max_z - view.min_z, 10.0f});
    const float map_px = 1100, margin = 30, legend_w = 340;
    float k = map_px / span;
    int w = static_cast<int>((view.max_x - view.min_x) * k + 2 * margin + legend_w);
    int h = std::max(static_cast<int>((view.max_z - view.min_z) * k + 2 * margin), 520);
    MapFrame frame{k, {margin, margin}, view.min_x, view.max_z};

    if (TTF_Init() != 0) {
        err << "kerbside: cannot start the font library: " << TTF_GetError() << '\n';
        return 1;
    }
    // A font that can't be read is only a warning: the map is still drawn and written.
    render::FontFile regular_file, bold_file;
    std::string font_why;
    if (!regular_file.read(render::font_file(false).c_str(), font_why) ||
        !bold_file.read(render::font_file(true).c_str(), font_why))
        err << "kerbside: the map is drawn without names: " << font_why << '\n';
    TTF_Font* font = regular_file.open(15);
    TTF_Font* bold = bold_file.open(20);

    using render::RasterCanvas;
    RasterCanvas canvas(w, h, Color::rgba8(96, 140, 80));
    Sketch plan;
    Color route_c = Color::rgba8(255, 255, 255);
    sketch_surfaces(view, frame, plan);
    sketch_zones(view, frame, plan);
    Color route_line = route_c;
    route_line.a = 0.85f;
    sketch_route(view, frame, plan, route_line, 3, true);
    sketch_start_and_end(view, frame, plan, std::max(26.0f, 6 * k), 15);
    // The shapes go down before any text so that labels end up on top. The numbers below read
    // view.route one entry further on than info.route: the level's first point is labelled 1 and
    // placed at view.route[1].
    canvas.paint(plan, 1);
    // The route points numbered, the start and the end named.
    for (std::size_t i = 0; i < info.route.size(); ++i)
        canvas.text(font, std::to_string(i + 1), frame(view.route[i + 1]), Color::rgba8(20, 20, 20),
                    true);
    Vec2 start_at = frame(view.start.position);
    canvas.tag_text(font, "START", {start_at.x, start_at.y + 24});
    canvas.text(bold, "P", frame(view.end), Color{1, 1, 1, 1}, true);
    for (auto& [name, at] : view.places) {
        Vec2 p = frame(at);
        canvas.tag_text(font, name, {p.x, p.y - 22}); // above its route point
    }

    // The legend, on the right.
    float lx = static_cast<float>(w) - legend_w + 10, ly = 30;
    // The panel starts at w - 340, just where the map's right margin ends: 1160 in a picture 1500
    // wide. From here on ly is the running height of the next legend row, and each block moves it
    // down by its own spacing.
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
    for (auto& t : view.zone_tags) {
        // The same zone_colour lookup by tag gives the swatch its colour, rather than a second
        // table kept here.
        Color c = zone_colour(view, t);
        canvas.polygon({{lx, ly - 7}, {lx + 22, ly - 7}, {lx + 22, ly + 7}, {lx, ly + 7}}, c);
        canvas.text(font, t, {lx + 30, ly}, Color{1, 1, 1, 1});
        ly += 20;
    }
    ly += 14;
    canvas.polygon({{lx, ly - 1.5f}, {lx + 22, ly - 1.5f}, {lx + 22, ly + 1.5f}, {lx, ly + 1.5f}},
                   route_c);
    canvas.text(font, "route, points in order", {lx + 30, ly}, Color{1, 1, 1, 1});

    // Fonts must be closed while the library is still up, so both go before TTF_Quit.
    if (font) TTF_CloseFont(font);
    if (bold) TTF_CloseFont(bold);
    TTF_Quit();

    // The surface borrows the canvas's pixels without copying them, so the canvas must outlive it,
    // and freeing the surface leaves them alone. Rows are w * 4 bytes, four to a pixel.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(canvas.pixels().data()), w, h,
                                           32, w * 4, SDL_PIXELFORMAT_ABGR8888);
    std::string why;
    bool ok = render::write_png_file(surface, file, why);
    if (!ok) err << "kerbside: cannot write " << file << ": " << why << '\n';
    if (surface) SDL_FreeSurface(surface);
    if (ok) out << "level map " << file << " (" << w << "x" << h << ")\n";
    return ok ? 0 : 1;
}

} // namespace kerbside
