/*
 * Plays a text script against a running game host, one command per line: it advances fixed steps,
 * taps and types through the UI, calls operations, changes saved or run-wide values and prints
 * state. A line passes from run through read_script_line and split_words to play_command, which
 * looks up its objects with target and lets time pass only through frames. Commands and target
 * forms registered by other modules live in a service of the engine, so they are looked up there
 * after the built-in commands. Failures travel as ScenarioError; run adds the script's name and
 * line number, and play_script_file turns the result into an exit code.
 */
#include "app/core/scenario.hpp"

#include "app/core/scenario_autodrive.hpp"
#include "app/core/scenario_autopilot.hpp"
#include "app/core/scenario_drive.hpp"
#include "platform/runtime/file_io.hpp"
#include "platform/runtime/registry.hpp"
#include "platform/ui/ui.hpp"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <iostream>
#include <istream>
#include <ostream>
#include <sstream>

namespace kerbside {

namespace {

// Every number of a script ends up in a float (a tap's point) or in a bounded count.
bool to_double(const std::string& s, double& out) {
    // The whole word must be a number: strtod stops at the first character it cannot use, so
    // "12px" leaves end short of the text's end and is refused. An empty word needs its own test,
    // because there end already equals the text's end.
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // Written as a negated <= so that NaN, which fails each comparison, is refused along with
    // infinity and values too large for a float.
    if (s.empty() || end != s.c_str() + s.size() || !(std::fabs(v) <= FLT_MAX)) return false;
    out = v;
    return true;
}

bool to_long(const std::string& s, long long& out) {
    long long v = 0;
    // from_chars skips no spaces and takes no leading plus sign, and it reports overflow through
    // ec. "7x" parses but leaves ptr before the end, so it is refused too; out is untouched on
    // failure.
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    out = v;
    return true;
}

// n counts the command word itself: "wait 2" has two words. Extra words are refused as well as
// missing ones.
void need(const std::vector<std::string>& w, std::size_t n, const char* usage) {
    if (w.size() != n) throw ScenarioError(std::string("usage: ") + usage);
}

// The behaviours of a class in scene order; the first whose object is shown, else the first.
std::vector<Behaviour*> of_class(Scene& scene, std::string_view cls) {
    std::vector<Behaviour*> out;
    // Destroyed objects may still be listed by the scene, so they are left out here; hidden ones
    // stay in, since pick and resolve_base fall back to them.
    for (Behaviour* b : scene.behaviours_in_order())
        if (b->type() && b->type()->name == cls && !b->object().destroyed()) out.push_back(b);
    return out;
}
// Null for an empty list, so callers must test the result before using it.
Behaviour* pick(const std::vector<Behaviour*>& list) {
    for (Behaviour* b : list)
        if (b->object().shown()) return b;
    return list.empty() ? nullptr : list.front();
}

Vec2 centre_of(Engine& e, Object& o) {
    return ui_rect_of(o, e.canvas()).centre();
}

} // namespace

// Prints at most three decimals without trailing zeros, so printed numbers stay short and stable:
// 2.5 gives "2.500" and then "2.5"; 3 gives "3.000", "3." and then "3". The point stops the
// trimming, so 100 keeps its own zeros.
std::string number_text(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.size() > 1 && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative such as -0.0001 rounds to "-0.000" and is trimmed to "-0"; it prints as
    // plain zero.
    if (s == "-0") s = "0";
    return s;
}

// Splits at white space. A quote opens a quoted word only at the word's start, and there is no
// escape for a quote inside it. "" gives an empty word, and text straight after a closing quote
// starts a new word.
std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i >= line.size()) break;
        std::string w;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"')
                w += line[i++];
            // The text ran out before a closing quote; without this test a forgotten quote would
            // swallow the rest of the line unnoticed.
            if (i >= line.size()) throw ScenarioError("a quoted text is not closed");
            ++i;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                w += line[i++];
        }
        out.push_back(std::move(w));
    }
    return out;
}

// What scripts played on one engine may say besides the built-in commands.
struct Scenario::Commands {
    std::map<std::string, ScenarioCommand> commands;
    std::map<std::string, std::function<Object*(Scene&, const std::string&)>> target_forms;
};

Scenario::Commands& Scenario::commands() {
    return engine().service<Commands>();
}

// Registering a name again replaces the earlier command. A name of the form "print WHAT" adds a
// thing to print, looked up by play_command under that two-word key.
void Scenario::add_command(Engine& engine, const std::string& name, ScenarioCommand cmd) {
    engine.service<Commands>().commands[name] = std::move(cmd);
}

