// A whole-engine workload, timed as a plain loop: a box pushed along a road through zones, many
// timed sequences and many updating behaviours, 3600 frames at a fixed 1/60 s.
//
//   workload N K M [FRAMES]
//     N  trigger zones (50 on the road, the rest on a grid beside it)
//     K  timed sequences, sequence i waking every 0.1 + 0.05 * (i mod 10) s
//     M  behaviours with a trivial update, as 100 parents with M/100 children each
// Prints one line of key=value.
#include "platform/physics/physics.hpp"
#include "platform/runtime/components.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/runtime/registry.hpp"
#include "platform/services/ads.hpp"
#include "platform/services/audio_device.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "platform/services/links.hpp"
#include "platform/services/progress_store.hpp"
#include "platform/ui/controls.hpp"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kerbside {
namespace {

// Totals shared by all instances, since the engine creates the behaviours from the scene and main
// holds no pointer to them. They are not reset after set-up, so whatever the first, zero-length
// frame adds is counted too.
long g_enters = 0, g_exits = 0, g_wakeups = 0, g_updates = 0;

class Zone final : public Behaviour {
public:
    void on_trigger_enter(Object&) override { ++g_enters; }
    void on_trigger_exit(Object&) override { ++g_exits; }
};

// The scene's "fields" entry fills first and count through describe, so the names given there must
// match those build_scene writes.
class Ticker final : public Behaviour {
public:
    int first = 0, count = 0;
    static void describe(Schema<Ticker>& s) {
        s.field("first", &Ticker::first);
        s.field("count", &Ticker::count);
    }
    void start() override {
        // The index runs on across all Tickers, so the wait depends on the sequence and not on its
        // owner: sequence 1003 waits 0.1 + 0.05 * 3 = 0.25 s.
        for (int i = first; i < first + count; ++i)
            start_sequence("tick", tick(0.1 + 0.05 * (i % 10)));
    }
    // The wait is taken by value and so lives in the coroutine's own frame across suspensions. The
    // loop has no exit; the sequence lasts until it is destroyed from outside.
    Sequence tick(double wait) {
        for (;;) {
            co_await seconds(wait);
            ++g_wakeups;
        }
    }
};

// The update does next to nothing, so its time is mostly the engine's cost of calling it.
class Idle final : public Behaviour {
public:
    void update() override { ++g_updates; }
};

// An empty string, trailing characters as in "12x", and values out of range all end the program
// with status 2. On overflow strtol returns the largest or smallest long, which the range test
// also rejects.
long number_arg(const char* s, const char* what) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < 0 || v > 10000000) {
        std::fprintf(stderr, "workload: %s must be a whole number from 0 to 10000000, got \"%s\"\n",
                     what, s);
        std::exit(2);
    }
    return v;
}

std::string num(double v) {
    return std::to_string(v);
}

