// kerbside-soak: a monkey plays the whole game for a given time on one save: random taps on the
// shown buttons and anywhere, button calls, typing, walking in the garage, driving in the lessons
// and courses, scene changes, and restarts of the whole game (most of them normal exits, some
// SIGKILLs). Each life of the game runs in a child process, so a restart is a real one; after it
// the save must open without damage and hold every commit the store confirmed.
//
// Inside each life a coin ledger checks every change of the balance against the game event that
// books it, in the same frame: the starting bonus (with its flag), a purchase (with its car), the
// profile reward (with the end of its debt), a checkpoint or pickup (with the tally), a fine or
// rule reward (with the game's log line saying so), the seat belt (with the click of its button),
// a course completed (with its complete panel shown). A fine or reward told without its coins
// is a finding too. The store's commit times on the game thread are measured as it plays.
//
// Built to run under the ASan/UBSan build as well: a sanitizer report ends the life with a
// status other than 0 and is kept beside the save.

#include "app/core/game_host.hpp"
#include "app/core/options.hpp"
#include "app/core/scenario.hpp"
#include "harness/commit_journal.hpp"
#include "platform/runtime/registry.hpp"
#include "platform/ui/ui.hpp"
#include "shell/game_registry.hpp"
#include "shell/progress.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kerbside {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Settings {
    double seconds = 300; // game time in all lives together
    std::uint64_t seed = 1;
    fs::path assets = KERBSIDE_SOURCE_DIR "/assets";
    double kill_share = 0.25; // lives ended by SIGKILL instead of a normal exit
    double life_min = 20;     // game seconds of one life
    double life_max = 240;
    bool verbose = false;
    // At a player's pace (one frame per 1/60 s on the clock on the wall), so that the store's
    // thread flushes and checkpoints as often as it would for a player.
    bool real_time = false;
};

// Times in microseconds, 1 µs buckets up to 20 ms; the maximum is kept exactly.
struct Histogram {
    static constexpr int buckets = 20000;
    long counts[buckets];
    long over;
    long n;
    double max;

    void add(double us) {
        ++n;
        max = std::max(max, us);
        const long at = std::lround(us);
        if (at >= buckets) {
            ++over;
        } else {
            ++counts[std::max(0L, at)];
        }
    }
    double quantile(double q) const {
        if (n == 0) return 0;
        const long wanted = std::min(n - 1, static_cast<long>(q * static_cast<double>(n)));
        long seen = 0;
        for (int i = 0; i < buckets; ++i) {
            seen += counts[i];
            if (seen > wanted) return i;
        }
        return max;
    }
    long at_least(double us) const {
        long count = over;
        for (int i = std::min(buckets, static_cast<int>(std::ceil(us))); i < buckets; ++i)
            count += counts[i];
        return count;
    }
};

// What every life adds up to; in memory shared with the children, so a killed life counts too.
struct Tally {
    long lives, normal_exits, kills, steps, taps, button_taps, calls, walks, drives, autodrives,
        typed, scene_changes, frames, commits, coin_changes, refused;
    long frames_in_garage, frames_in_lessons, frames_in_courses;
    double game_seconds;
    Histogram commit_us;      // one commit of the store on the game thread
    Histogram frame_store_us; // the store's share of one frame (commits and scene-change work)
    Histogram commit_cpu_us;  // the game thread's own CPU time in one commit
    // Frames whose store work took 1 ms or more on the clock on the wall, and those of them in
    // which the game thread was never preempted during the store's work (the store itself, or
    // the disk it waited for, took the time; not the other programs on the machine).
    long frames_over_1ms, frames_over_1ms_not_preempted;
    Histogram scene_change_us;
};

// Findings go to a file as they are found, one line each, so a kill right after keeps them.
class Findings {
public:
    explicit Findings(const fs::path& file)
        : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}
    ~Findings() {
        if (fd_ >= 0) ::close(fd_);
    }
    Findings(const Findings&) = delete;
    Findings& operator=(const Findings&) = delete;
    void add(const std::string& text) {
        const std::string line = text + "\n";
        if (fd_ < 0 || ::write(fd_, line.data(), line.size()) < 0) std::cerr << line;
    }

private:
    int fd_;
};

// The amounts of the events that the game tells in its log line ("fine -100: Red light ...").
const std::map<std::int32_t, std::string> told_amounts = {
    {-100, "fine -100:"}, {-50, "fine -50:"}, {50, "reward +50:"}, {30, "reward +30:"}};