void Scenario::add_target_form(Engine& engine, const std::string& prefix,
                               std::function<Object*(Scene&, const std::string&)> resolve) {
    // Forms are tried in the map's sorted order and the first matching prefix wins, so a prefix
    // that begins another one hides the longer one.
    engine.service<Commands>().target_forms[prefix] = std::move(resolve);
}

// Registration goes to the engine's service, so the commands are in place before the first line is
// played. The ad cursor starts at the calls already made, so "print ads" leaves out those from
// before this script.
Scenario::Scenario(GameHost& host, std::ostream& out) : host_(host), out_(out) {
    register_drive_commands(engine());
    register_autopilot_command(engine());
    register_autodrive_command(engine());
    ads_cursor_ = host_.ads().calls().size();
}

// Every built-in command that lets time pass comes through here. It stops early, without an error,
// once the game asks to quit.
void Scenario::frames(long n) {
    for (long i = 0; i < n && !engine().quit_requested(); ++i) {
        // Zero means the budget is used up, while a negative count means no limit. The test comes
        // before the step, so a budget of 150 frames plays all 150 and only a request for one more
        // throws.
        if (budget_frames_ == 0)
            throw ScenarioError("the script has played all of its " + number_text(budget_) +
                                " s of game time");
        if (budget_frames_ > 0) --budget_frames_;
        host_.frame(step());
    }
}

void Scenario::set_time_budget(double seconds) {
    // The budget is kept in seconds for the error message and in frames for counting: 2.5 s at 60
    // steps a second is 150 frames.
    budget_ = std::clamp(seconds, 0.0, kScriptWaitLimit);
    budget_frames_ = std::llround(budget_ * host_.options().fps);
}

// Tries the forms of a target in turn: a scene path starting with '/', a registered prefix,
// "button:OPERATION", then Class or Class.field[N]. Returns null when nothing fits, which target
// turns into an error. A registered prefix that matches decides alone: its null is final and no
// later form is tried.
Object* Scenario::resolve_base(const std::string& t) {
    Scene* scene = engine().scene();
    if (!scene) return nullptr;
    if (!t.empty() && t[0] == '/') return scene->find(t);
    for (auto& [prefix, fn] : commands().target_forms)
        if (t.rfind(prefix, 0) == 0) return fn(*scene, t.substr(prefix.size()));
    if (t.rfind("button:", 0) == 0) {
        std::string op = t.substr(7);
        // Several buttons may be bound to the same operation; the first shown one is taken, and a
        // hidden one only if none is shown.
        Object* first = nullptr;
        for (Object* o : scene->objects_in_order()) {
            Button* b = o->get<Button>();
            if (!b) continue;
            for (auto& bound : b->click_operations)
                if (bound == op) {
                    if (o->shown()) return o;
                    if (!first) first = o;
                }
        }
        return first;
    }
    auto dot = t.find('.');
    if (dot == std::string::npos) {
        Behaviour* b = pick(of_class(*scene, t));
        return b ? &b->object() : nullptr;
    }
    std::string cls = t.substr(0, dot), field = t.substr(dot + 1);
    std::size_t index = 0;
    // For "Cars.slots[2]" the field text is "slots[2]": the bracket is at 5 and the length is 8,
    // so one character, "2", is read as the index and the field becomes "slots". Without brackets
    // the index stays 0.
    if (auto br = field.find('['); br != std::string::npos) {
        if (field.back() != ']') return nullptr;
        long long i = 0;
        if (!to_long(field.substr(br + 1, field.size() - br - 2), i) || i < 0) return nullptr;
        index = static_cast<std::size_t>(i);
        field = field.substr(0, br);
    }
    std::vector<Behaviour*> list = of_class(*scene, cls);
    // The first behaviour whose bound object is shown, else the first that has one.
    Object* fallback = nullptr;
    for (Behaviour* b : list) {
        const FieldInfo* f = b->type()->field(field);
        if (!f) return nullptr;
        auto objs = f->objects(*b);
        // A behaviour whose list is too short or whose slot is empty is passed over, so another
        // one of the same class can still supply the object.
        if (index >= objs.size() || !objs[index]) continue;
        if (objs[index]->shown()) return objs[index];
        if (!fallback) fallback = objs[index];
    }
    return fallback;
}

