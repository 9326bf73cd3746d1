/*
 * Turns a run of the game into a file of JSON lines and plays such a file back to see whether it
 * ends the same way. While recording, a Recorder stamps each input with the number of the step it
 * comes before, keeps a running hash over the lines, and closes the file with an end line holding
 * the final state and that hash. For playback, load_replay checks the whole file and sets up a
 * scratch save before anything runs; play_replay then feeds the inputs in at their steps and
 * compares final_state with the recorded one. The two sides share the step numbering, the hash and
 * the exact form of the lines, so a change to one needs the matching change to the other.
 */
#include "app/core/recording.hpp"

#include "app/core/game_host.hpp"
#include "app/core/scenario.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/file_io.hpp"
#include "platform/runtime/json_text.hpp"
#include "platform/runtime/registry.hpp"
#include "traffic/traffic.hpp"

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <sstream>
#include <unistd.h>

namespace kerbside {

namespace {

// 2: the end line is inside the check.
constexpr int kFormat = 2;
// A recording plays at most this much game time, so that no file can keep a replay busy for
// hours; a recorded run that went on longer says so instead of writing a file that cannot play.
constexpr long kMostRecordedSeconds = 4 * 3600;
// Four hours of an autopilot's driving come to some 30 MB in 550 000 lines (a lesson: 33 bytes
// and 0.64 lines a step); both limits leave room for more than twice that, and the line limit
// keeps a file of tiny lines from taking gigabytes once parsed.
constexpr std::uintmax_t kRecordingFileLimit = 64u << 20;
constexpr long kMostLines = 2'000'000;
// What the end line holds before the check's eight digits: the check covers it too.
constexpr std::string_view kCheckKey = ",\"check\":\"";

// A float as the shortest text that reads back as the same float.
nlohmann::json exact(float v) {
    // Nine significant digits are enough to tell any two floats apart: 0.1f prints as 0.100000001.
    // Parsing the text, instead of storing the double, keeps that short form in the file. The
    // value must be finite, since JSON has no number for "nan" or "inf" and the parse would throw.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return nlohmann::json::parse(buf);
}

// A float's bits, for the end state: equal only when bit for bit equal.
std::string bits(float v) {
    std::uint32_t u = 0;
    static_assert(sizeof u == sizeof v);
    std::memcpy(&u, &v, sizeof u);
    char buf[16];
    // Fixed width, so 1.0f becomes "3f800000". Compared as text, 0 and -0 differ, although == on
    // the floats calls them equal.
    std::snprintf(buf, sizeof buf, "%08x", u);
    return buf;
}
// The same for a double, in sixteen digits: 1.0 becomes "3ff0000000000000".
std::string bits(double v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(u));
    return buf;
}

// The current text of a run-wide value, or an empty text when the registry has none of that name.
std::string run_wide(Engine& e, std::string_view name) {
    const RunWideInfo* r = e.registry().run_wide(name);
    return r ? r->get() : "";
}

int run_wide_int(Engine& e, std::string_view name) {
    try {
        // stoi throws on an empty text, on one that does not begin with a number and on one too
        // large for an int; each of these comes out as 0, so an unregistered name does too.
        return std::stoi(run_wide(e, name));
    } catch (const std::exception&) {
        return 0;
    }
}

// Padded to eight digits, 1 being "00000001": end_line_checks finds the check by counting back
// from the end of the line and relies on this width.
std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

// The end line up to its check: {"end":STATE,"lines":N,"check":"
std::string end_line_prefix(const nlohmann::json& state, long lines) {
    // Joined by hand because the check has to come last, after all that it covers. Dumping one
    // JSON object would sort its keys and put "check" before "end" and "lines".
    return "{\"end\":" + state.dump() + ",\"lines\":" + std::to_string(lines) +
           std::string(kCheckKey);
}

} // namespace