const std::map<std::string, std::int32_t> car_prices = {
    {"car1", 2000}, {"car2", 15000}, {"car3", 20000}, {"car4", 25000}};

// Matches every change of the balance with the event that books it, frame by frame.
class Ledger {
public:
    Ledger(GameHost& host, Tally& tally, Findings& findings)
        : host_(host), tally_(tally), findings_(findings) {
        for (const std::string_view key :
             {keys::Dollars, keys::Once, keys::Car1, keys::Car2, keys::Car3, keys::Car4,
              keys::Checkpoint, keys::ProfileReward, keys::UserInfoSaved})
            known_[std::string(key)] = host.store().get_int(key);
        log_cursor_ = host.log().lines().size();
    }

    // A commit that is in the file.
    void committed(const ProgressValues& rows) {
        ++tally_.commits;
        Change change;
        change.rows = rows;
        change.before = known_;
        for (const auto& [key, value] : rows) {
            if (const auto* number = std::get_if<std::int32_t>(&value)) {
                if (known_.count(key) != 0) known_[key] = *number;
            }
        }
        change.delta = static_cast<std::int64_t>(known_[std::string(keys::Dollars)]) -
                       change.before[std::string(keys::Dollars)];
        if (rows.count(std::string(keys::Dollars)) != 0) changes_.push_back(std::move(change));
    }

    // A button's click, by a finger or a direct call.
    void clicked(const Button& button) {
        for (const auto& op : button.click_operations)
            if (op == "GameController.SeatbeltFun" || op == "GameControllerM2.SeatbeltFun")
                ++seatbelts_;
    }

    void end_frame() {
        std::multiset<std::int32_t> told;
        for (const auto& line : host_.log().take_since(log_cursor_)) {
            for (const auto& [amount, prefix] : told_amounts)
                if (line.rfind(prefix, 0) == 0) told.insert(amount);
        }
        const bool completed = course_complete_shown();
        int completions = completed && !complete_was_shown_ ? 1 : 0;
        complete_was_shown_ = completed;
        const std::int32_t balance = known_[std::string(keys::Dollars)];
        const bool at_limit = balance == INT32_MAX || balance == INT32_MIN;

        for (const Change& change : changes_) {
            if (change.delta == 0 && !at_limit) continue;
            ++tally_.coin_changes;
            if (booked_by_rows(change)) continue;
            const auto amount_is = [&](std::int32_t amount) {
                return change.delta == amount ||
                       (at_limit && change.delta != 0 && (change.delta > 0) == (amount > 0) &&
                        std::llabs(change.delta) <= std::llabs(amount));
            };
            bool explained = false;
            for (const auto& [amount, prefix] : told_amounts) {
                if (explained || !amount_is(amount)) continue;
                if (auto found = told.find(amount); found != told.end()) {
                    told.erase(found);
                    explained = true;
                }
            }
            if (!explained && amount_is(20) && seatbelts_ > 0) {
                --seatbelts_;
                explained = true;
            }
            if (!explained && amount_is(2000) && completions > 0) {
                --completions;
                explained = true;
            }
            if (!explained) {
                findings_.add(where() + ": the balance changed by " + std::to_string(change.delta) +
                              " with no event that books it " + describe(change.rows));
            }
        }
        for (const std::int32_t amount : told) {
            if (!at_limit)
                findings_.add(where() + ": the game told \"" + told_amounts.at(amount) +
                              "\" but the balance did not change by it");
        }
        if (seatbelts_ > 0 && !at_limit)
            findings_.add(where() + ": the seat belt was fastened without its 20 coins");
        seatbelts_ = 0;
        changes_.clear();
    }

private:
    struct Change {
        ProgressValues rows;
        std::map<std::string, std::int32_t> before;
        std::int64_t delta = 0;
    };

