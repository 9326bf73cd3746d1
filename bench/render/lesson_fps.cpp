// Frames per second of the windowed game on a driving lesson: the "GamePlay" scene with the
// chosen lesson's city, the chase camera and the full HUD, the autopilot driving the route.
//
//   render_lesson_fps [--lesson N] [--frames N] [--size WxH] [--png FILE] [--traffic T]
//
// --traffic off|light|normal (default off): run it with off and with normal, one after the
// other, for the traffic's share of the frame side by side.
//
// Run under Xvfb for the software renderer: xvfb-run -a -s "-screen 0 1280x720x24"
// render_lesson_fps
#include "app/core/game_host.hpp"
#include "app/core/scenario.hpp"
#include "autopilot/autopilot.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/level.hpp"
#include "render/game_window.hpp"

#include <SDL.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

// Plays the menu by script into the chosen lesson, undrawn, then lets an autopilot steer while a
// fixed number of drawn frames is timed by wall clock and processor time. Window, host and pilot
// live inside the try block, so they are gone before the scratch data directory is removed at the
// end. Returns 2 for bad arguments and 1 when setup or the run fails.
int main(int argc, char** argv) {
    using namespace kerbside;
    int lesson = 5, frames = 900, width = 1280, height = 720;
    std::string png, traffic = "off", quality;
    // Options are read as name and value pairs, so a last name with no value after it is not
    // looked at.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--lesson")
            lesson = std::atoi(argv[i + 1]);
        else if (a == "--frames")
            frames = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--size" && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
        } else if (a == "--png") {
            png = argv[i + 1];
        } else if (a == "--quality") {
            quality = argv[i + 1];
            if (quality != "low" && quality != "high" && quality != "auto") lesson = 0;
        } else if (a == "--traffic") {
            traffic = argv[i + 1];
            if (traffic != "off" && traffic != "light" && traffic != "normal") lesson = 0;
        } else {
            lesson = 0;
        }
    }
    // A zero here, from atoi on text that is no number or from a refused option, ends in the usage
    // text.
    if (lesson < 1 || lesson > 5) {
        std::cerr << "usage: render_lesson_fps [--lesson 1..5] [--frames N] [--size WxH] [--png "
                     "FILE] [--traffic off|light|normal] [--quality low|high|auto]\n";
        return 2;
    }
    render::SdlSession sdl;
    if (!sdl.ok()) {
        std::cerr << "render_lesson_fps: " << sdl.error() << '\n';
        return 1;
    }
    std::string dir = (std::filesystem::temp_directory_path() / "kerbside-fps-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so from here dir holds the real path that the game
    // writes to and the cleanup removes.
    if (!mkdtemp(dir.data())) return 1;
    int status = 0;
    try {
        render::WindowSettings ws;
        ws.width = width;
        ws.height = height;
        // Waiting for the display's refresh would cap the figure being measured.
        ws.vsync = false;
        render::GameWindow window(ws);
        Options o;
        o.assets = KERBSIDE_BENCH_ASSETS;
        o.data_dir = dir;
        o.no_sound = true;
        o.no_ads = true;
        o.traffic = traffic;
        o.quality = quality;
        std::ostringstream sink;
        GameHost host(o, sink);
        host.start();
        window.attach(host);
        Scenario sc(host, sink);
        // Into the lesson headless-fast, then every frame drawn while the car drives.
        sc.run_line("set store GetInfo 1");
        sc.run_line("wait 1.2");
        // LevelNo counts from zero: lesson 5 is stored as 4.
        sc.run_line("set value MAINMENU.LevelNo " + std::to_string(lesson - 1));
        sc.run_line("call MAINMENU.SelectLevel");
        sc.run_line("wait 12.2");
        sc.run_line("tap /UI/EngineButton");
        // Taken only after the lesson has been selected and waited for, since the car, the level
        // and the pilot all come from this scene and are used until the last frame.
        Scene& scene = *host.engine().scene();
        VehicleController* car = VehicleController::driven_vehicle(scene);
        LevelInfo* level = nullptr;
        // Hidden levels are passed over; if several are shown, the last in order is kept.
        for (Object* ob : scene.objects_in_order())
            if (auto* info = ob->get<LevelInfo>(); info && ob->shown()) level = info;
        // The throw lands in the catch below, so the directory is still removed.
        if (!car || !level) throw std::runtime_error("no car or no lesson shown");
        Autopilot pilot(*level, {});
        auto cpu_seconds = [] {
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            // User and system time of all the process's threads together, so it can exceed the
            // wall time.
            return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
        };
        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        const int warm_up = 60;
        Uint64 start = 0;
        double cpu_start = 0;
        for (int i = 0; i < warm_up + frames; ++i) {
            // With 900 frames the loop runs i from 0 to 959 and the clocks start at 60, leaving
            // exactly 900 counted.
            if (i == warm_up) {
                start = SDL_GetPerformanceCounter();
                cpu_start = cpu_seconds();
            }
            window.pump();
            window.before_frame();
            pilot.see(seen_traffic(scene));
            // The controls must be set before host.frame, which plays the step that uses them. The
            // step is 1/60 s however long drawing takes, so 900 counted frames are 15 s of driving
            // on a fast or slow machine.
            DriveInput::of(host.engine()).script() = pilot.drive(*car, 1.0 / 60);
            host.frame(1.0 / 60);
            window.draw();
            std::string error;
            // Saved before present, because a swap leaves the back buffer's contents undefined. A
            // failed save is reported but does not change the exit status.
            if (i == warm_up + frames - 1 && !png.empty() && !window.save_png(png, error))
                std::cerr << "render_lesson_fps: " << png << ": " << error << '\n';
            window.present();
        }
        double seconds = static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
        double cpu = cpu_seconds() - cpu_start;
        // For example, 900 frames in 15 s print as 60.0 frames per second and 16.67 ms a frame.
        std::printf(
            "lesson %d, traffic %s, %dx%d: %d frames in %.3f s: %.1f frames per second (%.2f ms a "
            "frame, %.2f ms of processor time), %d objects drawn\n",
            lesson, traffic.c_str(), width, height, frames, seconds, frames / seconds,
            seconds * 1000 / frames, cpu * 1000 / frames, window.objects_drawn());
    } catch (const std::exception& e) {
        std::cerr << "render_lesson_fps: " << e.what() << '\n';
        status = 1;
    }
    std::error_code ignored;
    // The error_code overload does not throw, so a directory that cannot be removed leaves the
    // result as it was.
    std::filesystem::remove_all(dir, ignored);
    return status;
}