// The 32-bit FNV-1a hash. Passing an earlier result as `h` carries on from it: hashing "ab" and
// then "c" gives the same as hashing "abc" at once. That lets the recorder hash line by line
// without keeping the file in memory.
std::uint32_t fnv1a(std::string_view text, std::uint32_t h) {
    // Unsigned, so that a byte above 127 is not sign-extended into the upper bits by the xor,
    // which would make the hash depend on the platform's char.
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// The step limit follows from the frame rate: at 60 steps a second, four hours are 864000 steps. A
// file that cannot be opened throws, so a Recorder that exists has its file open.
Recorder::Recorder(const std::filesystem::path& file, const Options& options, bool fresh)
    : file_(file), most_steps_(kMostRecordedSeconds * options.fps) {
    std::string why;
    if (!out_.open(file, why))
        throw LoadError("cannot write the recording " + file.string() + ": " + why);
    // Has to be the first line, where load_replay looks for it. "fresh" tells the replay whether
    // to begin on an empty store or on a copy of the save.
    write({{"kerbside_recording", kFormat},
           {"version", KERBSIDE_VERSION},
           {"seed", options.seed},
           {"fps", options.fps},
           {"traffic", options.traffic},
           {"fresh", fresh}});
}

void Recorder::write(const nlohmann::json& line) {
    // Nothing may follow the end line: load_replay refuses a file in which something does.
    if (finished_) return;
    std::string text = line.dump();
    text.push_back('\n');
    // The newline is hashed too, as load_replay adds it back before hashing. dump() escapes
    // newlines inside texts, so one object is one line of the file. The count includes the first
    // line and is what the end line states.
    check_ = fnv1a(text, check_);
    ++lines_;
    out_.write(text);
}

// To be called once before each step. Controls that are held (drive, walk, keys) are compared with
// what they were a step ago and written when they differ, so a steady stretch of road costs no
// lines. The replay leaves them as last set in between.
void Recorder::before_step(Engine& engine) {
    const DriveControls& d = DriveInput::of(engine).script();
    nlohmann::json drive = {exact(d.throttle), exact(d.brake), exact(d.steer), d.handbrake};
    // A null drive_ means the first step: controls at rest are then not written, as a replay
    // begins with them at rest as well. The whole zeros here equal what exact() makes of 0.0f,
    // because JSON numbers compare by value. Walk and keys follow the same rule.
    if (drive != drive_ && !(drive_.is_null() && drive == nlohmann::json{0, 0, 0, false})) {
        write({{"f", step_}, {"drive", drive}});
    }
    drive_ = drive;
    Vec2 w = DriveInput::of(engine).script_walk();
    nlohmann::json walk = {exact(w.x), exact(w.y)};
    if (walk != walk_ && !(walk_.is_null() && walk == nlohmann::json{0, 0}))
        write({{"f", step_}, {"walk", walk}});
    walk_ = walk;
    // The full set of held keys, not the change: an empty list means that all were let go.
    nlohmann::json keys = nlohmann::json::array();
    for (auto& k : engine.input().keys)
        keys.push_back(k);
    if (keys != keys_ && !(keys_.is_null() && keys.empty())) write({{"f", step_}, {"keys", keys}});
    keys_ = keys;
    // Counted up last, so an input arriving after this call carries the next step's number. A
    // press reported once step 5 has been prepared is written with "f":6 and replayed just before
    // step 6.
    ++step_;
}

void Recorder::ui(const UiInputEvent& e) {
    switch (e.kind) {
    case UiInputEvent::Kind::Down:
    case UiInputEvent::Kind::Up:
        // The inner braces become a JSON array of five numbers, since a brace list turns into an
        // object when every element is a pair starting with a text. play_replay reads them by
        // position: pointer id, point x and y, canvas x and y.
        write({{"f", step_},
               {e.kind == UiInputEvent::Kind::Down ? "down" : "up",
                {e.id, exact(e.point.x), exact(e.point.y), exact(e.canvas.x), exact(e.canvas.y)}}});
        break;
    case UiInputEvent::Kind::Type:
        write({{"f", step_}, {"type", e.text}});
        break;
    case UiInputEvent::Kind::Backspace:
        // The 1 is a mere marker; input_fault accepts no other number. Each backspace gets a line
        // of its own.
        write({{"f", step_}, {"backspace", 1}});
        break;
    }
}

// The line has to begin with call, set, place or load: input_fault refuses a recording with any
// other word here.
void Recorder::direct(const std::string& line) {
    write({{"f", step_}, {"direct", line}});
}

// A note for whoever reads the file. play_replay does nothing with it, since the replayed inputs
// bring about the scene changes themselves.
void Recorder::scene_entered(Engine& engine, const std::string& name) {
    write({{"f", step_},
           {"scene", name},
           {"level", run_wide_int(engine, "MAINMENU.LevelNo")},
           {"course", run_wide_int(engine, "MAINMENU.LevelNoM2")},
           {"car", run_wide_int(engine, "Store.CarNo")}});
}

bool Recorder::finish(const nlohmann::json& state, std::string& why) {
    if (finished_) return true;
    finished_ = true;
    // lines_ does not count the end line itself, in step with load_replay, which keeps that line
    // apart from the others. The hash then runs on from check_ over the prefix, so altering the
    // state or the count breaks the check as surely as altering an input.
    std::string end = end_line_prefix(state, lines_);
    end += hex(fnv1a(end, check_));
    end += "\"}\n";
    out_.write(end);
    if (!out_.close(why)) {
        why = "cannot write the recording " + file_.string() + ": " + why;
        return false;
    }
    // The file is complete by now, but load_replay would refuse its step count. Both ends include
    // the limit: at 60 steps a second 864000 passes and 864001 does not.
    if (step_ > most_steps_) {
        why = "the recording " + file_.string() + " cannot be played back: the run took " +
              std::to_string(step_) + " steps, longer than the " +
              std::to_string(kMostRecordedSeconds / 3600) + " hours of game time a recording holds";
        return false;
    }
    return true;
}

// What two runs must agree on, gathered into one JSON object; recording and replay have to build
// it in the same way to be comparable. Positions and times go in as bits, so the smallest drift
// shows. Without a scene the name is empty and the lists hold nothing.
nlohmann::json final_state(Engine& engine, ProgressStore& store, const ProgressValues& written,
                           long steps) {
    nlohmann::json s;
    s["steps"] = steps;
    s["time"] = bits(engine.game_time());
    Scene* scene = engine.scene();
    s["scene"] = scene ? scene->name() : "";
    nlohmann::json cars = nlohmann::json::array();
    // The standard starting value of 32-bit FNV-1a. All labels share one hash, which tells that
    // some text differs but not which.
    std::uint32_t labels = 2166136261u;
    nlohmann::json report = nlohmann::json::object();
    if (scene) {
        for (Object* o : scene->objects_in_order()) {
            if (o->get<VehicleController>()) {
                Transform t = o->world();
                cars.push_back(
                    {{"name", o->name()},
                     {"position", {bits(t.position.x), bits(t.position.y), bits(t.position.z)}},
                     {"rotation",
                      {bits(t.rotation.x), bits(t.rotation.y), bits(t.rotation.z),
                       bits(t.rotation.w)}}});
            }
            // The newline keeps neighbouring texts apart: "ab", "c" and "a", "bc" would hash alike
            // without it. Order counts too, hence objects_in_order.
            if (auto* l = o->get<Label>()) labels = fnv1a(l->text + '\n', labels);
        }
        for (Behaviour* b : scene->behaviours_in_order()) {
            if (!b->type() || (b->type()->name != "Complete" && b->type()->name != "CompleteM2"))
                continue;
            // The fields are looked up by name in the type's description, so a behaviour lacking
            // one of them just leaves that key out. Where two behaviours fill the same key, the
            // later one's text stands.
            for (const char* field :
                 {"Rule", "TotalFine", "Reward", "TotalReward", "levelReward"}) {
                const FieldInfo* f = b->type()->field(field);
                if (!f || !f->objects) continue;
                auto objs = f->objects(*b);
                if (!objs.empty() && objs.front())
                    if (auto* l = objs.front()->get<Label>()) report[field] = l->text;
            }
        }
    }
    s["cars"] = cars;
    // The traffic's cars, every bit of where they are: another street is another run.
    if (scene)
        for (Object* root : scene->roots())
            if (auto* traffic = root->get<Traffic>(); traffic && traffic->sim()) {
                // One hash for the whole street keeps the end line short however many cars there
                // are. The spaces and the newline keep one figure from running into the next.
                std::uint32_t h = 2166136261u;
                for (const traffic::Car& c : traffic->sim()->cars()) {
                    std::string one = std::to_string(c.active) + ' ' + std::to_string(c.lane) +
                                      ' ' + bits(c.s) + ' ' + bits(c.v) + '\n';
                    h = fnv1a(one, h);
                }
                s["traffic"] = hex(h);
            }
    s["report"] = report;
    s["labels"] = hex(labels);
    s["coins"] = store.get_int("Dollars");
    nlohmann::json keys = nlohmann::json::object();
    for (auto& [key, value] : written) {
        // Integers stay JSON numbers and the rest become texts, so a stored 5 and a stored "5"
        // count as different.
        if (const auto* i = std::get_if<std::int32_t>(&value))
            keys[key] = *i;
        else
            keys[key] = std::get<std::string>(value);
    }
    s["store"] = keys;
    return s;
}

namespace {

bool whole_number(const nlohmann::json& v, long long lo, long long hi) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi);
    // A number written with a point or an exponent is parsed as floating point and refused even if
    // it is whole: 60 passes, 60.0 does not.
    if (!v.is_number_integer()) return false;
    const auto n = v.get<std::int64_t>();
    return n >= lo && n <= hi;
}
bool number_in(const nlohmann::json& v, double lo, double hi) {
    if (!v.is_number()) return false;
    const double n = v.get<double>();
    return n >= lo && n <= hi;
}
// The limit is in bytes, not characters: a letter beyond ASCII takes two or more in UTF-8.
bool text_of(const nlohmann::json& v, std::size_t most) {
    return v.is_string() && v.get_ref<const std::string&>().size() <= most;
}
bool numbers_in(const nlohmann::json& v, std::size_t count, double lo, double hi) {
    if (!v.is_array() || v.size() != count) return false;
    for (auto& n : v)
        if (!number_in(n, lo, hi)) return false;
    return true;
}

