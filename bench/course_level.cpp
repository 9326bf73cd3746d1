// A parking course, headless: how long the "2ndMode" scene takes to load, what a frame costs
// while the course's recorded run drives it (physics, zones, the parking run, the mover, props,
// UI), and the peak memory of the process.
//
//   course_level [COURSE]      COURSE 1..20 (default 20, the heaviest: gate, van, ramp and deck)
// Prints one line of key=value. Run from the build tree: build/release/bench/course_level.
#include "course_run.hpp"

#include "platform/runtime/engine.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

int main(int argc, char** argv) {
    using namespace kerbside;
    using clock = std::chrono::steady_clock;
    int course = argc > 1 ? std::atoi(argv[1]) : 20;
    if (course < 1 || course > 20) {
        std::cerr << "usage: course_level [COURSE 1..20]\n";
        return 2;
    }
    std::string dir = (std::filesystem::temp_directory_path() / "kerbside-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    Options o;
    o.headless = true;
    o.no_ads = true;
    o.no_sound = true;
    o.data_dir = dir;
    o.assets = std::string(KERBSIDE_SOURCE_DIR) + "/assets";
    std::ostringstream sink;
    int status = 0;
    try {
        GameHost host(o, sink);
        host.start();
        Scenario sc(host, sink);
        const double dt = 1.0 / 60;
        sc.run_line("set store GetInfo 1");
        sc.run_line("wait 1.2");
        sc.run_line("set value MAINMENU.LevelNoM2 " + std::to_string(course - 1));
        // Load time: the frame in which the scene is built and entered.
        host.engine().request_scene("2ndMode");
        auto t0 = clock::now();
        host.frame(dt);
        double load_ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        std::size_t objects = host.engine().scene()->objects_in_order().size();
        // Back to a fresh start, then the recorded run from the menu on.
        sc.run_line("set store Levels 0");
        host.engine().request_scene("Garage");
        host.frame(dt);
        std::vector<double> ms;
        long frames = bench::play_course(sc, course, [&] {
            auto a = clock::now();
            host.frame(dt);
            ms.push_back(std::chrono::duration<double, std::milli>(clock::now() - a).count());
        });
        // What the course shows while the car is in its bay.
        std::size_t shown = 0;
        for (Object* ob : host.engine().scene()->objects_in_order())
            shown += ob->shown() ? 1 : 0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double m : ms)
            sum += m;
        auto pct = [&](double p) {
            return sorted.empty() ? 0.0 : sorted[static_cast<std::size_t>(p * (sorted.size() - 1))];
        };
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        std::printf("course=%d objects=%zu shown=%zu load_ms=%.1f frames=%ld frame_mean_ms=%.4f "
                    "frame_p50_ms=%.4f frame_p99_ms=%.4f frame_max_ms=%.3f finished=%s "
                    "peak_rss_mb=%.1f\n",
                    course, objects, shown, load_ms, frames, ms.empty() ? 0 : sum / ms.size(),
                    pct(0.5), pct(0.99), sorted.empty() ? 0 : sorted.back(),
                    host.store().get_int("CompleteLevelM2") == 1 ? "yes" : "no",
                    static_cast<double>(ru.ru_maxrss) / 1024.0);
    } catch (const std::exception& e) {
        std::cerr << "course_level: " << e.what() << '\n';
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
