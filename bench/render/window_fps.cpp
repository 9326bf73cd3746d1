// Frames per second of the whole windowed frame (game step, 3D, UI, swap) on a busy scene: a
// grid of boxes under a full driving UI whose speed label and steering wheel change every frame.
//
//   render_window_fps [--boxes N] [--frames N] [--size WxH] [--png FILE]
//
// Run under Xvfb for the software renderer: xvfb-run -a -s "-screen 0 1280x720x24"
// render_window_fps
#include "../fresh_dir.hpp"
#include "app/core/game_host.hpp"
#include "platform/ui/ui.hpp"
#include "render/game_window.hpp"

#include <SDL.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using namespace kerbside;

// Streams the scene as JSON text, piece by piece, with the box count and the rule rows written in
// between. In each loop a comma goes before every element but the first, so zero boxes still
// leaves a valid empty list. The caller looks up "/UI/Speed" and "/UI/Wheel" by path and changes
// their label and rect, so those two names, and the components under them, have to stay as they
// are here.
std::string bench_scene(int boxes) {
    std::ostringstream s;
    s << R"({ "materials": {
      "Ground": { "color": "#4a5a4a" }, "Red": { "color": "#c83c32" }, "Blue": { "color": "#3c64c8" },
      "Yellow": { "color": "#e6c83c" }, "Grey": { "color": "#a0a4aa" }, "Checker": { "color": "#ffffff", "picture": "bench_checker" } },
    "objects": [
      { "name": "Camera", "position": [0, 28, -62], "rotation": [24, 0, 0], "camera": { "depth": 0, "far": 400 } },
      { "name": "Sun", "rotation": [50, 30, 0], "light": { "intensity": 1.0 } },
      { "name": "Ground", "scale": [240, 1, 240], "mesh": { "shape": "plane", "material": "Ground" } },
      { "name": "Boxes", "children": [)";
    const char* mats[] = {"Red", "Blue", "Yellow", "Grey", "Checker"};
    // Boxes fill rows of 25 along x, and the rows go back along z. Columns run from (0 - 12) * 3.2
    // = -38.4 to 38.4, centred on the camera's x of 0. Box 30, for example, is column 5 of row 1,
    // at x -22.4 and z 3.2. The default 500 boxes make 20 rows.
    for (int i = 0; i < boxes; ++i) {
        // Height and scale both follow i % 3, and the centre's y is half the y scale each time:
        // 0.5 for 1, 0.75 for 1.5 and 1 for 2. A box one unit tall before scaling therefore stands
        // on y = 0 whatever its size. As 25 is a multiple of the five materials, a column keeps
        // one material through all its rows.
        int x = i % 25, z = i / 25;
        s << (i ? "," : "") << R"({ "name": "B)" << i << R"(", "position": [)" << (x - 12) * 3.2
          << ", " << 0.5 + (i % 3) * 0.25 << ", " << z * 3.2 << R"(], "rotation": )"
          << (i * 37) % 360 << R"(, "scale": [1.5, )" << 1 + (i % 3) * 0.5
          << R"(, 1.5], "mesh": { "shape": "box", "material": ")" << mats[i % 5] << R"(" } })";
    }
    s << R"(] },
      { "name": "UI", "ui": { "anchor": "stretch" }, "children": [
        { "name": "TopBar", "ui": { "anchor": "top", "rect": [0, 0, 1280, 90] }, "panel": { "color": "#101820c0" }, "children": [
          { "name": "Coins", "ui": { "anchor": "left", "rect": [20, 0, 240, 60] }, "panel": { "color": "#00000080", "radius": 30 }, "children": [
            { "name": "Icon", "ui": { "anchor": "left", "rect": [8, 0, 48, 48] }, "image": { "picture": "bench_coin" } },
            { "name": "Label", "ui": { "anchor": "stretch", "rect": [60, 0, 10, 0] }, "label": { "text": "12,450", "size": 30, "bold": true, "align": "left" } } ] },
          { "name": "Level", "ui": { "anchor": "center", "rect": [0, 0, 400, 60] }, "label": { "text": "Lesson 7 - Reverse parking", "size": 30 } },
          { "name": "Timer", "ui": { "anchor": "right", "rect": [-20, 0, 200, 60] }, "label": { "text": "01:23", "size": 34, "bold": true, "color": "#f4c430" } } ] },
        { "name": "Speed", "ui": { "anchor": "bottom", "rect": [0, -30, 220, 90] }, "panel": { "color": "#000000a0", "radius": 20 },
          "label": { "text": "0 km/h", "size": 40, "bold": true } },
        { "name": "Wheel", "ui": { "anchor": "bottom-left", "rect": [60, -40, 240, 240], "rotation": 0 }, "image": { "picture": "bench_wheel", "color": "#ffffffd0" } },
        { "name": "Gas", "ui": { "anchor": "bottom-right", "rect": [-60, -40, 120, 200] }, "button": { "target": "/UI", "call": "show" },
          "panel": { "color": "#2e9e4f", "radius": 16 }, "children": [
          { "name": "Icon", "ui": { "anchor": "center", "rect": [0, 0, 90, 150] }, "image": { "picture": "bench_gas" } } ] },
        { "name": "Brake", "ui": { "anchor": "bottom-right", "rect": [-200, -40, 160, 120] }, "button": { "target": "/UI", "call": "show" },
          "panel": { "color": "#c0392b", "radius": 16 }, "children": [
          { "name": "Icon", "ui": { "anchor": "center", "rect": [0, 0, 120, 90] }, "image": { "picture": "bench_brake" } } ] },
        { "name": "Rules", "ui": { "anchor": "right", "rect": [-20, -60, 330, 320] }, "panel": { "color": "#ffffffe0", "radius": 18 }, "children": [)";
    // Rows step by 37 with a height of 34, which leaves a gap of 3 between them. The first starts
    // at 14 and the eighth at 14 + 7 * 37 = 273, ending at 307, inside the panel's 320. More rows,
    // or taller ones, need a taller panel.
    for (int i = 0; i < 8; ++i)
        s << (i ? "," : "") << R"({ "name": "Rule)" << i
          << R"(", "ui": { "anchor": "top-left", "rect": [16, )" << 14 + i * 37
          << R"(, 300, 34] }, "label": { "text": "Rule )" << i + 1
          << R"(: check the mirrors", "size": 22, "align": "left", "color": "#202830" } })";
    // The brackets at the end of this piece close the pause button, then the UI's children, the UI
    // itself, the object list and the document, so anything added to the UI goes before them.
    s << R"(] },
        { "name": "Pause", "ui": { "anchor": "top-right", "rect": [-20, 110, 70, 70] }, "button": { "target": "/UI", "call": "show" },
          "panel": { "color": "#1d232c", "radius": 35 }, "children": [
          { "name": "Icon", "ui": { "anchor": "center", "rect": [0, 0, 44, 44] }, "image": { "picture": "bench_pause" } } ] } ] } ] })";
    return s.str();
}

} // namespace