// What is wrong with one input line of a recording, or nothing: every field of the right type
// and within what the game itself records, so that playing it cannot throw or run away.
std::string input_fault(const nlohmann::json& l, long steps) {
    if (!l.contains("f")) return "it has no step";
    // The last step's number itself is allowed, because an input may arrive after the last
    // before_step. play_replay stops short of that number, so such an input is read but not
    // played.
    if (!whole_number(l["f"], 0, steps))
        return "its step " + l["f"].dump() + " is not a whole number from 0 to the last step, " +
               std::to_string(steps);
    constexpr double kFar = 1e6; // reference pixels: far beyond any canvas
    // Must come to exactly one. A line of "f", "scene", "level", "course" and "car" gives 1, as
    // each note takes away the one that the end of the loop adds; "f" alone gives 0, and "type"
    // beside "backspace" gives 2.
    int inputs = 0;
    for (auto& [key, v] : l.items()) {
        bool ok = false;
        if (key == "f") {
            continue;
        } else if (key == "scene") {
            ok = text_of(v, 256);
        } else if (key == "level" || key == "course" || key == "car") {
            ok = l.contains("scene") && whole_number(v, INT32_MIN, INT32_MAX);
            --inputs; // a reader's note beside "scene", not an input of its own
        } else if (key == "drive") {
            ok = v.is_array() && v.size() == 4 && number_in(v[0], -1, 1) &&
                 number_in(v[1], -1, 1) && number_in(v[2], -1, 1) && v[3].is_boolean();
        } else if (key == "walk") {
            ok = numbers_in(v, 2, -1, 1);
        } else if (key == "keys") {
            ok = v.is_array() && v.size() <= 64;
            for (auto& k : v)
                ok = ok && text_of(k, 32);
        } else if (key == "down" || key == "up") {
            // The id has to fit a long, since play_replay reads it as one. Both canvas sides are
            // at least 1, which keeps a zero or negative canvas from reaching the UI.
            ok = v.is_array() && v.size() == 5 && whole_number(v[0], LONG_MIN, LONG_MAX) &&
                 number_in(v[1], -kFar, kFar) && number_in(v[2], -kFar, kFar) &&
                 number_in(v[3], 1, kFar) && number_in(v[4], 1, kFar);
        } else if (key == "type") {
            ok = text_of(v, 4096);
        } else if (key == "backspace") {
            ok = v == 1;
        } else if (key == "direct") {
            // Only the steps a recording keeps: a script's call, set and place, the autopilot's
            // scene load. A hand-made "wait 3600" would play an hour outside the step count.
            ok = text_of(v, 4096);
            if (ok) {
                const std::string& line = v.get_ref<const std::string&>();
                const std::size_t from = line.find_first_not_of(" \t");
                // The first word, after any blanks: "  wait 3600" gives "wait" and is refused. For
                // a line of one word find_first_of returns npos, and substr cuts the huge length
                // down to what is there. A blank line gives an empty word, which is refused as
                // well.
                const std::string word =
                    from == std::string::npos
                        ? std::string()
                        : line.substr(from, line.find_first_of(" \t", from) - from);
                ok = word == "call" || word == "set" || word == "place" || word == "load";
            }
        } else {
            return "it holds an unknown entry \"" + key + "\"";
        }
        if (!ok) return "its \"" + key + "\" is not what a recording holds: " + v.dump();
        ++inputs;
    }
    if (inputs != 1) return "it holds " + std::to_string(inputs) + " inputs, not one";
    return {};
}