    // The events whose other keys are saved with the coins, in the same commit.
    bool booked_by_rows(const Change& change) const {
        const auto now = [&](std::string_view key) -> std::optional<std::int32_t> {
            const auto found = change.rows.find(key);
            if (found == change.rows.end()) return std::nullopt;
            const auto* number = std::get_if<std::int32_t>(&found->second);
            return number ? std::optional<std::int32_t>(*number) : std::nullopt;
        };
        const auto before = [&](std::string_view key) {
            return change.before.at(std::string(key));
        };
        if (change.delta == 15000 && now(keys::Once) == 1 && before(keys::Once) == 0) return true;
        for (const auto& [car, price] : car_prices) {
            if (change.delta == -price && now(car) == 1 && before(car) == 0) return true;
        }
        if (change.delta == 100 && now(keys::ProfileReward) == 0 &&
            before(keys::ProfileReward) == 1) {
            return true;
        }
        if (change.delta == 10 && now(keys::Checkpoint) &&
            static_cast<std::int64_t>(*now(keys::Checkpoint)) ==
                std::min<std::int64_t>(INT32_MAX, std::int64_t{before(keys::Checkpoint)} + 10)) {
            return true;
        }
        return false;
    }

    bool course_complete_shown() const {
        Scene* scene = host_.engine().scene();
        if (!scene) return false;
        for (Behaviour* b : scene->behaviours_in_order()) {
            if (!b->type() || b->type()->name != "GameControllerM2" || b->object().destroyed())
                continue;
            const FieldInfo* field = b->type()->field("LevelCompletePanelM2");
            if (!field || !field->objects) continue;
            for (Object* panel : field->objects(*b))
                if (panel && panel->shown()) return true;
        }
        return false;
    }

    std::string where() const {
        Scene* scene = host_.engine().scene();
        char time[32];
        std::snprintf(time, sizeof time, "%.3f", host_.engine().real_time());
        return std::string("at ") + time + " s in " + (scene ? scene->name() : "(no scene)");
    }

    static std::string describe(const ProgressValues& rows) {
        std::string out = "(commit:";
        for (const auto& [key, value] : rows)
            out += " " + key + "=" + harness::shown(value);
        return out + ")";
    }

    GameHost& host_;
    Tally& tally_;
    Findings& findings_;
    std::map<std::string, std::int32_t> known_;
    std::vector<Change> changes_;
    std::size_t log_cursor_ = 0;
    int seatbelts_ = 0;
    bool complete_was_shown_ = false;
};

struct Life {
    int number = 0;
    double seconds = 60; // game time of the life
    double kill_at = -1; // game time of the SIGKILL; <0: a normal exit
    std::uint64_t seed = 1;
};

// The monkey's hands: one random action, then a random wait, by the scenario commands a tester
// would type (a line the game cannot play is only counted).
class Monkey {
public:
    Monkey(Scenario& scenario, Ledger& ledger, Tally& tally, std::uint64_t seed)
        : scenario_(scenario), ledger_(ledger), tally_(tally), random_(seed) {}

