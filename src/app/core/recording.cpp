#include "app/core/recording.hpp"

#include "app/core/game_host.hpp"
#include "app/core/scenario.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/registry.hpp"
#include "traffic/traffic.hpp"

#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <sstream>

namespace kerbside {

namespace {

constexpr int kFormat = 1;

// A float as the shortest text that reads back as the same float.
nlohmann::json exact(float v) {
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
    std::snprintf(buf, sizeof buf, "%08x", u);
    return buf;
}
std::string bits(double v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(u));
    return buf;
}

std::string run_wide(Engine& e, std::string_view name) {
    const RunWideInfo* r = e.registry().run_wide(name);
    return r ? r->get() : "";
}

int run_wide_int(Engine& e, std::string_view name) {
    try {
        return std::stoi(run_wide(e, name));
    } catch (const std::exception&) {
        return 0;
    }
}

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

} // namespace

std::uint32_t fnv1a(std::string_view text, std::uint32_t h) {
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

Recorder::Recorder(const std::filesystem::path& file, const Options& options, bool fresh)
    : out_(file), file_(file) {
    if (!out_) throw LoadError("cannot write the recording " + file.string());
    write({{"kerbside_recording", kFormat},
           {"version", KERBSIDE_VERSION},
           {"seed", options.seed},
           {"fps", options.fps},
           {"traffic", options.traffic},
           {"fresh", fresh}});
}

void Recorder::write(const nlohmann::json& line) {
    if (finished_) return;
    std::string text = line.dump();
    check_ = fnv1a(text + "\n", check_);
    ++lines_;
    out_ << text << '\n';
}

void Recorder::before_step(Engine& engine) {
    const DriveControls& d = DriveInput::script();
    nlohmann::json drive = {exact(d.throttle), exact(d.brake), exact(d.steer), d.handbrake};
    if (drive != drive_ && !(drive_.is_null() && drive == nlohmann::json{0, 0, 0, false})) {
        write({{"f", step_}, {"drive", drive}});
    }
    drive_ = drive;
    Vec2 w = DriveInput::script_walk();
    nlohmann::json walk = {exact(w.x), exact(w.y)};
    if (walk != walk_ && !(walk_.is_null() && walk == nlohmann::json{0, 0}))
        write({{"f", step_}, {"walk", walk}});
    walk_ = walk;
    nlohmann::json keys = nlohmann::json::array();
    for (auto& k : engine.input().keys)
        keys.push_back(k);
    if (keys != keys_ && !(keys_.is_null() && keys.empty())) write({{"f", step_}, {"keys", keys}});
    keys_ = keys;
    ++step_;
}

void Recorder::ui(const UiInputEvent& e) {
    switch (e.kind) {
    case UiInputEvent::Kind::Down:
    case UiInputEvent::Kind::Up:
        write({{"f", step_},
               {e.kind == UiInputEvent::Kind::Down ? "down" : "up",
                {e.id, exact(e.point.x), exact(e.point.y), exact(e.canvas.x), exact(e.canvas.y)}}});
        break;
    case UiInputEvent::Kind::Type:
        write({{"f", step_}, {"type", e.text}});
        break;
    case UiInputEvent::Kind::Backspace:
        write({{"f", step_}, {"backspace", 1}});
        break;
    }
}

void Recorder::direct(const std::string& line) {
    write({{"f", step_}, {"direct", line}});
}

void Recorder::scene_entered(Engine& engine, const std::string& name) {
    write({{"f", step_},
           {"scene", name},
           {"level", run_wide_int(engine, "MAINMENU.LevelNo")},
           {"course", run_wide_int(engine, "MAINMENU.LevelNoM2")},
           {"car", run_wide_int(engine, "Store.CarNo")}});
}

void Recorder::finish(const nlohmann::json& state) {
    if (finished_) return;
    nlohmann::json end = {{"end", state}, {"lines", lines_}, {"check", hex(check_)}};
    out_ << end.dump() << '\n';
    out_.flush();
    finished_ = true;
}

nlohmann::json final_state(Engine& engine, ProgressStore& store, const ProgressValues& written,
                           long steps) {
    nlohmann::json s;
    s["steps"] = steps;
    s["time"] = bits(engine.game_time());
    Scene* scene = engine.scene();
    s["scene"] = scene ? scene->name() : "";
    nlohmann::json cars = nlohmann::json::array();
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
            if (auto* l = o->get<Label>()) labels = fnv1a(l->text + '\n', labels);
        }
        for (Behaviour* b : scene->behaviours_in_order()) {
            if (!b->type() || (b->type()->name != "Complete" && b->type()->name != "CompleteM2"))
                continue;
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
        if (const auto* i = std::get_if<std::int32_t>(&value))
            keys[key] = *i;
        else
            keys[key] = std::get<std::string>(value);
    }
    s["store"] = keys;
    return s;
}

