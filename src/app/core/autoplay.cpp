/*
 * Plays lessons and courses with the autopilot and judges each against what the chosen breach
 * should cost. The words of --autoplay become a level list, plan_autoplay() checks that list
 * against the other options and opens the events file, and play_levels() drives the levels one
 * after another on a single host. During a drive it compares balance and hearts frame by frame;
 * afterwards it reads the result panel and prints one line per level. The exit status is 0 when
 * all levels went as expected, 1 when one did not or an output could not be finished, and 2 for
 * refused options or a LoadError.
 */
#include "app/core/autoplay.hpp"

#include "app/core/game_host.hpp"
#include "autopilot/level_driver.hpp"
#include "platform/runtime/file_io.hpp"
#include "platform/runtime/registry.hpp"
#include "platform/ui/ui.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ostream>

namespace kerbside {

namespace {

constexpr int kLessons = 5, kCourses = 20;
constexpr double kLevelLimit = 400; // seconds of game time a level may take

// Accepts a string only if the number fills it: "12x", "+3", an empty string and a value too large
// for int are all refused.
bool to_int(const std::string& s, int& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A shown behaviour of the class wins over hidden ones; failing that, the first one not destroyed
// is returned, and null if there is none. Callers thus get the panel on screen when a scene holds
// several of the same class.
Behaviour* behaviour_of(Scene& scene, std::string_view cls) {
    Behaviour* first = nullptr;
    for (Behaviour* b : scene.behaviours_in_order()) {
        if (!b->type() || b->type()->name != cls || b->object().destroyed()) continue;
        if (b->object().shown()) return b;
        if (!first) first = b;
    }
    return first;
}

// Yields an empty string wherever the chain from class to field to object to label breaks, so a
// missing result panel is printed as "-" and fails the comparisons instead of stopping the run.
std::string label_of(Scene& scene, std::string_view cls, std::string_view field) {
    Behaviour* b = behaviour_of(scene, cls);
    const FieldInfo* f = b ? b->type()->field(field) : nullptr;
    if (!f || !f->objects) return "";
    auto objs = f->objects(*b);
    if (objs.empty() || !objs.front()) return "";
    auto* l = objs.front()->get<Label>();
    return l ? l->text : "";
}

// Rounds to one decimal, 12.34 to "12.3". The events file uses the same rounding for both kinds of
// line, so their times can be matched.
std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", s);
    return buf;
}

// A heart lost and what it cost, as the run saw it.
struct HeartLoss {
    // Game seconds since the start of this level's drive.
    double time = 0;
    int coins = 0; // the change of the balance in that frame (a fine is negative)
};

} // namespace

// Users count levels from 1 and the game from 0, so "lesson 3" gives {false, 2}. On words it
// cannot use it fills `error` and returns an empty list; callers must look at `error`, as nothing
// is thrown.
std::vector<AutoplayLevel> autoplay_levels(const std::vector<std::string>& w, std::string& error) {
    std::vector<AutoplayLevel> out;
    auto add_all = [&](bool course) {
        for (int i = 0; i < (course ? kCourses : kLessons); ++i)
            out.push_back({course, i});
    };
    if (w.size() == 1 && w[0] == "all") {
        add_all(false);
        add_all(true);
    } else if (w.size() == 2 && (w[0] == "lesson" || w[0] == "course")) {
        bool course = w[0] == "course";
        int n = 0, last = course ? kCourses : kLessons;
        if (w[1] == "all")
            add_all(course);
        else if (to_int(w[1], n) && n >= 1 && n <= last)
            out.push_back({course, n - 1});
        else
            error = "--autoplay " + w[0] + " needs a number from 1 to " + std::to_string(last) +
                    " or all, got \"" + w[1] + "\"";
    } else {
        error = "--autoplay needs all, lesson N, course N, lesson all or course all";
    }
    return out;
}

namespace {

// Filled by plan_autoplay() and used up by play_levels(), which closes the events file at the end.
// The file is open only if --events was given, so is_open() also tells whether events are wanted.
struct AutoplayPlan {
    std::vector<AutoplayLevel> levels;
    Breach breach = Breach::None;
    OutputFile events;
};

// What --autoplay, --break and --events ask for; false (with the message said) when they make
// no sense together.
bool plan_autoplay(const Options& options, std::ostream& err, AutoplayPlan& plan) {
    std::string error;
    std::vector<AutoplayLevel>& levels = plan.levels;
    levels = autoplay_levels(options.autoplay, error);
    if (!error.empty()) {
        err << "kerbside: " << error << '\n';
        return false;
    }
    Breach& breach = plan.breach;
    if (!options.breach.empty()) {
        auto b = breach_from_name(options.breach);
        if (!b) {
            err << "kerbside: --break needs red, indicator, stop, speed, traffic, kerb, "
                   "crossing or obstacle, got \""
                << options.breach << "\"\n";
            return false;
        }
        breach = *b;
        if (breach == Breach::Traffic && options.traffic != "light" &&
            options.traffic != "normal") {
            err << "kerbside: --break traffic needs traffic to drive into: add --traffic normal\n";
            return false;
        }
        if (breach == Breach::Crossing && options.traffic != "light" &&
            options.traffic != "normal") {
            err << "kerbside: --break crossing needs people on foot, who come with the traffic: "
                   "add --traffic normal\n";
            return false;
        }
        // A lesson takes nothing for a touch; a course has no lights, signs or limits.
        bool course_rule = breach == Breach::Obstacle;
        // One level of the other kind is enough to refuse the whole run, so --autoplay all, which
        // mixes lessons and courses, cannot be combined with a breach.
        for (const AutoplayLevel& lv : levels)
            if (lv.course != course_rule) {
                err << "kerbside: --break " << options.breach << " is a rule of "
                    << (course_rule ? "the parking courses" : "the lessons")
                    << ": play it with --autoplay " << (course_rule ? "course" : "lesson")
                    << " N or " << (course_rule ? "course" : "lesson") << " all\n";
                return false;
            }
    }
    // Opened last, so a combination of options refused above does not touch an events file that
    // already exists.
    if (std::string why; !options.events.empty() && !plan.events.open(options.events, why)) {
        err << "kerbside: cannot write the events file " << options.events.string() << ": " << why
            << '\n';
        return false;
    }
    return true;
}

// Plays the planned levels on a started host.
int play_levels(GameHost& host, const Options& options, AutoplayPlan& plan, std::ostream& out,
                std::ostream& err) {
    auto wall_start = std::chrono::steady_clock::now();
    const std::vector<AutoplayLevel>& levels = plan.levels;
    const Breach breach = plan.breach;
    OutputFile& events = plan.events;
    try {
        Engine& e = host.engine();
        // Each frame advances the same slice of game time, so the limits written as a multiple of
        // fps are game seconds: 10 * fps is 600 frames at 60 fps, however fast the machine runs
        // them.
        const double step = 1.0 / options.fps;
        // Past the splash, into the menus.
        for (int i = 0; i < 10 * options.fps && !(e.scene() && e.scene()->name() == "Garage"); ++i)
            host.frame(step);
        int failures = 0;
        std::size_t played = 0;
        for (const AutoplayLevel& lv : levels) {
            if (e.quit_requested()) break; // a watched run's window was closed
            ++played;
            std::string name =
                std::string(lv.course ? "course " : "lesson ") + std::to_string(lv.index + 1);
            const char* scene_name = lv.course ? "2ndMode" : "GamePlay";
            const RunWideInfo* number =
                e.registry().run_wide(lv.course ? "MAINMENU.LevelNoM2" : "MAINMENU.LevelNo");
            if (!number) throw LoadError("the menu has no level number to set");
            number->set(std::to_string(lv.index));
            // The level is chosen without going through the menu, so the recording is told both
            // steps as commands. For lesson 3 they are "set value MAINMENU.LevelNo 2" and "load
            // GamePlay".
            host.record_direct(std::string("set value ") +
                               (lv.course ? "MAINMENU.LevelNoM2 " : "MAINMENU.LevelNo ") +
                               std::to_string(lv.index));
            // Lessons all share one scene name, as do courses, so after lesson 1 the name alone
            // could not show that the scene for lesson 2 has arrived. The old pointer is what the
            // wait compares against.
            Scene* before = e.scene();
            e.request_scene(scene_name);
            host.record_direct(std::string("load ") + scene_name);
            for (int i = 0; i < 5 * options.fps && e.scene() == before; ++i)
                host.frame(step);
            if (!e.scene() || e.scene() == before || e.scene()->name() != scene_name)
                throw LoadError(std::string("scene ") + scene_name + " did not load");

            // A new driver for each level, since its state and the breach it has to commit belong
            // to a single drive.
            LevelDriver driver(breach);
            const double t0 = e.game_time();
            const int hearts = 3;
            int dollars = host.store().get_int("Dollars");
            int lost = 0;
            std::vector<HeartLoss> losses;
            bool no_controller = false;
            // Starts at the present end of the log, so lines from the menu or an earlier level are
            // not written as events of this one.
            std::size_t log_cursor = host.log().end();
            // Besides these two conditions, the drive ends at the time limit, when the level's
            // controller is missing, or when the game leaves the scene. Only the driver's own
            // state can make the level count as passed.
            while (!driver.over() && !e.quit_requested()) {
                double t = e.game_time() - t0;
                if (t > kLevelLimit) break;
                Scene& sc = *e.scene();
                // The scene gets two game seconds to bring up its controller before the level is
                // called not playable; without this test it would run on to the full time limit.
                if (t > 2 && !behaviour_of(sc, lv.course ? "GameControllerM2" : "GameController")) {
                    no_controller = true;
                    break;
                }
                // The driver acts before the frame, so that its input takes effect in this step
                // and the readings below show the result.
                driver.update(e, step);
                host.frame(step);
                if (!e.scene() || e.scene()->name() != scene_name) break;
                int now_dollars = host.store().get_int("Dollars");
                int now_lost = hearts_lost(e, lv.course);
                double at = e.game_time() - t0;
                // Pairs the loss with the balance change of the same frame: a drop from 500 to 400
                // as a heart goes gives coins -100. The breach check below relies on this pairing,
                // so `dollars` and `lost` must not be updated before it.
                if (now_lost > lost) losses.push_back({at, now_dollars - dollars});
                if (events.is_open() && (now_dollars != dollars || now_lost > lost))
                    events.write("{\"level\":\"" + name + "\",\"time\":" + seconds_text(at) +
                                 ",\"coins\":" + std::to_string(now_dollars - dollars) +
                                 ",\"balance\":" + std::to_string(now_dollars) +
                                 ",\"heart_lost\":" + (now_lost > lost ? "true" : "false") + "}\n");
                // The rule and the place of each fine, reward and warning, as the game says.
                for (const std::string& l : host.log().take_since(log_cursor))
                    if (events.is_open() &&
                        (l.rfind("fine ", 0) == 0 || l.rfind("reward ", 0) == 0 ||
                         l.rfind("warning: ", 0) == 0))
                        events.write(nlohmann::json{{"level", name},
                                                    {"time", std::stod(seconds_text(at))},
                                                    {"said", l}}
                                         .dump() +
                                     '\n');
                dollars = now_dollars;
                // The count can only rise, so a lower reading later in the level neither gives a
                // heart back nor makes the same loss count twice.
                lost = std::max(lost, now_lost);
            }
            // Lets go of the controls, so the driver's last input is not carried into the next
            // level.
            DriveInput::of(e).script() = {};
            double took = e.game_time() - t0;
            Scene& sc = *e.scene();

            // The driver's verdict comes first. What is left over is "timed out", which also
            // covers a drive cut short because the game quit or left the scene.
            std::string outcome = driver.state() == LevelDriver::State::Completed ? "passed"
                                  : driver.state() == LevelDriver::State::Failed  ? "failed"
                                  : no_controller                                 ? "not playable"
                                                                                  : "timed out";
            std::string rule, fine, reward;
            int rules = 0;
            for (Object* o : sc.objects_in_order())
                if (auto* info = o->get<LevelInfo>(); info && o->shown())
                    if (auto it = info->counts.find("rules"); it != info->counts.end())
                        rules = it->second;
            // The result panel of a course is read for its reward alone, so `rule` and `fine` stay
            // empty there and the checks on them are limited to lessons.
            if (!lv.course) {
                rule = label_of(sc, "Complete", "Rule");
                fine = label_of(sc, "Complete", "TotalFine");
                reward = label_of(sc, "Complete", "Reward");
            } else {
                reward = label_of(sc, "CompleteM2", "levelReward");
            }
            int left = hearts - lost;

            // What the line must say.
            std::string why;
            // Compared as text with the label on the panel: a lesson with 6 rules must show "6/6".
            std::string all_rules = std::to_string(rules) + "/" + std::to_string(rules);
            // Only the first mismatch is kept in `why`; an empty `why` means the level went as
            // expected. A level that was not passed is not examined further.
            if (outcome != "passed") why = "not passed";
            if (why.empty() && breach == Breach::None) {
                if (left != hearts) why = "a heart lost";
                if (!lv.course && rule != all_rules) why = "not every rule obeyed";
                if (!lv.course && fine != "NO Fine") why = "fined";
            } else if (why.empty()) {
                // Speeding and a bump cost a heart but no rule of the count.
                int want_rules = breach == Breach::Speed || breach == Breach::Traffic ||
                                         breach == Breach::Kerb || breach == Breach::Crossing
                                     ? rules
                                     : rules - 1;
                // With 6 rules, running a red light must leave "5/6", while speeding must still
                // show "6/6".
                std::string want_rule = std::to_string(want_rules) + "/" + std::to_string(rules);
                bool coins_ok = false;
                // Anything but one recorded loss leaves coins_ok false. The amount is the change
                // in the frame of the loss, so a fine booked in another frame would read as 0
                // here.
                if (losses.size() == 1) {
                    int c = losses.front().coins;
                    switch (breach) {
                    case Breach::RedLight:
                    case Breach::Indicator:
                    case Breach::Speed:
                    case Breach::Traffic:
                    case Breach::Crossing:
                        coins_ok = c == -100;
                        break;
                    case Breach::StopSign:
                        coins_ok = c == -50 || c == 0;
                        break;
                    case Breach::Kerb:
                        coins_ok = c == -50;
                        break;
                    case Breach::Obstacle:
                        coins_ok = c == 0;
                        break;
                    case Breach::None:
                        break;
                    }
                }
                // The heart count is tested before the coins, because coins_ok is also false when
                // no heart or several were lost, and the message would then blame the fine.
                if (left != hearts - 1)
                    why = "not exactly one heart lost";
                else if (!coins_ok)
                    why = "a fine other than the rule's";
                else if (!lv.course && rule != want_rule)
                    why = "rule count is not " + want_rule;
            }
            if (!why.empty()) ++failures;

            char head[64];
            // The widths fit the longest texts, "course 20" and "not playable", so the columns
            // line up over all levels.
            std::snprintf(head, sizeof head, "%-9s %-12s", name.c_str(), outcome.c_str());
            out << head;
            if (!lv.course) out << "  rules " << (rule.empty() ? "-" : rule);
            if (!lv.course) out << "  fine " << (fine.empty() ? "-" : fine);
            // These coins are the whole balance after the level, which carries over from one level
            // to the next; the coins in the brackets below are the change in one frame.
            out << "  reward " << (reward.empty() ? "-" : reward) << "  coins "
                << host.store().get_int("Dollars") << "  hearts " << left << "  time "
                << seconds_text(took) << " s";
            for (const HeartLoss& h : losses)
                out << "  [heart lost at " << seconds_text(h.time) << " s, coins " << h.coins
                    << "]";
            if (breach != Breach::None) out << "  (broke: " << breach_name(breach) << ")";
            if (!why.empty()) out << "  UNEXPECTED: " << why;
            out << '\n';
        }
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        // Measured against the planned levels, not the played ones: if 25 were planned and the
        // game quit after 10 with one failure, this prints "9 of 25" and the status is 1.
        std::size_t expected = played - static_cast<std::size_t>(failures);
        out << expected << " of " << levels.size() << " levels as expected, " << seconds_text(wall)
            << " s wall";
        if (played < levels.size()) out << " (stopped after " << played << ": the game quit)";
        out << '\n';
        int status = expected == levels.size() ? 0 : 1;
        // A file asked for and not written whole fails the run, however the levels went.
        if (std::string why; !events.close(why)) {
            err << "kerbside: cannot write the events file " << options.events.string() << ": "
                << why << '\n';
            status = 1;
        }
        // Runs even if closing the events file failed, so one bad output does not cost the other,
        // and both messages can appear.
        if (std::string why; !host.finish_recording(why)) {
            err << "kerbside: " << why << '\n';
            status = 1;
        }
        return status;
    } catch (const LoadError& ex) {
        // A LoadError abandons the remaining levels and skips the summary and the two closing
        // steps above. Lines already printed for earlier levels stand.
        err << "kerbside: " << ex.what() << '\n';
        return 2;
    }
}

} // namespace

// The options are checked before the host is built, so a bad combination is refused without
// starting the game. The catch here is for building and starting the host; play_levels() handles
// its own LoadError.
int run_autoplay(const Options& options, std::ostream& out, std::ostream& err) {
    AutoplayPlan plan;
    if (!plan_autoplay(options, err, plan)) return 2;
    try {
        GameHost host(options, out);
        host.start();
        return play_levels(host, options, plan, out, err);
    } catch (const LoadError& ex) {
        err << "kerbside: " << ex.what() << '\n';
        return 2;
    }
}

// For a host the caller owns and has already started. The return values are those of
// run_autoplay(), including 2 for options that make no sense together.
int play_autoplay(GameHost& host, const Options& options, std::ostream& out, std::ostream& err) {
    AutoplayPlan plan;
    if (!plan_autoplay(options, err, plan)) return 2;
    return play_levels(host, options, plan, out, err);
}

} // namespace kerbside