    void step(double life_end) {
        ++tally_.steps;
        Engine& e = scenario_.engine();
        Scene* scene = e.scene();
        const std::string name = scene ? scene->name() : "";
        const bool level = name == "GamePlay" || name == "2ndMode";
        const bool walking = name == "Garage" && shown_class(*scene, "GaragePlayer");
        const int roll = uniform(0, 99);
        if (roll < 38) {
            tap_button(*scene);
        } else if (roll < 50) {
            ++tally_.taps;
            play("tap " + std::to_string(uniform(0, 1279)) + " " + std::to_string(uniform(0, 719)));
        } else if (roll < 58) {
            call_button(*scene);
        } else if (roll < 61) {
            type_text();
        } else if (roll < 66) {
            change_scene(e);
        } else if (roll < 88 && level) {
            drive();
        } else if (roll < 92 && level && e.time_scale() >= 1 && life_end - e.real_time() > 60) {
            ++tally_.autodrives;
            play("autodrive");
            play("drive 0 0");
        } else if (roll < 97 && walking) {
            ++tally_.walks;
            play("walk " + unit_text() + " " + unit_text());
        } else {
            play("walk 0 0");
            play("drive 0 0");
        }
        play("wait " + std::to_string(uniform(3, 90) / 60.0));
    }

private:
    int uniform(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    std::string unit_text() { return number_text(uniform(-100, 100) / 100.0); }

    // Half of the time straight into a lesson or a course, as the level lists would start it.
    void change_scene(Engine& e) {
        ++tally_.scene_changes;
        if (uniform(0, 1) == 0) {
            const bool course = uniform(0, 1) == 0;
            play(course ? "set value MAINMENU.LevelNoM2 " + std::to_string(uniform(0, 19))
                        : "set value MAINMENU.LevelNo " + std::to_string(uniform(0, 4)));
            e.request_scene(course ? "2ndMode" : "GamePlay");
            return;
        }
        const auto& list = e.scene_list();
        if (!list.empty())
            e.request_scene(
                list[static_cast<std::size_t>(uniform(0, static_cast<int>(list.size()) - 1))]);
    }

    void play(const std::string& line) {
        try {
            scenario_.run_line(line);
        } catch (const ScenarioError&) {
            ++tally_.refused;
        }
    }

    static bool shown_class(Scene& scene, std::string_view cls) {
        for (Behaviour* b : scene.behaviours_in_order())
            if (b->type() && b->type()->name == cls && b->object().shown()) return true;
        return false;
    }

    std::vector<Object*> buttons(Scene& scene) {
        std::vector<Object*> out;
        for (Object* o : scene.objects_in_order()) {
            const Button* b = o->get<Button>();
            if (b && b->interactable && o->shown() && !o->destroyed()) out.push_back(o);
        }
        return out;
    }

    // A finger on a shown button: reaches it only when nothing covers it.
    void tap_button(Scene& scene) {
        ++tally_.taps;
        const auto list = buttons(scene);
        if (list.empty()) return;
        ++tally_.button_taps;
        Object* o = list[static_cast<std::size_t>(uniform(0, static_cast<int>(list.size()) - 1))];
        const Vec2 p = ui_rect_of(*o, scenario_.engine().canvas()).centre();
        play("tap " + number_text(p.x) + " " + number_text(p.y));
    }

    // A shown button's operation, called as the button would (covered or not).
    void call_button(Scene& scene) {
        ++tally_.calls;
        const auto list = buttons(scene);
        if (list.empty()) return;
        Object* o = list[static_cast<std::size_t>(uniform(0, static_cast<int>(list.size()) - 1))];
        Button* b = o->get<Button>();
        ledger_.clicked(*b);
        b->click();
    }

    void type_text() {
        static const std::array<const char*, 7> texts = {
            "Alex",       "Ann-Marie",
            "Zo\xC3\xAB", "\xE5\x90\x8D\xE5\x89\x8D",
            "a b",        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123",
            "\"quoted\""};
        ++tally_.typed;
        if (uniform(0, 3) == 0) {
            play("clear");
        } else {
            play(std::string("type ") + texts[static_cast<std::size_t>(uniform(0, 6))]);
        }
    }

    void drive() {
        ++tally_.drives;
        const int kind = uniform(0, 9);
        if (kind < 7) {
            play("drive " + unit_text() + " " + unit_text() +
                 (uniform(0, 3) == 0 ? " " + number_text(uniform(0, 100) / 100.0) : ""));
        } else if (kind < 8) {
            play(std::string("handbrake ") + (uniform(0, 1) ? "on" : "off"));
        } else {
            static const std::array<const char*, 5> names = {"up", "down", "left", "right",
                                                             "space"};
            play(std::string("key ") + names[static_cast<std::size_t>(uniform(0, 4))] +
                 (uniform(0, 1) ? " down" : " up"));
        }
    }

    Scenario& scenario_;
    Ledger& ledger_;
    Tally& tally_;
    std::mt19937_64 random_;
};

// One life of the game in this (child) process. Returns its exit status.
int live(const Settings& settings, const fs::path& data, const fs::path& journal,
         const fs::path& findings_file, const Life& life, Tally& tally) {
    Findings findings(findings_file);
    const int out = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    Options options;
    options.headless = true;
    options.data_dir = data;
    options.assets = settings.assets;
    options.no_ads = true;
    options.seed = life.seed;
    std::ostringstream sink;
    // Declared before the game: its last commits at exit still reach the journal and the ledger.
    std::optional<Ledger> ledger;
    Clock::time_point commit_start{};
    double commit_cpu_start = 0;
    long preempted_start = 0;
    double frame_store_us = 0;
    long frame_preemptions = 0;
    const auto thread_cpu_us = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
    };
    const auto preemptions = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nivcsw;
    };
    try {
        GameHost host(options, sink);
        ledger.emplace(host, tally, findings);
        host.saved_progress().set_commit_observer([&](SqliteProgressStore::CommitStage stage,
                                                      const ProgressValues& rows) {
            // The commit's time on this thread, without the journal's own writes.
            const auto now = Clock::now();
            const std::string block = harness::journal_block(stage, rows);
            if (!block.empty() && ::write(out, block.data(), block.size()) < 0) _exit(4);
            if (stage == SqliteProgressStore::CommitStage::Writing) {
                preempted_start = preemptions();
                commit_cpu_start = thread_cpu_us();
                commit_start = Clock::now();
            }
            if (stage != SqliteProgressStore::CommitStage::Committed) return;
            const double cpu = thread_cpu_us() - commit_cpu_start;
            const double us = std::chrono::duration<double, std::micro>(now - commit_start).count();
            tally.commit_us.add(us);
            tally.commit_cpu_us.add(cpu);
            frame_preemptions += preemptions() - preempted_start;
            frame_store_us += us;
            ledger->committed(rows);
        });
        // A scene change's store work (the checkpoint and the last good copy) on this thread.
        auto entered = host.engine().on_scene_entered;
        host.engine().on_scene_entered = [&, entered](const std::string& name, double t) {
            const long preempted_before = preemptions();
            const auto start = Clock::now();
            const double commits_before = frame_store_us;
            if (entered) entered(name, t);
            const double us =
                std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            tally.scene_change_us.add(us);
            // Commits inside it are counted once.
            frame_store_us = commits_before + us;
            frame_preemptions += preemptions() - preempted_before;
        };
        // The game's engine holds the observer: it goes with the host.
        set_ui_input_observer(host.engine(), [&](const UiInputEvent& event) {
            if (event.kind != UiInputEvent::Kind::Up || !host.engine().scene()) return;
            Button* b = ui_of(*host.engine().scene()).button_at(event.point, event.canvas);
            if (b && b->pressed() && b->interactable && b->object().shown()) ledger->clicked(*b);
        });
        const auto begun = Clock::now();
        long frames = 0;
        host.set_after_frame([&] {
            ++frames;
            if (settings.real_time)
                std::this_thread::sleep_until(
                    begun + std::chrono::microseconds(frames * 1'000'000L / options.fps));
            ++tally.frames;
            if (const Scene* scene = host.engine().scene()) {
                if (scene->name() == "Garage") ++tally.frames_in_garage;
                if (scene->name() == "GamePlay") ++tally.frames_in_lessons;
                if (scene->name() == "2ndMode") ++tally.frames_in_courses;
            }
            tally.game_seconds += 1.0 / options.fps;
            tally.frame_store_us.add(frame_store_us);
            if (frame_store_us >= 1000) {
                ++tally.frames_over_1ms;
                if (frame_preemptions == 0) ++tally.frames_over_1ms_not_preempted;
            }
            frame_store_us = 0;
            frame_preemptions = 0;
            ledger->end_frame();
            if (life.kill_at >= 0 && host.engine().real_time() >= life.kill_at) raise(SIGKILL);
        });
        host.start();
        Scenario scenario(host, sink);
        Monkey monkey(scenario, *ledger, tally, life.seed);
        while (host.engine().real_time() < life.seconds && !host.engine().quit_requested()) {
            monkey.step(life.seconds);
            sink.str("");
        }
    } catch (const std::exception& error) {
        findings.add("life " + std::to_string(life.number) + ": the game stopped: " + error.what());
        return 6;
    }
    return 0;
}

