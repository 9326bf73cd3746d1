// The heaviest driving lesson (lesson 5: the most pieces, lights and zones), headless: how long
// the "GamePlay" scene takes to load, what a frame costs while the autopilot drives the route
// (physics, zones, rules, lights, UI), and the peak memory of the process.
//
//   lesson_level [LESSON] [FRAMES] [TRAFFIC]
//       LESSON 1..5 (default 5), FRAMES driven (default 3600), TRAFFIC off, light or normal
//       (default off); run it with off and with normal to read the traffic's share side by side.
// Prints one line of key=value. Run from the build tree: build/release/bench/lesson_level.
#include "app/core/game_host.hpp"
#include "app/core/scenario.hpp"
#include "autopilot/autopilot.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/level.hpp"
#include "traffic/traffic.hpp"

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
    int lesson = argc > 1 ? std::atoi(argv[1]) : 5;
    long frames = argc > 2 ? std::atol(argv[2]) : 3600;
    std::string traffic = argc > 3 ? argv[3] : "off";
    if (lesson < 1 || lesson > 5 || frames < 1 ||
        (traffic != "off" && traffic != "light" && traffic != "normal")) {
        std::cerr << "usage: lesson_level [LESSON 1..5] [FRAMES] [off|light|normal]\n";
        return 2;
    }
    std::string dir = (std::filesystem::temp_directory_path() / "kerbside-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;

    Options o;
    o.headless = true;
    o.no_ads = true;
    o.no_sound = true;
    o.data_dir = dir;
    o.traffic = traffic;
    // The build tree keeps the assets beside the game: build/release/src/assets.
    std::error_code ec;
    o.assets =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / ".." / "src" / "assets";
    std::ostringstream sink;
    int status = 0;
    {
        GameHost host(o, sink);
        host.start();
        Scenario sc(host, sink);
        const double dt = 1.0 / 60;
        sc.run_line("set store GetInfo 1");
        sc.run_line("wait 1.2");
        sc.run_line("set value MAINMENU.LevelNo " + std::to_string(lesson - 1));
        // Load time: the frame in which the scene is built and entered.
        host.engine().request_scene("GamePlay");
        auto t0 = clock::now();
        host.frame(dt);
        double load_ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        sc.run_line("wait 11");
        sc.run_line("tap /UI/EngineButton");

        Scene& scene = *host.engine().scene();
        VehicleController* car = VehicleController::driven_vehicle(scene);
        LevelInfo* level = nullptr;
        for (Object* ob : scene.objects_in_order())
            if (auto* info = ob->get<LevelInfo>(); info && ob->shown()) level = info;
        if (!car || !level) {
            std::cerr << "lesson_level: no car or no lesson shown\n";
            return 1;
        }
        std::size_t objects = scene.objects_in_order().size();
        Autopilot pilot(*level, {});
        std::vector<double> ms;
        ms.reserve(static_cast<std::size_t>(frames));
        for (long i = 0; i < frames && car->object().shown(); ++i) {
            // The driver sees the traffic as the autopilot of --autoplay does.
            pilot.see(seen_traffic(scene));
            DriveInput::of(host.engine()).script() = pilot.drive(*car, dt);
            auto a = clock::now();
            host.frame(dt);
            ms.push_back(std::chrono::duration<double, std::milli>(clock::now() - a).count());
        }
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
        int cars = 0;
        for (Object* root : scene.roots())
            if (auto* t = root->get<Traffic>(); t && t->sim())
                cars = static_cast<int>(t->sim()->cars().size());
        std::printf(
            "lesson=%d traffic=%s cars=%d objects=%zu load_ms=%.1f frames=%zu frame_mean_ms=%.4f "
            "frame_p50_ms=%.4f frame_p99_ms=%.4f frame_max_ms=%.3f driven_m=%.0f "
            "peak_rss_mb=%.1f\n",
            lesson, traffic.c_str(), cars, objects, load_ms, ms.size(),
            ms.empty() ? 0 : sum / ms.size(), pct(0.5), pct(0.99),
            sorted.empty() ? 0 : sorted.back(), pilot.progress(),
            static_cast<double>(ru.ru_maxrss) / 1024.0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
