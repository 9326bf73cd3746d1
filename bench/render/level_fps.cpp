// Frames per second of the whole windowed frame on a real level: the game is played by a short
// script into a lesson or a parking course, then frames are counted while the level runs. Also
// says how long the window and its GL context took to open.
//
//   render_level_fps [--lesson N | --course N] [--quality low|high] [--frames N] [--size WxH]
//                    [--png FILE] [--drive SECONDS]
//
// With --drive the frames are counted while the autopilot drives the lesson for that many
// seconds of game time (the camera moves, so the shadow map's cached areas are left and drawn
// again); the slowest frames are told too.
//
// Run under Xvfb for the software renderer: xvfb-run -a -s "-screen 0 1280x720x24"
// render_level_fps --lesson 5
//
// What each pass of the 3D scene costs: KERBSIDE_PASS_TIMES=1 makes the renderer finish and time
// every pass and print the averages every 240 frames (it stalls the GL between passes, so the
// frame rate it reports is lower); with LP_NUM_THREADS=0 the software rasteriser works on the
// game's thread and each figure is the pass's whole processor time.
#include "../fresh_dir.hpp"
#include "app/core/game_host.hpp"
#include "app/core/scenario.hpp"
#include "render/game_window.hpp"

#include <SDL.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kerbside;

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

std::string script_for(bool lesson, int level) {
    std::ostringstream s;
    s << "set store GetInfo 1\nset store Levels 25\nset store LevelsM2 25\nwait 1.5\n"
      << "tap button:MAINMENU.play\nwait 3.5\ntap button:MAINMENU.Equip\nwait 0.5\n";
    if (lesson)
        s << "tap button:MAINMENU.modeone\ncall MAINMENU.LevelFunction " << level - 1
          << "\ncall MAINMENU.SelectLevel\n";
    else
        s << "tap button:MAINMENU.modetwo\ncall MAINMENU.LevelFunctionM2 " << level - 1
          << "\ncall MAINMENU.SelectLevelM2\n";
    s << "wait 3\n";
    return s.str();
}

} // namespace

int main(int argc, char** argv) {
    int frames = 600, width = 1280, height = 720, level = 1;
    double drive = 0;
    bool lesson = true;
    std::string png, quality;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--lesson" || a == "--course") {
            lesson = a == "--lesson";
            level = std::max(1, std::atoi(argv[i + 1]));
        } else if (a == "--quality") {
            quality = argv[i + 1];
        } else if (a == "--frames") {
            frames = std::max(1, std::atoi(argv[i + 1]));
        } else if (a == "--size" && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
        } else if (a == "--drive") {
            drive = std::max(0.0, std::atof(argv[i + 1]));
        } else if (a == "--png") {
            png = argv[i + 1];
        } else {
            std::cerr << "usage: render_level_fps [--lesson N | --course N] [--quality low|high] "
                         "[--frames N] [--size WxH] [--png FILE] [--drive SECONDS]\n";
            return 2;
        }
    }
    render::SdlSession sdl;
    if (!sdl.ok()) {
        std::cerr << "render_level_fps: " << sdl.error() << '\n';
        return 1;
    }
    try {
        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        render::WindowSettings ws;
        ws.width = width;
        ws.height = height;
        ws.vsync = false;
        Uint64 open_start = SDL_GetPerformanceCounter();
        render::GameWindow window(ws);
        double open_ms = static_cast<double>(SDL_GetPerformanceCounter() - open_start) / freq * 1e3;

        Options o;
        o.assets = KERBSIDE_BENCH_ASSETS;
        const bench::FreshDir data("kerbside-level-bench");
        o.data_dir = data.path();
        o.no_sound = true;
        o.no_ads = true;
        if (!quality.empty()) o.quality = quality;
        std::ostringstream game_out;
        GameHost host(o, game_out);
        window.set_player_input(false);
        window.attach(host);
        host.start();
        // Getting there is not measured: the frames on the way are played but not drawn.
        host.set_after_frame([&window] { window.pump(); });
        Scenario scenario(host, game_out);
        std::istringstream script(script_for(lesson, level));
        scenario.run(script, "bench");
        host.set_after_frame(nullptr);
        std::string scene = host.engine().scene() ? host.engine().scene()->name() : "";

        std::cout << "window: " << window.gl_description() << " (opened in " << open_ms << " ms)\n";
        if (drive > 0) {
            std::istringstream start("wait 13\ntap /UI/EngineButton\n");
            host.set_after_frame([&window] { window.pump(); });
            scenario.run(start, "bench");
            // Every frame the autopilot plays is drawn and timed, from one to the next.
            std::vector<double> times;
            Uint64 last = SDL_GetPerformanceCounter();
            double cpu_start = cpu_seconds();
            host.set_after_frame([&] {
                window.pump();
                window.draw();
                window.present();
                window.before_frame();
                Uint64 now = SDL_GetPerformanceCounter();
                times.push_back(static_cast<double>(now - last) / freq * 1e3);
                last = now;
            });
            std::istringstream route("autopilot 30 for " + std::to_string(drive) + "\n");
            scenario.run(route, "bench");
            host.set_after_frame(nullptr);
            double cpu = cpu_seconds() - cpu_start;
            // The first frames warm up the driver's caches, as in the count at rest.
            const std::size_t warm = 30;
            if (times.size() <= warm) throw std::runtime_error("the autopilot drew too few frames");
            times.erase(times.begin(), times.begin() + warm);
            double total = 0;
            for (double t : times)
                total += t;
            std::vector<double> sorted = times;
            std::sort(sorted.begin(), sorted.end());
            auto at = [&](double q) {
                return sorted[std::min(
                    sorted.size() - 1,
                    static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
            };
            std::printf("%s %d driven, %dx%d: %zu frames: %.1f frames per second (%.2f ms a frame, "
                        "%.2f ms of processor time; 95%% within %.2f ms, slowest %.2f ms)\n",
                        lesson ? "lesson" : "course", level, width, height, times.size(),
                        1000.0 * static_cast<double>(times.size()) / total,
                        total / static_cast<double>(times.size()),
                        cpu * 1000 / static_cast<double>(times.size()), at(0.95), sorted.back());
            return 0;
        }
        const int warm_up = 30;
        Uint64 start = 0;
        double cpu_start = 0;
        for (int i = 0; i < warm_up + frames; ++i) {
            if (i == warm_up) {
                start = SDL_GetPerformanceCounter();
                cpu_start = cpu_seconds();
            }
            window.pump();
            window.before_frame();
            host.frame(1.0 / 60);
            window.draw();
            std::string error;
            if (i == warm_up + frames - 1 && !png.empty() && !window.save_png(png, error))
                std::cerr << "render_level_fps: " << png << ": " << error << '\n';
            window.present();
        }
        double seconds = static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
        double cpu = cpu_seconds() - cpu_start;
        std::printf("%s %d (scene %s), %dx%d: %d frames in %.3f s: %.1f frames per second "
                    "(%.2f ms a frame, %.2f ms of processor time), %d objects drawn\n",
                    lesson ? "lesson" : "course", level, scene.c_str(), width, height, frames,
                    seconds, frames / seconds, seconds * 1000 / frames, cpu * 1000 / frames,
                    window.objects_drawn());
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "render_level_fps: " << e.what() << '\n';
        return 1;
    }
}