Object& Scenario::target(const std::string& text) {
    // "X>1>0": children by index after the base target.
    std::string base = text;
    std::vector<std::size_t> path;
    while (true) {
        // Splits from the right and inserts at the front, so the path ends up in reading order:
        // "X>1>0" yields 0, then 1 before it, and the base X. The walk below then takes child 1
        // and its child 0.
        auto gt = base.rfind('>');
        if (gt == std::string::npos) break;
        long long i = 0;
        if (!to_long(base.substr(gt + 1), i) || i < 0)
            throw ScenarioError("bad child index in \"" + text + "\"");
        path.insert(path.begin(), static_cast<std::size_t>(i));
        base = base.substr(0, gt);
    }
    Object* o = resolve_base(base);
    // Once a step finds no child, o stays null through the remaining steps and the error below
    // names the full text.
    for (std::size_t i : path)
        o = o ? o->child(i) : nullptr;
    if (!o)
        throw ScenarioError("\"" + text + "\" names nothing in scene " +
                            (engine().scene() ? engine().scene()->name() : std::string("(none)")));
    return *o;
}

// Plays lines until the stream ends or the game asks to quit; lines after a quit are not read. The
// first failing line ends the script.
void Scenario::run(std::istream& in, const std::string& name) {
    // No command comes near this; a stream without line ends (standard input from /dev/zero)
    // stops here instead of filling the memory.
    constexpr std::size_t kLineLimit = 64u << 10;
    std::string line;
    int number = 0;
    while (!engine().quit_requested()) {
        line.clear();
        int c = 0;
        // Read character by character so that the length limit applies while the line grows;
        // getline would first store all of it.
        while ((c = in.get()) != std::char_traits<char>::eof() && c != '\n') {
            if (line.size() == kLineLimit)
                throw ScenarioError(name + ":" + std::to_string(number + 1) +
                                    ": the line is longer than 64 KB");
            line.push_back(static_cast<char>(c));
        }
        // End of input ends the script only when nothing was read, so a last line without a line
        // end is still played.
        if (c == std::char_traits<char>::eof() && line.empty()) break;
        ++number;
        try {
            run_line(line);
        } catch (const ScenarioError& e) {
            // Puts the place before the message, as in "drive.txt:12: usage: wait SECONDS".
            throw ScenarioError(name + ":" + std::to_string(number) + ": " + e.what());
        } catch (const LoadError& e) {
            throw;
        }
    }
}

// Keeps two forms of the line: the words for checking arguments and the text, without its comment,
// for commands that need spacing and quotes as typed. "type #5" therefore loses its text, while
// "type "#5"" keeps it.
ScriptLine read_script_line(const std::string& raw) {
    ScriptLine out{{}, raw};
    std::string& line = out.text;
    // '#' starts a comment, except inside a quoted text.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == '#' && !quoted) {
            line.erase(i);
            break;
        }
    }
    out.words = split_words(line);
    return out;
}

void Scenario::run_line(const std::string& raw) {
    ScriptLine read = read_script_line(raw);
    const auto& w = read.words;
    const std::string& line = read.text;
    if (w.empty()) return;
    // A command's output is gathered here and passed on only when it succeeds. One that throws
    // leaves its partial output behind, which is dropped before the next line.
    line_out_.str("");
    line_out_.clear();
    play_command(w, line);
    out_ << line_out_.str();
    line_out_.str("");
}