int main(int argc, char** argv) {
    int boxes = 500, frames = 600, width = 1280, height = 720;
    std::string png; // the last frame, to look at
    // Arguments are taken two at a time, a name and its value. The size is read inside the
    // condition itself, which is why its branch is empty: unless sscanf fills both numbers, the
    // test fails and control falls through to the usage text. The frame count is held to at least
    // 1 because the results are divided by it.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--boxes")
            boxes = std::max(0, std::atoi(argv[i + 1]));
        else if (a == "--frames")
            frames = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--size" && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
        } else if (a == "--png") {
            png = argv[i + 1];
        } else {
            std::cerr
                << "usage: render_window_fps [--boxes N] [--frames N] [--size WxH] [--png FILE]\n";
            return 2;
        }
    }
    // Declared outside the try block so that it outlives the window and the host, which are
    // destroyed when that block is left, by an exception too.
    render::SdlSession sdl;
    if (!sdl.ok()) {
        std::cerr << "render_window_fps: " << sdl.error() << '\n';
        return 1;
    }
    try {
        render::WindowSettings ws;
        ws.width = width;
        ws.height = height;
        // Waiting for the display's refresh in each swap would cap the rate and hide what a frame
        // costs.
        ws.vsync = false;
        render::GameWindow window(ws);
        Options o;
        o.assets = KERBSIDE_BENCH_ASSETS;
        // Declared before the host that is given its path, and so destroyed after it.
        const bench::FreshDir data("kerbside-window-bench");
        o.data_dir = data.path();
        o.no_sound = true;
        GameHost host(o, std::cout);
        auto& pics = host.engine().pictures();
        // These names are the ones the scene text uses for its pictures, so a rename has to be
        // made in both places.
        pics.add_recipe("bench_checker", {{"checker", {"#ffffff", "#c0c0c0"}}, {"cells", 4}});
        pics.add_recipe("bench_coin", {{"icon", "coin"}, {"color", "#ffd54f"}});
        pics.add_recipe("bench_wheel", {{"icon", "wheel"}, {"color", "#ffffff"}});
        pics.add_recipe("bench_gas", {{"icon", "pedal_gas"}, {"color", "#ffffff"}});
        pics.add_recipe("bench_brake", {{"icon", "pedal_brake"}, {"color", "#ffffff"}});
        pics.add_recipe("bench_pause", {{"icon", "pause"}, {"color", "#ffffff"}});
        host.engine().load_scene_text("Bench", bench_scene(boxes));
        window.attach(host);
        // The pointers are looked up once and written to in every frame, so they hold only while
        // this scene stays loaded. The results of find are used without a null test, which relies
        // on the paths written by bench_scene.
        Scene& scene = *host.engine().scene();
        Label* speed = scene.find("/UI/Speed")->get<Label>();
        UiRect* wheel = scene.find("/UI/Wheel")->get<UiRect>();

        std::cout << "window: " << window.gl_description() << '\n';
        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        Uint64 start = 0;
        // Processor time of the whole process (the software renderer's threads too) says what
        // a frame costs even when other work shares the machine.
        auto cpu_seconds = [] {
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
        };
        double cpu_start = 0;
        // These frames run in full but are not timed, so that work done only in the first frames
        // does not weigh on the average.
        const int warm_up = 60;
        for (int i = 0; i < warm_up + frames; ++i) {
            // Both clocks start before any work of frame 60, so exactly the requested number of
            // frames is measured: with the defaults, i runs from 0 to 659 and frames 60 to 659
            // count.
            if (i == warm_up) {
                start = SDL_GetPerformanceCounter();
                cpu_start = cpu_seconds();
            }
            window.pump();
            window.before_frame();
            // What a drive changes every frame: the speed readout and the wheel's turn.
            speed->text = std::to_string(i % 130) + " km/h";
            // The angle goes from -180 to 177 in steps of 3 degrees, a full turn every 120 frames,
            // while the speed counts from 0 to 129. Both differ from the frame before, so neither
            // widget shows the same state twice running.
            wheel->rotation_degrees = static_cast<float>((i * 3) % 360 - 180);
            // The step is fixed at 1/60 s however long the frame really took, so a slow machine
            // and a fast one simulate the same game time per frame.
            host.frame(1.0 / 60);
            window.draw();
            // The picture is taken between draw and present because the back buffer's contents are
            // undefined after a swap. A failed save is only reported; the figures are still
            // printed.
            std::string error;
            if (i == warm_up + frames - 1 && !png.empty() && !window.save_png(png, error))
                std::cerr << "render_window_fps: " << png << ": " << error << '\n';
            window.present();
        }
        double seconds = static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
        double cpu = cpu_seconds() - cpu_start;
        // For example, 600 frames in 4 s give 150 frames per second and 6.67 ms a frame. Processor
        // time is summed over threads, so it can exceed the elapsed time per frame.
        std::printf(
            "%d boxes, %dx%d: %d frames in %.3f s: %.1f frames per second (%.2f ms a frame, "
            "%.2f ms of processor time), %d objects drawn\n",
            boxes, width, height, frames, seconds, frames / seconds, seconds * 1000 / frames,
            cpu * 1000 / frames, window.objects_drawn());
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "render_window_fps: " << e.what() << '\n';
        return 1;
    }
}