// The end line as the recorder writes it: {"end":{...},"lines":N,"check":"89abcdef"}, its check
// taken over every line before it and over itself up to the check's digits.
bool end_line_checks(const std::string& text, const nlohmann::json& end, std::size_t lines,
                     std::uint32_t check) {
    // The raw text is examined beside the parsed object because one JSON value can be spelled in
    // many ways, while the check covers exact bytes. In a line ending ,"check":"89abcdef"} the
    // last ten characters are the digits and the close, so `digits` points at the 8.
    constexpr std::size_t kTail = 8 + 2; // the digits, '"' and '}'
    if (text.size() < kCheckKey.size() + kTail || !text.ends_with("\"}")) return false;
    const std::size_t digits = text.size() - kTail;
    if (text.compare(digits - kCheckKey.size(), kCheckKey.size(), kCheckKey) != 0) return false;
    if (end.size() != 3 || !end.contains("end") || !end["end"].is_object() ||
        !end.contains("lines") || !end.contains("check"))
        return false;
    // `lines` counts the first line and the inputs, not the end line, just as the recorder counted
    // them.
    if (!whole_number(end["lines"], 0, LONG_MAX) || end["lines"].get<std::uint64_t>() != lines)
        return false;
    // `check` is the hash of all earlier lines; it runs on over this line up to its digits, as in
    // Recorder::finish.
    const std::string want = hex(fnv1a(std::string_view(text).substr(0, digits), check));
    return end["check"].is_string() && end["check"] == want && text.compare(digits, 8, want) == 0;
}

} // namespace