std::string build_scene(long n, long k, long m) {
    // The ground's top and the box's underside both lie at y = 0. With no friction or drag, 500 on
    // a mass of 1000 accelerates it by 0.5, so the default 60 s take it to about x = 900, past the
    // last road zone at 608.
    std::string s = R"({"objects": [
      {"name": "Ground", "position": [450, -0.5, 0], "collider": {"size": [2000, 1, 200], "friction": 0}},
      {"name": "Car", "position": [0, 0.5, 0],
       "body": {"mass": 1000, "drag": 0, "angular_drag": 0, "force": [500, 0, 0],
                "freeze_rotation": [true, true, true]},
       "collider": {"size": [4, 1, 2], "friction": 0}},
      {"name": "Zones", "children": [)";
    // Groups of 100 keep sibling lists short for the loader.
    for (long g = 0; g * 100 < n; ++g) {
        s += std::string(g ? "," : "") + R"({"name": "G)" + std::to_string(g) +
             R"(", "children": [)";
        for (long i = g * 100; i < n && i < (g + 1) * 100; ++i) {
            double x, z;
            // Road zones are 2 long and 12 apart, so the box, 4 long, leaves one before it reaches
            // the next. They span y 0.5 to 4.5, clear of the ground but overlapping the box's
            // upper half.
            if (i < 50) {
                x = 20 + 12.0 * i;
                z = 0;
            } else {
                // Rows of 125 alternate between the two sides of the road: z is 20, -20, 28, -28
                // and so on. Zone 300 has j = 250, hence column 0, row 2 and z = 28. The nearest
                // edge, at 17, is well clear of the box's half width of 1.
                long j = i - 50, column = j % 125, row = j / 125;
                x = 8.0 * column;
                z = (row % 2 ? -1 : 1) * (20 + 8.0 * (row / 2));
            }
            s +=
                std::string(i % 100 ? "," : "") + R"({"name": "Z)" + std::to_string(i) +
                R"(", "position": [)" + num(x) + ", 2.5, " + num(z) +
                R"(], "collider": {"size": [2, 4, 6], "trigger": true}, "behaviours": [{"type": "Zone"}]})";
        }
        s += "]}";
    }
    s += R"(]},
      {"name": "Clock", "behaviours": [)";
    // At most 1000 sequences per behaviour, so no list of them grows long.
    for (long i = 0; i * 1000 < k; ++i)
        s += std::string(i ? "," : "") + R"({"type": "Ticker", "fields": {"first": )" +
             std::to_string(i * 1000) + R"(, "count": )" +
             std::to_string(std::min(1000L, k - i * 1000)) + "}}";
    s += R"(]},
      {"name": "Crowd", "children": [)";
    // The remainder is spread one each over the first parents: with m = 250, parents 0 to 49 get 3
    // children and the others 2.
    long per = m / 100, extra = m % 100;
    for (long p = 0; p < 100; ++p) {
        long kids = per + (p < extra ? 1 : 0);
        s += std::string(p ? "," : "") + R"({"name": "P)" + std::to_string(p) +
             R"(", "children": [)";
        for (long c = 0; c < kids; ++c)
            s += std::string(c ? "," : "") + R"({"name": "C)" + std::to_string(c) +
                 R"(", "behaviours": [{"type": "Idle"}]})";
        s += "]}";
    }
    return s + "]}]}";
}

} // namespace
} // namespace kerbside

int main(int argc, char** argv) {
    using namespace kerbside;
    using clock = std::chrono::steady_clock;
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: workload N K M [FRAMES]\n");
        return 2;
    }
    long n = number_arg(argv[1], "N"), k = number_arg(argv[2], "K"), m = number_arg(argv[3], "M");
    long frames = argc == 5 ? number_arg(argv[4], "FRAMES") : 3600;

    // Types are registered before the scene is loaded, under the same names its "type" entries
    // use.
    Registry registry;
    register_runtime_components(registry);
    register_physics_components(registry);
    registry.add_behaviour<Zone>("Zone");
    registry.add_behaviour<Ticker>("Ticker");
    registry.add_behaviour<Idle>("Idle");

    // Services holds pointers to these locals, so they are declared before the engine and outlive
    // it.
    MemoryProgressStore store;
    BuiltInAds ads(0.0);
    NullAudioDevice audio;
    DiagnosticLog log;
    Links links;
    RecordingOpener opener;
    Services services{&store, &ads, &audio, &log, &links, &opener};
    Engine engine(registry, services, "");
    install_physics(engine);
    install_controls(engine);

    auto t0 = clock::now();
    std::string text = build_scene(n, k, m);
    try {
        engine.load_scene_text("workload", text);
    } catch (const LoadError& e) {
        std::fprintf(stderr, "workload: %s\n", e.what());
        return 1;
    }
    // Starting the sequences here keeps that cost in setup_ms and out of the timed loop.
    engine.frame(0); // starts behaviours
    auto t1 = clock::now();
    for (long f = 0; f < frames; ++f)
        engine.frame(1.0 / 60);
    auto t2 = clock::now();

    // The peak memory covers the whole process, scene building included; Linux gives it in
    // kilobytes.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    double setup_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    double run_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
    Object* car = engine.scene()->find("/Car");
    // FRAMES may be 0, hence the guard on the division.
    std::printf(
        "workload n=%ld k=%ld m=%ld frames=%ld ms_per_frame=%.4f trigger_enters=%ld "
        "trigger_exits=%ld "
        "trigger_events=%ld wakeups=%ld updates=%ld car_x=%.2f setup_ms=%.1f peak_rss_kb=%ld\n",
        n, k, m, frames, frames ? run_ms / frames : 0.0, g_enters, g_exits, g_enters + g_exits,
        g_wakeups, g_updates, car ? car->world_position().x : 0.0f, setup_ms, ru.ru_maxrss);
    return 0;
}