void Scenario::play_command(const std::vector<std::string>& w, const std::string& line) {
    const std::string& cmd = w[0];
    std::string rest;
    // Takes what follows the command word, trimmed at both ends but with its inner spaces and
    // quotes intact, which the split words have lost.
    if (auto p = line.find(cmd); p != std::string::npos) {
        rest = line.substr(p + cmd.size());
        auto b = rest.find_first_not_of(" \t");
        rest = b == std::string::npos ? "" : rest.substr(b);
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back())))
            rest.pop_back();
    }
    Engine& e = engine();
    // May be null; each built-in command that needs a scene tests for it and reports an error.
    Scene* scene = e.scene();
    // A tester's direct steps are no player's input: a recording keeps them as they are.
    if (cmd == "call" || cmd == "set" || cmd == "place") host_.record_direct(line);

    if (cmd == "wait") {
        double s = 0;
        need(w, 2, "wait SECONDS");
        if (!to_double(w[1], s) || s < 0 || s > kScriptWaitLimit)
            throw ScenarioError("wait needs seconds from 0 to " + number_text(kScriptWaitLimit) +
                                " (an hour of game time), got \"" + w[1] + "\"");
        // Rounded to the nearest step: 0.5 s at 60 steps a second is 30 frames, and 0.01 s is 1.
        frames(std::lround(s * host_.options().fps));
    } else if (cmd == "frames") {
        long long n = 0;
        need(w, 2, "frames N");
        // The same limit as for wait, counted in steps: an hour at 60 a second is 216000.
        const long long most = std::llround(kScriptWaitLimit * host_.options().fps);
        if (!to_long(w[1], n) || n < 0 || n > most)
            throw ScenarioError("frames needs a count from 0 to " + std::to_string(most) +
                                " (an hour of game time), got \"" + w[1] + "\"");
        frames(static_cast<long>(n));
    } else if (cmd == "tap" || cmd == "press" || cmd == "release") {
        if (!scene) throw ScenarioError("no scene is running");
        UiSystem& ui = ui_of(*scene);
        Vec2 p;
        double x = 0, y = 0;
        // Two numbers are taken as a point; any other form must be a single target, whose centre
        // is used. Only the point reaches the UI, so the tap lands on whatever the UI finds there,
        // not on the named object as such.
        if (cmd == "tap" && w.size() == 3 && to_double(w[1], x) && to_double(w[2], y)) {
            p = {static_cast<float>(x), static_cast<float>(y)};
        } else {
            need(w, 2, (cmd + " TARGET" + (cmd == "tap" ? " or tap X Y" : "")).c_str());
            p = centre_of(e, target(w[1]));
        }
        // A held press keeps its own finger, so a tap elsewhere does not release it.
        long finger = -1;
        if (cmd != "tap") {
            // Fingers are numbered from 1 by the target's text as written, so a release must spell
            // the target just as its press did to lift the same finger. The point is worked out
            // anew, from where the target is at the release.
            auto [it, fresh] = fingers_.try_emplace(w[1], static_cast<long>(fingers_.size()) + 1);
            finger = it->second;
        }
        if (cmd == "tap")
            ui.tap(p, e.canvas());
        else if (cmd == "press")
            ui.pointer_down(finger, p, e.canvas());
        else
            ui.pointer_up(finger, p, e.canvas());
    } else if (cmd == "type") {
        if (!scene) throw ScenarioError("no scene is running");
        TextField* f = ui_of(*scene).focused_field();
        if (!f) throw ScenarioError("no text field has focus (tap one first)");
        std::string text = rest;
        // One pair of enclosing quotes is taken off; they let a text keep spaces at its ends or
        // hold a '#'.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
        if (!f->type(text)) throw ScenarioError("the text is not valid UTF-8");
    } else if (cmd == "clear") {
        need(w, 1, "clear");
        if (!scene) throw ScenarioError("no scene is running");
        TextField* f = ui_of(*scene).focused_field();
        if (!f) throw ScenarioError("no text field has focus (tap one first)");
        // As a player empties it: one backspace per character.
        while (f->length() > 0)
            f->backspace();
    } else if (cmd == "call") {
        if (w.size() != 2 && w.size() != 3) throw ScenarioError("usage: call Class.operation [N]");
        auto dot = w[1].find('.');
        if (dot == std::string::npos)
            throw ScenarioError("call needs Class.operation, got \"" + w[1] + "\"");
        std::string cls = w[1].substr(0, dot), opname = w[1].substr(dot + 1);
        if (!scene) throw ScenarioError("no scene is running");
        // With several behaviours of the class, the first shown one receives the call.
        Behaviour* b = pick(of_class(*scene, cls));
        if (!b) throw ScenarioError("no behaviour " + cls + " in scene " + scene->name());
        const OperationInfo* op = b->type()->operation(opname);
        if (!op) throw ScenarioError(cls + " has no operation " + opname);
        long long arg = 0;
        // The argument must be present exactly when the operation takes one.
        if (op->takes_int != (w.size() == 3))
            throw ScenarioError(cls + "." + opname +
                                (op->takes_int ? " needs an integer" : " takes no argument"));
        // Checked against 32 bits before the cast below, which would otherwise change a larger
        // number silently.
        if (w.size() == 3 && (!to_long(w[2], arg) || arg < INT32_MIN || arg > INT32_MAX))
            throw ScenarioError("call needs an integer argument, got \"" + w[2] + "\"");
        op->call(*b, static_cast<int>(arg));
    } else if (cmd == "set") {
        if (w.size() < 4)
            throw ScenarioError("usage: set store KEY VALUE | set value Class.field VALUE");
        if (w[1] == "store") {
            need(w, 4, "set store KEY VALUE");
            long long v = 0;
            // A quoted value is always a text.
            bool was_quoted = rest.size() >= 2 && rest.back() == '"';
            // The split words no longer show quotes, so they are looked for in the typed rest: 5
            // is stored as an integer, "5" in quotes as a text, and so is an unquoted word that is
            // no whole number.
            if (!was_quoted && to_long(w[3], v)) {
                if (v < INT32_MIN || v > INT32_MAX)
                    throw ScenarioError("a stored integer must fit in 32 bits");
                host_.store().set_int(w[2], static_cast<std::int32_t>(v));
            } else {
                host_.store().set_text(w[2], w[3]);
            }
        } else if (w[1] == "value") {
            need(w, 4, "set value Class.field VALUE");
            const RunWideInfo* r = e.registry().run_wide(w[2]);
            if (!r) throw ScenarioError("no run-wide value " + w[2]);
            // The value parses the text itself and refuses one it cannot hold.
            if (!r->set(w[3])) throw ScenarioError("\"" + w[3] + "\" does not fit " + w[2]);
        } else {
            throw ScenarioError("set store or set value, not \"" + w[1] + "\"");
        }
    } else if (cmd == "print") {
        if (w.size() < 2) throw ScenarioError("usage: print WHAT");
        const std::string& what = w[1];
        // Repeated in front of the shown, text, store and value results, so each output line says
        // what was asked.
        std::string words = rest; // what follows "print", as typed
        if (what == "scene") {
            line_out_ << "scene " << (scene ? scene->name() : "") << '\n';
        } else if (what == "time") {
            line_out_ << "time " << number_text(e.game_time()) << '\n';
        } else if (what == "shown") {
            need(w, 3, "print shown TARGET");
            line_out_ << words << ' ' << (target(w[2]).shown() ? "true" : "false") << '\n';
        } else if (what == "text") {
            need(w, 3, "print text TARGET");
            Object& o = target(w[2]);
            std::string text;
            // A label is preferred when the object has both. An empty text prints as "" to stay
            // visible.
            if (auto* l = o.get<Label>())
                text = l->text;
            else if (auto* f = o.get<TextField>())
                text = f->text;
            else
                throw ScenarioError("\"" + w[2] + "\" has no label or text field");
            line_out_ << words << ' ' << (text.empty() ? "\"\"" : text) << '\n';
        } else if (what == "store") {
            need(w, 3, "print store KEY");
            // A text key prints as its text, an empty one as "" (so that it cannot be taken
            // for a key never written, which prints 0).
            const ProgressStore& st = host_.store();
            std::string value = std::to_string(st.get_int(w[2]));
            if (st.holds_text(w[2])) value = st.get_text(w[2]);
            if (st.holds_text(w[2]) && value.empty()) value = "\"\"";
            line_out_ << words << ' ' << value << '\n';
        } else if (what == "value") {
            need(w, 3, "print value Class.field");
            const RunWideInfo* r = e.registry().run_wide(w[2]);
            if (!r) throw ScenarioError("no run-wide value " + w[2]);
            line_out_ << words << ' ' << r->get() << '\n';
        } else if (what == "log") {
            for (auto& l : host_.log().take_since(log_cursor_))
                line_out_ << "log " << l << '\n';
        } else if (what == "ads") {
            for (auto& c : host_.ads().take_calls_since(ads_cursor_))
                line_out_ << "ads " << c << '\n';
        } else if (auto it = commands().commands.find("print " + what);
                   it != commands().commands.end()) {
            // Reached only for names not built in above, so a registered "print time" would never
            // run.
            it->second(*this, w, rest);
        } else {
            throw ScenarioError("cannot print \"" + what + "\"");
        }
    } else if (auto it = commands().commands.find(cmd); it != commands().commands.end()) {
        // Built-in commands were tested first and cannot be replaced by a registered one.
        it->second(*this, w, rest);
    } else {
        throw ScenarioError("unknown command \"" + cmd + "\"");
    }
}

// Returns 0 when the script has played to its end or the game has quit, and 2 when it cannot be
// read or a command fails. Output of the commands before a failure has already been written. "-"
// reads standard input line by line, while a file is read whole before its first command.
int play_script_file(GameHost& host, const std::string& file, std::ostream& out,
                     std::ostream& err) {
    try {
        Scenario scenario(host, out);
        if (file == "-") {
            scenario.run(std::cin, "stdin");
            return 0;
        }
        // The longest recorded play-through is a few kilobytes.
        constexpr std::uintmax_t kScriptFileLimit = 16u << 20;
        std::string text, why;
        if (!read_regular_file(file, kScriptFileLimit, text, why)) {
            err << "kerbside: cannot read the script " << file << ": " << why << '\n';
            return 2;
        }
        std::istringstream in(text);
        scenario.run(in, file);
        return 0;
    } catch (const ScenarioError& e) {
        err << "kerbside: " << e.what() << '\n';
        return 2;
    }
}

} // namespace kerbside