// Copies the files of the save into `to` and stops at the first failure, with `why` naming the
// file concerned. Whatever was copied before that stays there.
bool copy_save(const std::filesystem::path& from, const std::filesystem::path& to,
               std::string& why) {
    namespace fs = std::filesystem;
    constexpr std::uintmax_t kSaveLimit = 256u << 20;
    std::error_code ec;
    if (!fs::is_directory(from, ec)) return true; // no save yet: the replay starts fresh too
    // These overloads report through `ec` instead of throwing. A failed increment also ends the
    // loop, so `ec` has to be looked at afterwards to tell a finished listing from a broken one.
    for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A name such as progress.db-wal passes and goes along with the database: in SQLite that
        // file can hold committed data not yet in the main one. The -shm file is left out, as
        // SQLite rebuilds it from the -wal file.
        if (!name.starts_with("progress.db") || name.ends_with("-shm") ||
            name.find(".damaged-") != std::string::npos ||
            name.find(".foreign-") != std::string::npos)
            continue;
        // An error code of its own: one entry whose kind cannot be read is passed over and does
        // not end the listing through `ec`.
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        std::string bytes;
        if (!read_regular_file(it->path(), kSaveLimit, bytes, why)) {
            why = it->path().string() + ": " + why;
            return false;
        }
        if (!write_whole_file(to / name, bytes, why)) {
            why = (to / name).string() + ": " + why;
            return false;
        }
    }
    if (ec) {
        why = from.string() + ": " + ec.message();
        return false;
    }
    return true;
}

