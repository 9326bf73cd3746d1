// The progress store on the game thread, timed as a plain loop: single writes (a coin change),
// grouped writes (a purchase), the scene-change checkpoint as the game thread sees it (the WAL
// checkpoint and the last good copy run on the store's own thread, meanwhile the writes go on),
// the store's thread's work itself, and a long run of writes with no scene change (the store's
// thread checkpoints every thousand commits while they go on). Then a player's frames, side by
// side: two writes a frame at 60 frames a second on the clock on the wall, once through the store
// (its thread flushes the WAL to the disk behind the game thread) and once through a plain
// connection that flushes every commit itself (synchronous=FULL: the syncing on the game thread),
// with the store's work per frame and the ratio of the two.
//
//   progress_store [WRITES] [DIR]
//     WRITES  writes per kind (default 10000)
//     DIR     where the save lives (default: a fresh folder under /tmp, removed afterwards)
// Prints one line of key=value per kind, times in microseconds.
#include "platform/services/progress_store.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kerbside {
namespace {

using Clock = std::chrono::steady_clock;

// Ten seconds of play.
constexpr int paced_frame_count = 600;

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void report(const char* kind, std::vector<double> times) {
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) {
        return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))];
    };
    double sum = 0;
    for (const double t : times)
        sum += t;
    std::printf("%s n=%zu mean_us=%.1f p50_us=%.1f p99_us=%.1f max_us=%.1f\n", kind, times.size(),
                sum / static_cast<double>(times.size()), at(0.5), at(0.99), times.back());
}

long preemptions() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

// The store's work in each of `frames` frames paced at 60 a second; `write` makes one write.
// `waited` counts the frames of 1 ms or more in which this thread was never preempted: the
// time went to the store (or the disk it waited for), not to other programs on the machine.
template <typename Write>
std::vector<double> paced_frames(int frames, Write write, long& waited) {
    std::vector<double> per_frame;
    waited = 0;
    const auto begun = Clock::now();
    for (int frame = 1; frame <= frames; ++frame) {
        const long before = preemptions();
        const auto start = Clock::now();
        write(frame);
        write(frame);
        per_frame.push_back(micros(Clock::now() - start));
        if (per_frame.back() >= 1000 && preemptions() == before) ++waited;
        std::this_thread::sleep_until(begun + std::chrono::microseconds(frame * 1'000'000L / 60));
    }
    return per_frame;
}

double quantile(std::vector<double> times, double q) {
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))];
}

void side_by_side(const std::filesystem::path& dir, int frames) {
    auto store = SqliteProgressStore::open(dir / "paced" / "progress.db");
    store->set_int("Dollars", 0);
    long ours_waited = 0;
    long full_waited = 0;
    const auto ours = paced_frames(
        frames, [&](int) { store->add_int("Dollars", 10); }, ours_waited);

    sqlite3* db = nullptr;
    sqlite3_open((dir / "full.db").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE progress(key TEXT "
                 "PRIMARY KEY NOT NULL, value NOT NULL, seq INTEGER NOT NULL DEFAULT 0, sum "
                 "INTEGER)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* upsert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO progress(key, value, seq, sum) VALUES('Dollars', ?1, ?1, 0) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value, seq = excluded.seq",
                       -1, &upsert, nullptr);
    int n = 0;
    const auto full = paced_frames(
        frames,
        [&](int) {
            sqlite3_bind_int(upsert, 1, ++n);
            sqlite3_step(upsert);
            sqlite3_reset(upsert);
        },
        full_waited);
    sqlite3_finalize(upsert);
    sqlite3_close(db);

    report("paced_frame_store_work", ours);
    report("paced_frame_full_sync_on_game_thread", full);
    const auto over = [](const std::vector<double>& t) {
        return std::count_if(t.begin(), t.end(), [](double us) { return us >= 1000; });
    };
    std::printf("paced_frames n=%d frames_over_1ms_store=%ld (not preempted %ld) "
                "frames_over_1ms_full_sync=%ld (not preempted %ld) "
                "p99_ratio_full_sync_to_store=%.1f max_ratio=%.1f\n",
                frames, static_cast<long>(over(ours)), ours_waited, static_cast<long>(over(full)),
                full_waited, quantile(full, 0.99) / std::max(quantile(ours, 0.99), 0.001),
                quantile(full, 1.0) / std::max(quantile(ours, 1.0), 0.001));
}

int run(int writes, const std::filesystem::path& dir) {
    auto store = SqliteProgressStore::open(progress_file(dir));
    // A save of about the game's size: its keys and a name.
    for (int i = 0; i < 40; ++i)
        store->set_int("key" + std::to_string(i), i);
    store->set_text("UserName", "Ana");
    store->checkpoint();

    std::vector<double> single, grouped, checkpoints, background, long_run;
    single.reserve(static_cast<std::size_t>(writes));
    grouped.reserve(static_cast<std::size_t>(writes));
    long_run.reserve(static_cast<std::size_t>(writes));
    for (int i = 0; i < writes; ++i) {
        const auto start = Clock::now();
        store->add_int("Dollars", 10);
        single.push_back(micros(Clock::now() - start));
        // A scene change every 500 writes, as a level would have.
        if (i % 500 == 499) {
            const auto quiet = Clock::now();
            store->checkpoint();
            checkpoints.push_back(micros(Clock::now() - quiet));
        }
    }
    for (int i = 0; i < writes; ++i) {
        const auto start = Clock::now();
        store->transaction([&] {
            store->add_int("Dollars", -2000);
            store->set_int("car" + std::to_string(1 + i % 4), 1);
        });
        grouped.push_back(micros(Clock::now() - start));
        if (i % 500 == 499) store->checkpoint();
    }
    // What the store's thread takes for one scene change, from the request until it is done.
    for (int i = 0; i < 20; ++i) {
        store->settle();
        for (int j = 0; j < 100; ++j)
            store->add_int("Dollars", 1);
        const auto start = Clock::now();
        store->checkpoint();
        store->settle();
        background.push_back(micros(Clock::now() - start));
    }
    for (int i = 0; i < writes; ++i) {
        const auto start = Clock::now();
        store->add_int("Dollars", 10);
        long_run.push_back(micros(Clock::now() - start));
    }
    report("single_write", single);
    report("group_of_two", grouped);
    report("scene_change_on_game_thread", checkpoints);
    report("scene_change_store_thread", background);
    report("writes_without_scene_change", long_run);
    side_by_side(dir, paced_frame_count);
    for (const auto& notice : store->take_notices())
        std::printf("notice %s\n", notice.c_str());
    return 0;
}

} // namespace
} // namespace kerbside

int main(int argc, char** argv) {
    const int writes = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (writes <= 0) {
        std::fprintf(stderr, "usage: progress_store [WRITES] [DIR]\n");
        return 2;
    }
    std::filesystem::path dir;
    bool made = false;
    if (argc > 2) {
        dir = argv[2];
    } else {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kerbside-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return 1;
        dir = pattern;
        made = true;
    }
    const int result = kerbside::run(writes, dir);
    if (made) std::filesystem::remove_all(dir);
    return result;
}
