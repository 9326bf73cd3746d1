// Frames per second of the windowed game on a parking course: the "2ndMode" scene with the chosen
// course, the chase camera and the full HUD, every frame of the course's recorded run drawn.
//
//   render_course_fps [--course N] [--size WxH] [--png FILE]
//
// Run under Xvfb for the software renderer: xvfb-run -a -s "-screen 0 1280x720x24"
// render_course_fps
#include "course_run.hpp"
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

int main(int argc, char** argv) {
    using namespace kerbside;
    int course = 20, width = 1280, height = 720;
    std::string png;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--course")
            course = std::atoi(argv[i + 1]);
        else if (a == "--size" && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
        } else if (a == "--png") {
            png = argv[i + 1];
        } else {
            course = 0;
        }
    }
    if (course < 1 || course > 20) {
        std::cerr << "usage: render_course_fps [--course 1..20] [--size WxH] [--png FILE]\n";
        return 2;
    }
    render::SdlSession sdl;
    if (!sdl.ok()) {
        std::cerr << "render_course_fps: " << sdl.error() << '\n';
        return 1;
    }
    std::string dir = (std::filesystem::temp_directory_path() / "kerbside-fps-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    int status = 0;
    try {
        render::WindowSettings ws;
        ws.width = width;
        ws.height = height;
        ws.vsync = false;
        render::GameWindow window(ws);
        Options o;
        o.assets = std::string(KERBSIDE_SOURCE_DIR) + "/assets";
        o.data_dir = dir;
        o.no_sound = true;
        o.no_ads = true;
        std::ostringstream sink;
        GameHost host(o, sink);
        host.start();
        window.attach(host);
        Scenario sc(host, sink);
        auto cpu_seconds = [] {
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
        };
        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        // The menu part of the run goes headless-fast; the drive is drawn frame by frame.
        Uint64 start = 0;
        double cpu_start = 0;
        long frames = bench::play_course(sc, course, [&] {
            if (start == 0) {
                start = SDL_GetPerformanceCounter();
                cpu_start = cpu_seconds();
            }
            window.pump();
            window.before_frame();
            host.frame(1.0 / 60);
            window.draw();
            window.present();
        });
        double seconds = static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
        double cpu = cpu_seconds() - cpu_start;
        std::string error;
        if (!png.empty() && !window.save_png(png, error))
            std::cerr << "render_course_fps: " << png << ": " << error << '\n';
        std::printf("course %d, %dx%d: %ld frames in %.3f s: %.1f frames per second (%.2f ms a "
                    "frame, %.2f ms of processor time), %d objects drawn\n",
                    course, width, height, frames, seconds, frames / seconds,
                    seconds * 1000 / frames, cpu * 1000 / frames, window.objects_drawn());
    } catch (const std::exception& e) {
        std::cerr << "render_course_fps: " << e.what() << '\n';
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
