// Where a windowed frame's time goes outside the 3D scene, on a real level: the game's step
// (behaviours, physics), building and sending the UI pass, and clearing and swapping. The 3D
// scene is not drawn, so what is left is what every frame pays on top of it.
//
//   render_frame_parts [--lesson N | --course N] [--drive] [--only empty|ui|frame] [--frames N]
//                      [--size WxH] [--ads] [--png FILE]
//
// Three runs of --frames frames each: "empty" (clear and swap only), "ui" (clear, the level's UI,
// swap, the game standing still) and "frame" (the desktop's events, a game step of 1/60 s, clear,
// UI, swap). The UI's own cost on the rasteriser is "ui" less "empty". --ads shows the four banners
// at once (the interstitial closed), more than a player ever sees together. Run under Xvfb for
// the software renderer. --drive starts the engine and drives round in a circle while the frames
// are counted (without it, the level's opening panel is up); --only makes one run, for a
// profiler: xvfb-run -a -s "-screen 0 1280x720x24" render_frame_parts --lesson 5
#include "../fresh_dir.hpp"
#include "app/core/game_host.hpp"
#include "app/core/scenario.hpp"
#include "render/game_window.hpp"
#include "render/picture_cache.hpp"
#include "render/text_cache.hpp"
#include "render/ui_renderer.hpp"

#include <SDL.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using namespace kerbside;

// This thread's own processor time, which other programs on the machine do not inflate.
double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

std::string script_for(bool lesson, int level, bool drive) {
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
    // Past the opening camera and the instructions, the engine on, driving round in a circle.
    if (drive && lesson) s << "wait 9\ntap /UI/EngineButton\ntap /UI/HUD/Buttons/Seatbelt\n";
    if (drive && !lesson)
        s << "wait 2\ntap GameControllerM2.EngineStartButton\n"
          << "tap button:GameControllerM2.SeatbeltFun\n";
    if (drive) s << "handbrake off\ndrive 0.4 0.3\nwait 1\n";
    return s.str();
}

// Sums of wall-clock milliseconds over a run.
struct Parts {
    double step = 0, ui = 0, swap = 0, total = 0, cpu = 0, step_cpu = 0, ui_cpu = 0;
    int frames = 0;
    void print(const char* name) const {
        const double n = std::max(1, frames);
        std::printf("%-6s %.3f ms a frame (%.3f ms of processor time): step %.3f, UI pass %.3f, "
                    "clear and swap %.3f; on the game's thread: step %.3f, UI pass %.3f\n",
                    name, total / n, cpu / n, step / n, ui / n, swap / n, step_cpu / n, ui_cpu / n);
    }
};

} // namespace