// The save after a life: it opens without damage, holds every confirmed commit (and all or
// nothing of one under way at a kill), and its keys are in their ranges.
void check_save(const fs::path& data, const fs::path& journal, const std::string& where,
                std::vector<std::string>& failures) {
    const auto commits = harness::read_journal(journal);
    ProgressValues confirmed;
    std::optional<harness::Commit> under_way;
    for (std::size_t i = 0; i < commits.size(); ++i) {
        if (commits[i].confirmed) {
            for (const auto& [key, value] : commits[i].rows)
                confirmed.insert_or_assign(key, value);
        } else if (i + 1 == commits.size()) {
            under_way = commits[i];
        } else {
            failures.push_back(where + ": a commit was never confirmed");
        }
    }
    auto store = SqliteProgressStore::open(progress_file(data));
    for (const auto& notice : store->take_notices())
        failures.push_back(where + ": the save did not open cleanly: " + notice);
    ProgressValues with_under_way = confirmed;
    if (under_way) {
        for (const auto& [key, value] : under_way->rows)
            with_under_way.insert_or_assign(key, value);
    }
    const auto matches = [&](const ProgressValues& expected) {
        for (const auto& [key, ignored] : with_under_way) {
            const auto found = expected.find(key);
            if (!harness::same(*store, key,
                               found != expected.end() ? found->second : ProgressValue{0}))
                return false;
        }
        return true;
    };
    if (under_way) {
        const bool kept = matches(with_under_way);
        std::ofstream(journal, std::ios::app) << (kept ? "R 1\n" : "R 0\n");
        if (!kept && !matches(confirmed))
            failures.push_back(where + ": the commit under way at the kill is in the file by half");
    } else if (!matches(confirmed)) {
        for (const auto& [key, value] : confirmed) {
            if (!harness::same(*store, key, value)) {
                failures.push_back(where + ": confirmed value lost: " + key + " = " +
                                   harness::shown(value));
                break;
            }
        }
    }
    const auto in_range = [&](std::string_view key, std::int32_t low, std::int32_t high) {
        const std::int32_t v = store->get_int(key);
        if (v < low || v > high)
            failures.push_back(where + ": " + std::string(key) + " holds " + std::to_string(v));
    };
    for (const std::string_view key :
         {keys::Once, keys::Car1, keys::Car2, keys::Car3, keys::Car4, keys::ProfileReward,
          keys::UserInfoSaved, keys::CompleteLevelM2, keys::Sound, keys::Music, keys::Control})
        in_range(key, 0, 1);
    in_range(keys::LevelsModeOne, 0, 10);
    in_range(keys::LevelsModeTwo, 0, 20);
    in_range(keys::Steer, 0, 3);
    if (store->get_int(keys::ProfileReward) == 1 && store->get_int(keys::UserInfoSaved) != 1)
        failures.push_back(where + ": a profile reward is owed without a saved profile");
    // The bonus comes once per save: at most 15000 of it in all the commits.
    int bonuses = 0;
    std::int32_t once = 0;
    for (const auto& commit : commits) {
        const auto found = commit.rows.find(keys::Once);
        if (found == commit.rows.end() || !commit.confirmed) continue;
        const auto* v = std::get_if<std::int32_t>(&found->second);
        if (v && *v == 1 && once == 0) ++bonuses;
        if (v) once = *v;
    }
    if (bonuses > 1) failures.push_back(where + ": the starting bonus was granted twice");
}