ScratchFolder::ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kerbside-replay-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in the string's own buffer and creates the
    // folder for this user alone. On failure path_ stays empty, which load_replay tests for.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // A destructor must not throw, so a folder that cannot be removed is left behind without a
    // word.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

// Reads and checks a recording without starting the game. On any failure one message goes to `err`
// and nothing is returned. The order matters for the messages: format and version are compared
// before the check and the fields, so a recording of another version is named as such and not
// called damaged.
std::optional<Replay> load_replay(const Options& options, std::ostream& err) {
    const std::string name = options.replay.string();
    std::string file, why;
    if (!read_regular_file(options.replay, kRecordingFileLimit, file, why)) {
        err << "kerbside: cannot read the recording " << name << ": " << why << '\n';
        return std::nullopt;
    }
    auto refuse = [&](const std::string& reason) -> std::optional<Replay> {
        err << "kerbside: " << name << ": " << reason << '\n';
        return std::nullopt;
    };
    Replay r;
    std::vector<nlohmann::json>& lines = r.lines;
    std::uint32_t check = 2166136261u;
    nlohmann::json& end = r.end;
    std::string end_text;
    long number = 0;
    for (std::size_t at = 0; at < file.size();) {
        std::size_t stop = file.find('\n', at);
        // The last line may lack its newline; the step past `stop` then ends the loop.
        if (stop == std::string::npos) stop = file.size();
        const std::string text = file.substr(at, stop - at);
        at = stop + 1;
        ++number;
        // Tested before the line is parsed, so the memory for parsed lines stays bounded.
        if (number > kMostLines)
            return refuse("damaged: more than " + std::to_string(kMostLines) +
                          " lines, more than a recording holds");
        // Even an empty line after the end line is refused here.
        if (!end.is_null())
            return refuse("damaged: line " + std::to_string(number) + " follows the end line");
        nlohmann::json j;
        // A line that does not parse leaves `j` null, so the test below reports it in the same way
        // as a line holding, say, a bare number.
        try {
            j = parse_json_text(text, "line");
        } catch (const LoadError&) {
        }
        if (!j.is_object())
            return refuse("damaged: line " + std::to_string(number) + " is not a JSON object");
        if (j.contains("end")) {
            end = std::move(j);
            // end_line_checks needs the line as it stood in the file, which dumping the parsed
            // object might not give back.
            end_text = text;
            continue;
        }
        // Hashed from the file's own text, for the same reason.
        check = fnv1a(text + "\n", check);
        lines.push_back(std::move(j));
    }
    // The const lookups that follow require their key to be present, so each is preceded by a
    // contains().
    if (lines.empty() || !lines[0].contains("kerbside_recording"))
        return refuse("not a kerbside recording (its first line has no \"kerbside_recording\")");
    const nlohmann::json& head = lines[0];
    const nlohmann::json& format = head["kerbside_recording"];
    if (!format.is_number_integer())
        return refuse("damaged: its format " + format.dump() + " is not a number");
    if (format != kFormat)
        return refuse("a recording of format " + format.dump() + "; this kerbside reads format " +
                      std::to_string(kFormat));
    if (!head.contains("version") || !text_of(head["version"], 64))
        return refuse("damaged: the version it was recorded by is not a text");
    if (head["version"] != KERBSIDE_VERSION)
        return refuse("recorded by kerbside " + head["version"].get<std::string>() +
                      "; this is kerbside " + KERBSIDE_VERSION +
                      ", which may play it differently: record it again");
    if (end.is_null()) return refuse("damaged: cut short (no end line)");
    if (!end_line_checks(end_text, end, lines.size(), check))
        return refuse("damaged: its lines do not match the check of its end line");

    // The first line: exactly what the recorder writes, each of its type.
    for (auto& [key, v] : head.items()) {
        // A key missing from this list is refused, so a new field in the recorder's first line has
        // to be added here too.
        bool ok = key == "kerbside_recording" || key == "version" ||
                  (key == "seed" && whole_number(v, 0, 1LL << 62)) ||
                  (key == "fps" && whole_number(v, 1, 1000)) ||
                  (key == "fresh" && v.is_boolean()) || (key == "traffic" && v.is_string());
        if (!ok) return refuse("damaged: the first line's \"" + key + "\" is " + v.dump());
    }
    for (const char* key : {"seed", "fps", "fresh"})
        if (!head.contains(key))
            return refuse(std::string("damaged: the first line has no ") + key);
    // The options start as this command line's own; seed, frame rate, traffic and data folder are
    // then replaced, and the rest stay as the player gave them.
    Options& o = r.options;
    o = options;
    o.seed = head["seed"].get<std::uint64_t>();
    o.fps = head["fps"].get<int>();
    // Must be worked out as the Recorder does it, from the recorded frame rate: at 30 steps a
    // second the limit is 432000.
    const long most_steps = kMostRecordedSeconds * o.fps;
    const nlohmann::json& state = end["end"];
    if (!state.contains("steps") || !whole_number(state["steps"], 0, most_steps))
        return refuse("damaged: the end line's steps, " +
                      (state.contains("steps") ? state["steps"].dump() : std::string("none")) +
                      ", are not a whole number from 0 to " + std::to_string(most_steps) + " (" +
                      std::to_string(kMostRecordedSeconds / 3600) + " hours at " +
                      std::to_string(o.fps) + " steps a second)");
    r.steps = state["steps"].get<long>();
    // The traffic it was recorded with (a recording from before traffic has none: off).
    if (head.contains("traffic")) {
        std::string traffic = head["traffic"].get<std::string>();
        if (traffic != "" && traffic != "off" && traffic != "light" && traffic != "normal")
            return refuse("damaged: the traffic of its first line is none of off, light, normal");
        o.traffic = traffic;
    }

    // Every input line, checked before anything runs.
    auto& by_step = r.by_step;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const nlohmann::json& l = lines[i];
        if (std::string fault = input_fault(l, r.steps); !fault.empty())
            return refuse("damaged: line " + std::to_string(i + 1) + ": " + fault);
        // Indexes are added in file order, so several inputs of one step are played in the order
        // they came. Index 0 is the first line of the file, hence the i + 1 in the message.
        by_step[l["f"].get<long>()].push_back(i);
    }

    // The replay plays on a store of its own: an empty one for a recording that began on a
    // fresh installation, else a copy of the player's save. Whatever a recording does (a
    // hand-made one can set any key), the player's save is never opened.
    r.scratch = std::make_shared<ScratchFolder>();
    if (r.scratch->path().empty())
        return refuse("cannot make a folder for the replay's copy of the save in " +
                      std::filesystem::temp_directory_path().string());
    // Read before o.data_dir is pointed at the scratch folder below; the other way round, the copy
    // would be made from the folder into itself.
    const std::filesystem::path data = o.data_dir.empty() ? default_data_dir() : o.data_dir;
    if (!head["fresh"].get<bool>() && !copy_save(data, r.scratch->path(), why))
        return refuse("cannot copy the save for the replay: " + why);
    o.data_dir = r.scratch->path();
    return r;
}

