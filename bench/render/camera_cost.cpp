// What the cockpit view costs against the chase view, side by side: the game is played into a
// lesson or a course and driven by the autopilot, and the driving camera is switched between the
// two every few frames, so that both views are timed under the same load on the same stretch of
// road. The cockpit draws the scene a further three times, into its mirrors.
//
//   render_camera_cost [--lesson N | --course N] [--quality low|high] [--size WxH]
//                      [--rounds N] [--frames-each N]
//
// Prints the mean frame time of each view and their ratio (cockpit / chase). With --map, the
// chase view is timed in turns with and without the corner map instead (map / no map).
// Run under Xvfb: xvfb-run -a -s "-screen 0 1280x720x24" render_camera_cost --quality high
#include "app/core/game_host.hpp"
#include "app/core/scenario.hpp"
#include "props/chase_camera.hpp"
#include "render/game_window.hpp"

#include <SDL.h>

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

std::string script_for(bool lesson, int level) {
    std::ostringstream s;
    s << "set store GetInfo 1\nset store Levels 25\nset store LevelsM2 25\nwait 1.5\n"
      << "tap button:MAINMENU.play\nwait 3.5\ntap button:MAINMENU.Equip\nwait 0.5\n";
    if (lesson)
        s << "tap button:MAINMENU.modeone\ncall MAINMENU.LevelFunction " << level - 1
          << "\ncall MAINMENU.SelectLevel\nwait 13\ntap /UI/EngineButton\n";
    else
        s << "tap button:MAINMENU.modetwo\ncall MAINMENU.LevelFunctionM2 " << level - 1
          << "\ncall MAINMENU.SelectLevelM2\nwait 6\ntap GameControllerM2.EngineStartButton\n";
    return s.str();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int width = 1280, height = 720, level = 1, rounds = 12, each = 20;
    bool lesson = true, map = false;
    std::string quality = "high";
    for (int i = 1; i < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--map") {
            map = true;
            --i;
            continue;
        }
        const bool valued = i + 1 < argc;
        if (valued && (a == "--lesson" || a == "--course")) {
            lesson = a == "--lesson";
            level = std::max(1, std::atoi(argv[i + 1]));
        } else if (valued && a == "--quality") {
            quality = argv[i + 1];
        } else if (valued && a == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (valued && a == "--frames-each") {
            each = std::max(4, std::atoi(argv[i + 1]));
        } else if (valued && a == "--size" &&
                   std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
        } else {
            std::cerr << "usage: render_camera_cost [--lesson N | --course N] "
                         "[--quality low|high] [--size WxH] [--rounds N] [--frames-each N] "
                         "[--map]\n";
            return 2;
        }
    }
    render::SdlSession sdl;
    if (!sdl.ok()) {
        std::cerr << "render_camera_cost: " << sdl.error() << '\n';
        return 1;
    }
    try {
        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        render::WindowSettings ws;
        ws.width = width;
        ws.height = height;
        ws.vsync = false;
        render::GameWindow window(ws);

        Options o;
        o.assets = KERBSIDE_BENCH_ASSETS;
        o.data_dir = std::filesystem::temp_directory_path() / "kerbside-camera-bench-data";
        std::filesystem::remove_all(o.data_dir);
        o.no_sound = true;
        o.no_ads = true;
        o.quality = quality;
        std::ostringstream game_out;
        GameHost host(o, game_out);
        window.set_player_input(false);
        window.attach(host);
        host.start();
        host.set_after_frame([&window] { window.pump(); });
        Scenario scenario(host, game_out);
        std::istringstream script(script_for(lesson, level));
        scenario.run(script, "bench");

        Object* holder =
            host.engine().scene() ? host.engine().scene()->find("/ChaseCamera") : nullptr;
        ChaseCamera* chase = holder ? holder->get<ChaseCamera>() : nullptr;
        if (!chase) throw std::runtime_error("the level has no driving camera");
        Object* corner_map = host.engine().scene()->find("/UI/HUD/MiniMap");
        if (map && !corner_map) throw std::runtime_error("the level has no corner map");
        // Turn 0, 2, ...: the first of the pair (chase view; with --map, the map hidden).
        auto set_turn = [&](int t) {
            if (map)
                corner_map->set_active(t % 2 == 1);
            else
                chase->set_view(t % 2 == 0 ? ChaseCamera::View::Chase : ChaseCamera::View::Cockpit);
        };

        // Views take turns, a few frames each; the first frames after a switch settle the
        // shadow map's cached areas and are not counted.
        std::vector<double> chase_ms, cockpit_ms;
        int frame_in_turn = 0, turn = 0;
        Uint64 last = SDL_GetPerformanceCounter();
        const int settle = 4;
        set_turn(0);
        host.set_after_frame([&] {
            window.pump();
            window.draw();
            window.present();
            window.before_frame();
            Uint64 now = SDL_GetPerformanceCounter();
            double ms = static_cast<double>(now - last) / freq * 1e3;
            last = now;
            if (frame_in_turn >= settle) (turn % 2 == 0 ? chase_ms : cockpit_ms).push_back(ms);
            if (++frame_in_turn == each) {
                frame_in_turn = 0;
                ++turn;
                set_turn(turn);
            }
        });
        double seconds = static_cast<double>(2 * rounds * each) / 60.0;
        std::istringstream route("autopilot 30 for " + std::to_string(seconds) + "\n");
        scenario.run(route, "bench");
        host.set_after_frame(nullptr);
        if (chase_ms.empty() || cockpit_ms.empty())
            throw std::runtime_error("too few frames were drawn");
        auto mean = [](const std::vector<double>& v) {
            double t = 0;
            for (double x : v)
                t += x;
            return t / static_cast<double>(v.size());
        };
        const char* first = map ? "chase without the map" : "chase";
        const char* second = map ? "chase with the map" : "cockpit with three mirrors";
        std::printf("%s %d, %s, %dx%d: %s %.2f ms a frame (median %.2f, %zu frames), "
                    "%s %.2f ms (median %.2f, %zu frames): "
                    "second / first %.3f (median %.3f)\n",
                    lesson ? "lesson" : "course", level, quality.c_str(), width, height, first,
                    mean(chase_ms), median(chase_ms), chase_ms.size(), second, mean(cockpit_ms),
                    median(cockpit_ms), cockpit_ms.size(), mean(cockpit_ms) / mean(chase_ms),
                    median(cockpit_ms) / median(chase_ms));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "render_camera_cost: " << e.what() << '\n';
        return 1;
    }
}