std::optional<Replay> load_replay(const Options& options, std::ostream& err) {
    const std::string name = options.replay.string();
    std::ifstream in(options.replay);
    if (!in) {
        err << "kerbside: cannot read the recording " << name << '\n';
        return std::nullopt;
    }
    auto refuse = [&](const std::string& why) -> std::optional<Replay> {
        err << "kerbside: " << name << ": " << why << '\n';
        return std::nullopt;
    };
    Replay r;
    std::vector<nlohmann::json>& lines = r.lines;
    std::uint32_t check = 2166136261u;
    std::string text;
    nlohmann::json& end = r.end;
    long number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (!end.is_null())
            return refuse("damaged: line " + std::to_string(number) + " follows the end line");
        nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object())
            return refuse("damaged: line " + std::to_string(number) + " is not a JSON object");
        if (j.contains("end")) {
            end = j;
            continue;
        }
        check = fnv1a(text + "\n", check);
        lines.push_back(std::move(j));
    }
    if (lines.empty() || !lines[0].contains("kerbside_recording"))
        return refuse("not a kerbside recording (its first line has no \"kerbside_recording\")");
    const nlohmann::json& head = lines[0];
    if (head.value("kerbside_recording", 0) != kFormat)
        return refuse("a recording of format " + head["kerbside_recording"].dump() +
                      "; this kerbside reads format " + std::to_string(kFormat));
    if (head.value("version", std::string()) != KERBSIDE_VERSION)
        return refuse("recorded by kerbside " + head.value("version", std::string("?")) +
                      "; this is kerbside " + KERBSIDE_VERSION +
                      ", which may play it differently: record it again");
    if (end.is_null()) return refuse("damaged: cut short (no end line)");
    if (end.value("lines", -1L) != static_cast<long>(lines.size()) ||
        end.value("check", std::string()) != hex(check))
        return refuse("damaged: its lines do not match the check of its end line");

    Options& o = r.options;
    o = options;
    try {
        o.seed = head.at("seed").get<std::uint64_t>();
        o.fps = head.at("fps").get<int>();
    } catch (const nlohmann::json::exception&) {
        return refuse("damaged: the first line has no seed or fps");
    }
    if (o.fps < 1 || o.fps > 1000) return refuse("damaged: fps out of range");
    // The traffic it was recorded with (a recording from before traffic has none: off).
    if (head.contains("traffic")) {
        const auto& t = head["traffic"];
        std::string traffic = t.is_string() ? t.get<std::string>() : "?";
        if (traffic != "" && traffic != "off" && traffic != "light" && traffic != "normal")
            return refuse("damaged: the traffic of its first line is none of off, light, normal");
        o.traffic = traffic;
    }
    std::filesystem::path data = o.data_dir.empty() ? default_data_dir() : o.data_dir;
    std::error_code ec;
    if (head.value("fresh", false) && std::filesystem::exists(progress_file(data), ec))
        return refuse("it starts on a fresh installation, and " + data.string() +
                      " holds saved progress: give --replay a new --data-dir");

    // Each line's step; checked before anything runs.
    auto& by_step = r.by_step;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const nlohmann::json& l = lines[i];
        if (!l.contains("f") || !l["f"].is_number_integer() || l["f"].get<long>() < 0)
            return refuse("damaged: line " + std::to_string(i + 1) + " has no step");
        by_step[l["f"].get<long>()].push_back(i);
    }
    try {
        r.steps = end.at("end").at("steps").get<long>();
    } catch (const nlohmann::json::exception&) {
        return refuse("damaged: the end line has no steps");
    }
    return r;
}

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
            if (auto it = by_step.find(f); it != by_step.end()) {
                for (std::size_t index : it->second) {
                    const nlohmann::json& l = replay.lines[index];
                    Scene* scene = e.scene();
                    if (l.contains("drive")) {
                        auto& d = l["drive"];
                        DriveInput::script() = {f32(d.at(0)), f32(d.at(1)), f32(d.at(2)),
                                                d.at(3).get<bool>()};
                    } else if (l.contains("walk")) {
                        DriveInput::script_walk() = {f32(l["walk"].at(0)), f32(l["walk"].at(1))};
                    } else if (l.contains("keys")) {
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

int run_replay(const Options& options, std::ostream& out, std::ostream& err) {
    std::optional<Replay> replay = load_replay(options, err);
    if (!replay) return 2;
    try {
        GameHost host(replay->options, out);
        host.start();
        return play_replay(host, *replay, out, err);
    } catch (const LoadError& ex) {
        err << "kerbside: " << ex.what() << '\n';
        return 2;
    }
}

} // namespace kerbside