int main(int argc, char** argv) {
    int frames = 600, width = 1280, height = 720, level = 5;
    bool lesson = true, ads = false, drive = false;
    std::string png, only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if ((a == "--lesson" || a == "--course") && has_value) {
            lesson = a == "--lesson";
            level = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--frames" && has_value) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--size" && has_value &&
                   std::sscanf(argv[++i], "%dx%d", &width, &height) == 2) {
        } else if (a == "--png" && has_value) {
            png = argv[++i];
        } else if (a == "--ads") {
            ads = true;
        } else if (a == "--drive") {
            drive = true;
        } else if (a == "--only" && has_value) {
            only = argv[++i];
        } else {
            std::cerr << "usage: render_frame_parts [--lesson N | --course N] [--frames N] "
                         "[--drive] [--only empty|ui|frame] [--size WxH] [--ads] [--png FILE]\n";
            return 2;
        }
    }
    render::SdlSession sdl;
    if (!sdl.ok()) {
        std::cerr << "render_frame_parts: " << sdl.error() << '\n';
        return 1;
    }
    try {
        const double ms_per_tick = 1e3 / static_cast<double>(SDL_GetPerformanceFrequency());
        render::WindowSettings ws;
        ws.width = width;
        ws.height = height;
        ws.vsync = false;
        render::GameWindow window(ws);

        Options o;
        o.assets = KERBSIDE_BENCH_ASSETS;
        const bench::FreshDir data("kerbside-frame-parts");
        o.data_dir = data.path();
        o.no_sound = true;
        o.no_ads = !ads;
        std::ostringstream game_out;
        GameHost host(o, game_out);
        window.set_player_input(false);
        window.attach(host);
        host.start();
        host.set_after_frame([&window] { window.pump(); });
        Scenario scenario(host, game_out);
        std::istringstream script(script_for(lesson, level, drive));
        scenario.run(script, "bench");
        host.set_after_frame(nullptr);
        if (ads) {
            // The interstitial of the level's loading closed, as a player closes it.
            BuiltInAds& a = host.ads();
            if (a.interstitial_showing()) a.close_interstitial();
            a.show_top_banner();
            a.show_top_left_banner();
            a.show_top_right_banner();
            a.show_bottom_left_rect_banner();
        }
        std::string scene = host.engine().scene() ? host.engine().scene()->name() : "";

        // The same UI renderer the window uses, drawing over a cleared frame instead of the 3D.
        render::PictureCache pictures(host.engine().pictures(), &host.log());
        render::TextCache text;
        render::GlFlavour flavour;
        flavour.gles = window.gles();
        render::UiRenderer ui(flavour, pictures, text);

        auto run = [&](bool step, bool draw_ui) {
            Parts p;
            const int warm_up = 30;
            Uint64 start = 0;
            double cpu_start = 0;
            for (int i = 0; i < warm_up + frames; ++i) {
                if (i == warm_up) {
                    p = Parts{};
                    start = SDL_GetPerformanceCounter();
                    cpu_start = cpu_seconds();
                }
                double c0 = thread_ms();
                Uint64 t0 = SDL_GetPerformanceCounter();
                if (step) {
                    window.pump();
                    window.before_frame();
                    host.frame(1.0 / 60);
                }
                Uint64 t1 = SDL_GetPerformanceCounter();
                double c1 = thread_ms();
                int w = 0, h = 0;
                SDL_GL_GetDrawableSize(window.handle(), &w, &h);
                glViewport(0, 0, w, h);
                glClearColor(0.3f, 0.45f, 0.6f, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                Uint64 t2 = SDL_GetPerformanceCounter();
                double c2 = thread_ms();
                if (draw_ui) {
                    Engine& engine = host.engine();
                    ui.begin(w, h, engine.canvas());
                    if (Scene* s = engine.scene()) ui.draw_scene(*s, engine.real_time());
                    ui.draw_ads(host.ads());
                    ui.draw_toast(host.toasts().text(), host.toasts().opacity());
                    ui.end();
                    text.end_frame();
                }
                Uint64 t3 = SDL_GetPerformanceCounter();
                double c3 = thread_ms();
                std::string error;
                if (i == warm_up + frames - 1 && step && !png.empty() &&
                    !window.save_png(png, error))
                    std::cerr << "render_frame_parts: " << png << ": " << error << '\n';
                window.present();
                Uint64 t4 = SDL_GetPerformanceCounter();
                p.step += static_cast<double>(t1 - t0) * ms_per_tick;
                p.step_cpu += c1 - c0;
                p.ui_cpu += c3 - c2;
                p.ui += static_cast<double>(t3 - t2) * ms_per_tick;
                p.swap += static_cast<double>((t2 - t1) + (t4 - t3)) * ms_per_tick;
            }
            p.frames = frames;
            p.total = static_cast<double>(SDL_GetPerformanceCounter() - start) * ms_per_tick;
            p.cpu = (cpu_seconds() - cpu_start) * 1e3;
            return p;
        };

        std::printf("%s %d (scene %s), %dx%d, %s, %d frames a run\n", lesson ? "lesson" : "course",
                    level, scene.c_str(), width, height, ads ? "ads shown" : "no ads", frames);
        auto figures = [&ui] {
            const render::UiPassStats& u = ui.last_pass();
            std::printf("the UI pass: %d draw calls, %d quads, %.0f pixels blended and %.0f "
                        "written straight\n",
                        u.draw_calls, u.quads, u.blended_pixels, u.opaque_pixels);
        };
        if (only == "empty" || only.empty()) run(false, false).print("empty");
        if (only == "ui" || only.empty()) run(false, true).print("ui");
        if (only == "frame" || only.empty()) run(true, true).print("frame");
        if (only != "empty") figures();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "render_frame_parts: " << e.what() << '\n';
        return 1;
    }
}
