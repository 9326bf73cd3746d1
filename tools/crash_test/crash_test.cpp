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

#include "app/core/game_host.hpp"
#include "app/core/options.hpp"
#include "app/core/scenario.hpp"
#include "harness/commit_journal.hpp"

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
};

// How a child run ends: killed at a random moment, killed right after its n-th commit, or left
// to finish.
struct Run {
    bool scripted = true;
    int kill_after_commit = 0;  // 0: not
    int kill_during_commit = 0; // 0: not; else the n-th commit (of several rows) is killed half-way
    long kill_after_us = -1;    // <0: not
};

// Plays one run of the game on `data`; returns how it ended (true: killed).
bool play(const Settings& settings, const fs::path& data, const fs::path& journal, const Run& run) {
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
                    const std::string block = journal_block(stage, rows);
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
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct Tally {
    int runs = 0, kills = 0, random_kills = 0, commit_kills = 0, during_kills = 0, finished = 0;
    int inside_commit = 0, inside_commit_kept = 0;
    long commits = 0, coin_changes = 0;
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

int main_with(const Settings& settings) {
    std::mt19937_64 random(settings.seed);
    const fs::path root =
        fs::temp_directory_path() / ("kerbside-crash-" + std::to_string(getpid()));
    fs::create_directories(root);

    // Calibration: one run to the end gives the session's length and its number of commits.
    const auto start = std::chrono::steady_clock::now();
    play(settings, root / "calibration", root / "calibration.journal", Run{});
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
                run.kill_after_us =
                    static_cast<long>(random() % static_cast<unsigned long>(length_us + 1));
                ++tally.random_kills;
            }
            ++tally.runs;
            if (play(settings, data, journal, run)) {
                ++tally.kills;
            } else {
                ++tally.finished;
            }
            const std::size_t before = tally.failures.size();
            check(data, journal, "trial " + std::to_string(trial) + " run " + std::to_string(r),
                  tally);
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
              << tally.coin_changes << "\n"
              << "failures: " << tally.failures.size() << '\n';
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
            } else {
                std::cerr << "usage: kerbside-crash-test [--trials N] [--restarts N] [--seed N] "
                             "[--assets DIR] [--script FILE] [--verbose]\n";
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