// Expects a started host built from replay.options, which carry the recorded seed and the scratch
// folder. Returns 0 when the end states match, 1 when they differ or the game quit early, and 2
// when the recording cannot be played.
int play_replay(GameHost& host, const Replay& replay, std::ostream& out, std::ostream& err) {
    auto refuse = [&](const std::string& why) {
        err << "kerbside: " << replay.options.replay.string() << ": " << why << '\n';
        return 2;
    };
    const Options& o = replay.options;
    const auto& by_step = replay.by_step;
    const long steps = replay.steps;
    const nlohmann::json& end = replay.end;

    try {
        Engine& e = host.engine();
        // Takes whatever the Scenario prints, and is not read, so the replay's own report stands
        // alone on `out`.
        std::ostringstream quiet;
        Scenario direct(host, quiet);
        const double step = 1.0 / o.fps;
        auto f32 = [](const nlohmann::json& v) { return v.get<float>(); };
        for (long f = 0; f < steps; ++f) {
            // A recorded quit ends the recording too: a game that quits before its last step
            // was stopped (a window closed) or went its own way.
            if (e.quit_requested()) {
                out << "replay stopped at step " << f << " of " << steps << ": the game quit\n";
                return 1;
            }
            // Applied before the frame of the same number, matching the recorder, which stamps
            // inputs ahead of their step. A step without an entry runs with the controls as they
            // were last set.
            if (auto it = by_step.find(f); it != by_step.end()) {
                for (std::size_t index : it->second) {
                    const nlohmann::json& l = replay.lines[index];
                    // Fetched for each input. While there is no scene, pointer and text inputs
                    // have nowhere to go and are dropped.
                    Scene* scene = e.scene();
                    if (l.contains("drive")) {
                        auto& d = l["drive"];
                        DriveInput::of(e).script() = {f32(d.at(0)), f32(d.at(1)), f32(d.at(2)),
                                                      d.at(3).get<bool>()};
                    } else if (l.contains("walk")) {
                        DriveInput::of(e).script_walk() = {f32(l["walk"].at(0)),
                                                           f32(l["walk"].at(1))};
                    } else if (l.contains("keys")) {
                        // The line lists every held key, so the old set goes first; otherwise a
                        // released key would stay down.
                        e.input().keys.clear();
                        for (auto& k : l["keys"])
                            e.input().keys.insert(k.get<std::string>());
                    } else if (l.contains("down") || l.contains("up")) {
                        bool down = l.contains("down");
                        auto& p = down ? l["down"] : l["up"];
                        Vec2 at{f32(p.at(1)), f32(p.at(2))}, canvas{f32(p.at(3)), f32(p.at(4))};
                        if (scene) {
                            if (down)
                                ui_of(*scene).pointer_down(p.at(0).get<long>(), at, canvas);
                            else
                                ui_of(*scene).pointer_up(p.at(0).get<long>(), at, canvas);
                        }
                    } else if (l.contains("type")) {
                        if (TextField* tf = scene ? ui_of(*scene).focused_field() : nullptr)
                            tf->type(l["type"].get<std::string>());
                    } else if (l.contains("backspace")) {
                        if (TextField* tf = scene ? ui_of(*scene).focused_field() : nullptr)
                            tf->backspace();
                    } else if (l.contains("direct")) {
                        std::string line = l["direct"].get<std::string>();
                        // "load X" is handled here and asks the engine for scene X; call, set and
                        // place go to the Scenario, whose ScenarioError is caught below.
                        if (line.rfind("load ", 0) == 0)
                            e.request_scene(line.substr(5));
                        else
                            direct.run_line(line);
                    }
                }
            }
            host.frame(step);
        }
        nlohmann::json now = host.final_state();
        const nlohmann::json& was = end["end"];
        // Compares the whole tree by value, so it does not matter that the parsed side holds
        // unsigned numbers where the fresh one holds signed ones.
        if (now == was) {
            out << "replay matches the recording: " << steps << " steps, scene "
                << now.value("scene", std::string()) << ", coins " << now.value("coins", 0) << '\n';
            return 0;
        }
        out << "replay differs from the recording:\n";
        for (auto& [key, value] : was.items())
            if (!now.contains(key) || now[key] != value)
                out << "  " << key << ": recorded " << value.dump() << ", replayed "
                    << (now.contains(key) ? now[key].dump() : "nothing") << '\n';
        return 1;
    } catch (const nlohmann::json::exception& ex) {
        return refuse(std::string("damaged: ") + ex.what());
    } catch (const ScenarioError& ex) {
        return refuse(std::string("a direct step cannot be played: ") + ex.what());
    } catch (const LoadError& ex) {
        err << "kerbside: " << ex.what() << '\n';
        return 2;
    }
}

// Ties the two halves together for the command line: load and check, start a game on the replay's
// options, play. The result is the exit status.
int run_replay(const Options& options, std::ostream& out, std::ostream& err) {
    std::optional<Replay> replay = load_replay(options, err);
    if (!replay) return 2;
    try {
        // Declared after `replay`, so the host is destroyed first and the scratch folder holding
        // its store is removed only afterwards.
        GameHost host(replay->options, out);
        host.start();
        return play_replay(host, *replay, out, err);
    } catch (const LoadError& ex) {
        err << "kerbside: " << ex.what() << '\n';
        return 2;
    }
}

} // namespace kerbside