std::string file_text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void print_histogram(const char* name, const Histogram& h) {
    std::printf("%s: n=%ld p50=%.0f us p99=%.0f us max=%.0f us\n", name, h.n, h.quantile(0.5),
                h.quantile(0.99), h.max);
}

int main_with(const Settings& settings) {
    void* shared =
        mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::perror("mmap");
        return 3;
    }
    auto& tally = *new (shared) Tally{};
    const fs::path root = fs::temp_directory_path() / ("kerbside-soak-" + std::to_string(getpid()));
    fs::create_directories(root);
    const fs::path data = root / "data", journal = root / "journal", findings = root / "findings";
    std::mt19937_64 random(settings.seed);
    std::vector<std::string> failures;
    const auto wall_start = Clock::now();
    int idle_lives = 0;
    while (tally.game_seconds < settings.seconds && idle_lives < 3) {
        const double before = tally.game_seconds;
        Life life;
        life.number = static_cast<int>(tally.lives) + 1;
        life.seed = random();
        life.seconds = std::min(
            settings.seconds - tally.game_seconds,
            std::uniform_real_distribution<double>(settings.life_min, settings.life_max)(random));
        life.seconds = std::max(life.seconds, 2.0);
        if (std::uniform_real_distribution<double>(0, 1)(random) < settings.kill_share)
            life.kill_at = std::uniform_real_distribution<double>(0.5, life.seconds)(random);
        ++tally.lives;

        const fs::path errors = root / ("life-" + std::to_string(life.number) + ".err");
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 3;
        }
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(null, 1);
            dup2(err, 2);
            // Every life starts as a fresh process would: run-wide values at 0.
            game_registry().reset_run_wide();
            std::exit(live(settings, data, journal, findings, life, tally));
        }
        int status = 0;
        waitpid(child, &status, 0);
        const std::string where = "life " + std::to_string(life.number);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (killed && life.kill_at >= 0) {
            ++tally.kills;
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ++tally.normal_exits;
        } else {
            std::string report = file_text(errors);
            if (report.size() > 4000) report = report.substr(0, 4000) + "...";
            failures.push_back(where + " ended with " +
                               (WIFSIGNALED(status)
                                    ? "signal " + std::to_string(WTERMSIG(status))
                                    : "status " + std::to_string(WEXITSTATUS(status))) +
                               " (kept in " + errors.string() + "):\n" + report);
        }
        const std::string report = file_text(errors);
        if (report.find("Sanitizer") != std::string::npos ||
            report.find("runtime error:") != std::string::npos) {
            failures.push_back(where + ": a sanitizer report, kept in " + errors.string());
        } else if (failures.empty()) {
            fs::remove(errors);
        }
        check_save(data, journal, where, failures);
        // A game that cannot even run a frame is reported, not restarted for ever.
        idle_lives = tally.game_seconds > before ? 0 : idle_lives + 1;
        if (idle_lives == 3) failures.push_back("three lives in a row played no frame");
        if (settings.verbose) {
            std::printf("%s: %.0f s%s, %.0f s of game time so far\n", where.c_str(),
                        life.kill_at >= 0 ? life.kill_at : life.seconds,
                        life.kill_at >= 0 ? " (killed)" : "", tally.game_seconds);
            std::fflush(stdout);
        }
    }
    std::istringstream found(file_text(findings));
    for (std::string line; std::getline(found, line);)
        failures.push_back(line);

    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
    std::printf("game time %.0f s (%.2f h) in %.0f s of wall time, %ld frames\n",
                tally.game_seconds, tally.game_seconds / 3600, wall, tally.frames);
    std::printf("frames in the garage %ld, in lessons %ld, in courses %ld\n",
                tally.frames_in_garage, tally.frames_in_lessons, tally.frames_in_courses);
    std::printf("lives %ld: restarts %ld (%ld after a normal exit, %ld after a SIGKILL)\n",
                tally.lives, tally.lives - 1, tally.normal_exits, tally.kills);
    std::printf("steps %ld: taps %ld (%ld on shown buttons), button calls %ld, typing %ld, "
                "walks %ld, drives %ld, autodrives %ld, scene changes asked %ld; lines the game "
                "refused %ld\n",
                tally.steps, tally.taps, tally.button_taps, tally.calls, tally.typed, tally.walks,
                tally.drives, tally.autodrives, tally.scene_changes, tally.refused);
    std::printf("commits %ld, coin changes checked %ld\n", tally.commits, tally.coin_changes);
    print_histogram("store commit on the game thread", tally.commit_us);
    print_histogram("store work in one frame", tally.frame_store_us);
    print_histogram("scene change (checkpoint, last good copy)", tally.scene_change_us);
    print_histogram("store commit, the game thread's CPU time", tally.commit_cpu_us);
    std::printf("frames with 2 ms or more of store work: %ld\n",
                tally.frame_store_us.at_least(2000));
    std::printf("frames with 1 ms or more of store work: %ld, %ld of them with the game thread "
                "never preempted meanwhile\n",
                tally.frames_over_1ms, tally.frames_over_1ms_not_preempted);
    for (const auto& failure : failures)
        std::printf("FINDING %s\n", failure.c_str());
    std::printf("findings: %zu\n", failures.size());
    if (failures.empty()) {
        fs::remove_all(root);
    } else {
        std::printf("the save and the reports are kept in %s\n", root.c_str());
    }
    return failures.empty() ? 0 : 1;
}

} // namespace
} // namespace kerbside

int main(int argc, char** argv) {
    kerbside::Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "kerbside-soak: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        try {
            if (arg == "--seconds") {
                settings.seconds = std::stod(value());
            } else if (arg == "--seed") {
                settings.seed = std::stoull(value());
            } else if (arg == "--assets") {
                settings.assets = value();
            } else if (arg == "--kills") {
                settings.kill_share = std::stod(value());
            } else if (arg == "--verbose") {
                settings.verbose = true;
            } else if (arg == "--real-time") {
                settings.real_time = true;
            } else {
                std::cerr << "usage: kerbside-soak [--seconds GAME_SECONDS] [--seed N] "
                             "[--kills SHARE] [--assets DIR] [--real-time] [--verbose]\n";
                return 2;
            }
        } catch (const std::exception&) {
            std::cerr << "kerbside-soak: bad number for " << arg << '\n';
            return 2;
        }
    }
    if (!(settings.seconds > 0) || settings.seconds > 1e7 || !(settings.kill_share >= 0) ||
        settings.kill_share > 1) {
        std::cerr << "kerbside-soak: --seconds must be above 0 (at most 1e7), --kills from 0 to "
                     "1\n";
        return 2;
    }
    return kerbside::main_with(settings);
}
