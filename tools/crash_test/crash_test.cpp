// kerbside-crash-test: plays a scripted session in child processes that are killed with SIGKILL
// at random moments or right after a commit, restarts the game on the same save, and checks after
// every kill that
// - the save opens without any damage being found,
// - every value the store had confirmed as saved is there, and no commit is in the file by half
//   (the file holds exactly the confirmed commits, or those and the one under way),
// - every change of the coin balance is one of the game's booked events, a starting bonus comes
//   with its flag (and only once per save), a purchase with its car.
// The children run the game in this process's image (GameHost, headless) and report each commit
// of the store to a journal file before and after it happens.
//
// With --power-cut every kill is a power cut: the children play at the speed of real time and
// write their save through a file system that notes every write, and after the kill every write
// the disk had not been asked to flush is put back. The save must then open sound, hold the
// commits in the order they were made up to some point (no half of one), and have lost none
// confirmed a second or more before the cut.

#include "app/core/game_host.hpp"
#include "app/core/options.hpp"
#include "app/core/scenario.hpp"
#include "harness/commit_journal.hpp"
#include "harness/power_cut.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kerbside {
namespace {

namespace fs = std::filesystem;
using harness::Commit;
using harness::journal_block;
using harness::read_journal;
using harness::same;
using harness::shown;

struct Settings {
    int trials = 20;
    int restarts = 2;
    std::uint64_t seed = 1;
    fs::path assets = KERBSIDE_SOURCE_DIR "/assets";
    fs::path script = KERBSIDE_SOURCE_DIR "/tools/scenarios/first_lesson.txt";
    double restart_seconds = 3; // game time of a restart's run (no script)
    bool verbose = false;
    bool power_cut = false;
};

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A power cut may take what was confirmed less than this long before it, never more.
constexpr std::int64_t power_cut_window_ns = 1'000'000'000;

fs::path undo_log_of(const fs::path& data) {
    return data.string() + ".undo";
}

// How a child run ends: killed at a random moment, killed right after its n-th commit, or left
// to finish.
struct Run {
    bool scripted = true;
    int kill_after_commit = 0;  // 0: not
    int kill_during_commit = 0; // 0: not; else the n-th commit (of several rows) is killed half-way
    long kill_after_us = -1;    // <0: not
};

// Plays one run of the game on `data`; returns how it ended (true: killed).
bool play(const Settings& settings, const fs::path& data, const fs::path& journal, const Run& run,
          std::int64_t* killed_at = nullptr) {
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(3);
    }
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const int out = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (settings.power_cut) harness::power_cut::install(undo_log_of(data));
        Options options;
        options.headless = true;
        options.data_dir = data;
        options.assets = settings.assets;
        options.no_ads = true;
        std::ostringstream sink;
        int exit_code = 0;
        {
            GameHost host(options, sink);
            int commits = 0;
            host.saved_progress().set_commit_observer(
                [&](SqliteProgressStore::CommitStage stage, const ProgressValues& rows) {
                    const std::string block = stage == SqliteProgressStore::CommitStage::Committed
                                                  ? harness::confirmation_at(now_ns())
                                                  : journal_block(stage, rows);
                    if (!block.empty() && write(out, block.data(), block.size()) < 0) _exit(4);
                    // A commit of several rows is killed between its writes and its end.
                    if (stage == SqliteProgressStore::CommitStage::Unfinished &&
                        commits + 1 == run.kill_during_commit) {
                        raise(SIGKILL);
                    }
                    if (stage == SqliteProgressStore::CommitStage::Committed &&
                        ++commits == run.kill_after_commit) {
                        raise(SIGKILL);
                    }
                });
            if (settings.power_cut) {
                // A player's pace: the store's flushes keep to the clock on the wall.
                const auto begun = std::chrono::steady_clock::now();
                long frames = 0;
                host.set_after_frame([&, begun] {
                    ++frames;
                    std::this_thread::sleep_until(
                        begun + std::chrono::microseconds(frames * 1'000'000L / options.fps));
                });
            }
            host.start();
            if (run.scripted) {
                exit_code = play_script_file(host, settings.script.string(), sink, sink);
            } else {
                const long frames = std::lround(settings.restart_seconds * options.fps);
                for (long i = 0; i < frames && !host.engine().quit_requested(); ++i)
                    host.frame(1.0 / options.fps);
            }
        }
        _exit(exit_code == 0 ? 0 : 5);
    }
    if (run.kill_after_us >= 0) {
        usleep(static_cast<useconds_t>(run.kill_after_us));
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The moment the power went: no later than the child's end.
    if (killed_at != nullptr) *killed_at = now_ns();
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct Tally {
    int runs = 0, kills = 0, random_kills = 0, commit_kills = 0, during_kills = 0, finished = 0;
    int inside_commit = 0, inside_commit_kept = 0;
    long commits = 0, coin_changes = 0;
    // Power cuts: commits confirmed before a cut, those it took, the oldest of them.
    int cuts = 0;
    long cut_confirmed = 0, cut_lost = 0, undone_writes = 0;
    double oldest_lost_ms = 0;
    std::vector<std::string> failures;
};

// The coin balance may change only by the amounts of the game's events; the bonus and a
// purchase come in one commit with their keys.
void check_ledger(const std::vector<Commit>& commits, const std::string& where, Tally& tally) {
    static const std::set<std::int64_t> booked = {15000, -2000, -15000, -20000, -25000, 100, 20,
                                                  2000,  10,    50,     30,     -100,   -50};
    static const std::map<std::int64_t, std::string> car_of_price = {
        {-2000, "car1"}, {-15000, "car2"}, {-20000, "car3"}, {-25000, "car4"}};
    ProgressValues state;
    const auto int_of = [&](const std::string& key) {
        const auto found = state.find(key);
        if (found == state.end()) return std::int64_t{0};
        const auto* number = std::get_if<std::int32_t>(&found->second);
        return number != nullptr ? std::int64_t{*number} : std::int64_t{0};
    };
    int bonuses = 0;
    for (std::size_t i = 0; i < commits.size(); ++i) {
        const Commit& commit = commits[i];
        const std::int64_t before = int_of("Dollars");
        const bool once_before = int_of("once") != 0;
        std::map<std::string, std::int64_t> cars_before;
        for (const auto& [price, car] : car_of_price)
            cars_before[car] = int_of(car);
        for (const auto& [key, value] : commit.rows)
            state.insert_or_assign(key, value);
        const std::int64_t delta = int_of("Dollars") - before;
        const std::string at = where + ", commit " + std::to_string(i + 1);
        if (delta != 0) {
            ++tally.coin_changes;
            if (booked.count(delta) == 0 && int_of("Dollars") != INT32_MAX &&
                int_of("Dollars") != INT32_MIN) {
                tally.failures.push_back(at + ": the balance changed by " + std::to_string(delta) +
                                         ", which no event books");
            }
        }
        const bool bonus = !once_before && int_of("once") != 0;
        if (bonus) ++bonuses;
        if (bonus != (delta == 15000 && commit.rows.count("once") != 0)) {
            if (bonus || car_of_price.count(delta) == 0) {
                tally.failures.push_back(at +
                                         ": a starting bonus without its flag, or the flag "
                                         "without the bonus (change " +
                                         std::to_string(delta) + ")");
            }
        }
        for (const auto& [price, car] : car_of_price) {
            const bool bought = cars_before[car] == 0 && int_of(car) == 1;
            if (bought && delta != price) {
                tally.failures.push_back(at + ": " + car + " owned without its price paid");
            }
            if (!bought && delta == price && !(price == -15000 && bonus)) {
                bool other_car = false;
                for (const auto& [p2, c2] : car_of_price)
                    other_car = other_car || (cars_before[c2] == 0 && int_of(c2) == 1);
                if (!other_car)
                    tally.failures.push_back(at + ": a price paid without a car bought");
            }
        }
    }
    if (bonuses > 1) tally.failures.push_back(where + ": the starting bonus was granted twice");
}

// After a run: the save opens sound and holds the confirmed commits, plus either all or none
// of the one under way.
void check(const fs::path& data, const fs::path& journal, const std::string& where, Tally& tally) {
    const auto commits = read_journal(journal);
    ProgressValues confirmed;
    std::optional<Commit> under_way;
    for (std::size_t i = 0; i < commits.size(); ++i) {
        if (commits[i].confirmed) {
            for (const auto& [key, value] : commits[i].rows)
                confirmed.insert_or_assign(key, value);
        } else if (i + 1 == commits.size()) {
            under_way = commits[i];
        } else {
            tally.failures.push_back(where + ": a commit was never confirmed");
        }
    }
    auto store = SqliteProgressStore::open(progress_file(data));
    for (const auto& notice : store->take_notices())
        tally.failures.push_back(where + ": the save did not open cleanly: " + notice);
    ProgressValues with_under_way = confirmed;
    if (under_way) {
        ++tally.inside_commit;
        for (const auto& [key, value] : under_way->rows)
            with_under_way.insert_or_assign(key, value);
    }
    // Over every key the journal names, the file must read as `expected` (a key missing from
    // it: never written).
    const auto matches = [&](const ProgressValues& expected) {
        for (const auto& [key, ignored] : with_under_way) {
            const auto found = expected.find(key);
            if (!same(*store, key, found != expected.end() ? found->second : ProgressValue{0}))
                return false;
        }
        return true;
    };
    std::vector<Commit> in_file;
    for (const auto& commit : commits) {
        if (commit.confirmed) in_file.push_back(commit);
    }
    tally.commits += static_cast<long>(in_file.size());
    const bool kept = under_way && matches(with_under_way);
    if (under_way) {
        std::ofstream(journal, std::ios::app) << (kept ? "R 1\n" : "R 0\n");
    }
    if (kept) {
        ++tally.inside_commit_kept;
        in_file.push_back(*under_way);
    } else if (!matches(confirmed)) {
        bool named = false;
        for (const auto& [key, value] : confirmed) {
            if (!named && !same(*store, key, value)) {
                named = true;
                tally.failures.push_back(where + ": confirmed value lost: " + key + " = " +
                                         shown(value) + ", the file holds " +
                                         std::to_string(store->get_int(key)) + " / \"" +
                                         store->get_text(key) + "\"");
            }
        }
        if (!named)
            tally.failures.push_back(where + ": the commit under way is in the file by half");
    }
    check_ledger(in_file, where, tally);
}

// After a power cut: the save opens sound and holds the commits in order up to some point, all
// of each, with none lost that was confirmed a second or more before the cut. The journal is
// cut to what the save holds, for the next run to go on from.
void check_power_cut(const fs::path& data, const fs::path& journal, std::int64_t cut_ns,
                     const std::string& where, Tally& tally) {
    auto commits = read_journal(journal);
    auto store = SqliteProgressStore::open(progress_file(data));
    for (const auto& notice : store->take_notices())
        tally.failures.push_back(where + ": the save did not open cleanly: " + notice);
    std::set<std::string> keys;
    for (const auto& commit : commits)
        for (const auto& [key, value] : commit.rows)
            keys.insert(key);
    // The states after 0, 1, ... commits; the longest one the save holds.
    std::vector<ProgressValues> states(1);
    for (const auto& commit : commits) {
        states.push_back(states.back());
        for (const auto& [key, value] : commit.rows)
            states.back().insert_or_assign(key, value);
    }
    std::optional<std::size_t> held;
    for (std::size_t k = states.size(); k-- > 0 && !held;) {
        bool all = true;
        for (const auto& key : keys) {
            const auto found = states[k].find(key);
            all = all &&
                  same(*store, key, found != states[k].end() ? found->second : ProgressValue{0});
        }
        if (all) held = k;
    }
    ++tally.cuts;
    std::size_t confirmed = 0;
    for (const auto& commit : commits)
        confirmed += commit.confirmed ? 1 : 0;
    tally.cut_confirmed += static_cast<long>(confirmed);
    if (!held) {
        tally.failures.push_back(where +
                                 ": after the power cut the save is not the game's state after "
                                 "any one commit (half of one, or one lost before a later one)");
        return;
    }
    const std::size_t kept = std::min(*held, confirmed);
    tally.cut_lost += static_cast<long>(confirmed - kept);
    if (kept < confirmed) {
        const double age_ms = static_cast<double>(cut_ns - commits[kept].confirmed_ns) / 1e6;
        tally.oldest_lost_ms = std::max(tally.oldest_lost_ms, age_ms);
        if (cut_ns - commits[kept].confirmed_ns >= power_cut_window_ns) {
            tally.failures.push_back(where + ": the power cut took a commit confirmed " +
                                     std::to_string(static_cast<long>(age_ms)) + " ms before it");
        }
    }
    commits.resize(*held);
    check_ledger(commits, where, tally);
    tally.commits += static_cast<long>(commits.size());
    std::string text;
    for (const auto& commit : commits)
        text += journal_block(SqliteProgressStore::CommitStage::Writing, commit.rows) +
                harness::confirmation_at(commit.confirmed_ns);
    std::ofstream(journal, std::ios::trunc) << text;
}

int main_with(const Settings& settings) {
    std::mt19937_64 random(settings.seed);
    const fs::path root =
        fs::temp_directory_path() / ("kerbside-crash-" + std::to_string(getpid()));
    fs::create_directories(root);

    // Calibration: one run to the end gives the session's length and its number of commits.
    const auto start = std::chrono::steady_clock::now();
    play(settings, root / "calibration", root / "calibration.journal", Run{});
    std::filesystem::remove(undo_log_of(root / "calibration"));
    const long length_us = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count());
    int session_commits = 0;
    std::vector<int> group_commits; // the commits of several rows (a group)
    for (const auto& commit : read_journal(root / "calibration.journal")) {
        if (!commit.confirmed) continue;
        ++session_commits;
        if (commit.rows.size() > 1) group_commits.push_back(session_commits);
    }
    Tally tally;
    check(root / "calibration", root / "calibration.journal", "calibration run", tally);
    if (session_commits == 0) {
        std::cerr << "kerbside-crash-test: the session made no commit (script " << settings.script
                  << ")\n";
        return 3;
    }
    std::cout << "session: " << session_commits << " commits (" << group_commits.size()
              << " of several rows) in " << length_us / 1000 << " ms\n";

    for (int trial = 0; trial < settings.trials; ++trial) {
        const fs::path data = root / ("trial-" + std::to_string(trial));
        const fs::path journal = root / ("trial-" + std::to_string(trial) + ".journal");
        for (int r = 0; r <= settings.restarts; ++r) {
            Run run;
            run.scripted = r == 0;
            // In turn: right after a commit, during one, or at a random moment of the session.
            const int pick =
                1 + static_cast<int>(random() % static_cast<unsigned>(session_commits));
            if ((trial + r) % 3 == 0) {
                run.kill_after_commit = pick;
                ++tally.commit_kills;
            } else if ((trial + r) % 3 == 1 && r == 0 && !group_commits.empty()) {
                run.kill_during_commit = group_commits[random() % group_commits.size()];
                ++tally.during_kills;
            } else {
                // A restart's run is short: at a player's pace it is killed within its time.
                const long span = settings.power_cut && r > 0
                                      ? std::lround(settings.restart_seconds * 1e6)
                                      : length_us;
                run.kill_after_us =
                    static_cast<long>(random() % static_cast<unsigned long>(span + 1));
                ++tally.random_kills;
            }
            ++tally.runs;
            std::int64_t cut_ns = 0;
            if (play(settings, data, journal, run, &cut_ns)) {
                ++tally.kills;
            } else {
                ++tally.finished;
            }
            const std::size_t before = tally.failures.size();
            const std::string where =
                "trial " + std::to_string(trial) + " run " + std::to_string(r);
            if (settings.power_cut) {
                // Also after a normal exit: what the game closed must be on the disk.
                const auto undone = harness::power_cut::apply(
                    undo_log_of(data), progress_file(data).string() + "-shm");
                tally.undone_writes += undone.writes;
                check_power_cut(data, journal, cut_ns, where, tally);
            } else {
                check(data, journal, where, tally);
            }
            if (settings.verbose || tally.failures.size() != before) {
                for (std::size_t i = before; i < tally.failures.size(); ++i)
                    std::cout << "FAIL " << tally.failures[i] << '\n';
            }
        }
        if (tally.failures.empty()) fs::remove_all(data);
    }
    std::cout << "trials " << settings.trials << ", runs " << tally.runs << ", killed "
              << tally.kills << " (aimed at a random moment " << tally.random_kills
              << ", right after a commit " << tally.commit_kills << ", during a commit "
              << tally.during_kills << "), finished " << tally.finished << "\n"
              << "kills that landed inside a commit: " << tally.inside_commit << " (the file had "
              << tally.inside_commit_kept << " of them whole, the others not at all)\n"
              << "commits checked: " << tally.commits << ", coin changes checked "
              << tally.coin_changes << "\n";
    if (settings.power_cut) {
        std::cout << "power cuts " << tally.cuts << ": writes put back " << tally.undone_writes
                  << "; commits confirmed before a cut " << tally.cut_confirmed << ", taken by it "
                  << tally.cut_lost << ", the oldest of these confirmed " << tally.oldest_lost_ms
                  << " ms before its cut (allowed: under " << power_cut_window_ns / 1'000'000
                  << " ms)\n";
    }
    std::cout << "failures: " << tally.failures.size() << '\n';
    if (tally.failures.empty()) {
        fs::remove_all(root);
    } else {
        std::cout << "saves kept in " << root << '\n';
    }
    return tally.failures.empty() ? 0 : 1;
}

} // namespace
} // namespace kerbside

int main(int argc, char** argv) {
    kerbside::Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "kerbside-crash-test: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        try {
            if (arg == "--trials") {
                settings.trials = std::stoi(value());
            } else if (arg == "--restarts") {
                settings.restarts = std::stoi(value());
            } else if (arg == "--seed") {
                settings.seed = std::stoull(value());
            } else if (arg == "--assets") {
                settings.assets = value();
            } else if (arg == "--script") {
                settings.script = value();
            } else if (arg == "--verbose") {
                settings.verbose = true;
            } else if (arg == "--power-cut") {
                settings.power_cut = true;
            } else {
                std::cerr << "usage: kerbside-crash-test [--trials N] [--restarts N] [--seed N] "
                             "[--assets DIR] [--script FILE] [--power-cut] [--verbose]\n";
                return 2;
            }
        } catch (const std::exception&) {
            std::cerr << "kerbside-crash-test: bad number for " << arg << '\n';
            return 2;
        }
    }
    if (settings.trials < 0 || settings.restarts < 0) {
        std::cerr << "kerbside-crash-test: counts cannot be negative\n";
        return 2;
    }
    return kerbside::main_with(settings);
}
