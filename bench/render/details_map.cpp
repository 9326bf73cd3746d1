// The cost of the map on the drive's details, headless: building the top view of a level from
// its scene objects, sketching it (surfaces, route, start and end) and painting the sketch on the
// CPU at twice the size of the 560x500 map at 1280x720 and shrinking it, as the UI renderer does
// once each time the view opens.
//
//   render_details_map [--lesson N | --course N] [--scale S]   S: pixels a reference pixel (1)
// Prints one line of key=value.
#include "../fresh_dir.hpp"
#include "app/core/game_host.hpp"
#include "platform/runtime/level.hpp"
#include "platform/runtime/registry.hpp"
#include "platform/ui/top_view.hpp"
#include "render/raster_canvas.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    using namespace kerbside;
    using clock = std::chrono::steady_clock;
    bool course = false;
    int level = 5;
    float scale = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--lesson" || a == "--course") {
            course = a == "--course";
            level = std::max(1, std::atoi(argv[i + 1]));
        } else if (a == "--scale") {
            scale = static_cast<float>(std::atof(argv[i + 1]));
        } else {
            std::cerr << "usage: render_details_map [--lesson N | --course N] [--scale S]\n";
            return 2;
        }
    }
    Options o;
    o.assets = KERBSIDE_BENCH_ASSETS;
    const bench::FreshDir data("kerbside-details-bench");
    o.data_dir = data.path();
    o.headless = true;
    o.no_sound = true;
    o.no_ads = true;
    std::ostringstream sink;
    GameHost host(o, sink);
    host.start();
    const std::string scene = course ? "2ndMode" : "GamePlay";
    host.engine().request_scene(scene);
    host.frame(1.0 / 60);
    const std::string path = (course ? "/Levels/Course" : "/Levels/Level") + std::to_string(level);
    Object* root = host.engine().scene() ? host.engine().scene()->find(path) : nullptr;
    if (!root || !root->get<LevelInfo>()) {
        std::cerr << "render_details_map: no level at " << path << " in " << scene << '\n';
        return 1;
    }
    const Vec2 box{560, 500};
    auto t0 = clock::now();
    TopView view = top_view_of(*root);
    MapFrame frame = fit_map(view, {16, 16, box.x - 32, box.y - 32});
    Sketch sketch;
    sketch.fill({{0, 0}, {box.x, 0}, {box.x, box.y}, {0, box.y}}, Color::rgba8(96, 140, 80));
    sketch_surfaces(view, frame, sketch);
    sketch_route(view, frame, sketch, Color{1, 1, 1, 0.35f}, 2, false);
    sketch_start_and_end(view, frame, sketch, 22, 9);
    auto t1 = clock::now();
    const int w = static_cast<int>(box.x * scale), h = static_cast<int>(box.y * scale);
    render::RasterCanvas fine(w * 2, h * 2, Color{0, 0, 0, 0});
    fine.paint(sketch, scale * 2);
    render::RasterCanvas painted = fine.shrunk(2);
    auto t2 = clock::now();
    auto ms = [](auto a, auto b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    std::printf("level=%s shapes=%zu sketch_ms=%.2f paint_ms=%.2f picture=%dx%d\n", path.c_str(),
                sketch.shapes().size(), ms(t0, t1), ms(t1, t2), painted.width(), painted.height());
    return 0;
}
