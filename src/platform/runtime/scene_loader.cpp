#include "platform/runtime/scene_loader.hpp"

#include "platform/runtime/engine.hpp"
#include "platform/runtime/level.hpp"
#include "platform/runtime/registry.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace kerbside {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Where an error happened, for the message.
struct Where {
    std::string object, behaviour, field;
    std::string text(const std::string& file) const {
        std::string s = file;
        if (!object.empty()) s += ": object " + object;
        if (!behaviour.empty()) s += ", behaviour " + behaviour;
        if (!field.empty()) s += ", field " + field;
        return s;
    }
};

std::string line_col(const std::string& text, std::size_t byte) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

const std::set<std::string, std::less<>> kObjectKeys = {
    "name",  "tag",      "active",     "position", "rotation",
    "scale", "children", "behaviours", "template", "level"};

// True when `def` has a trigger collider (a zone).
bool has_trigger(const json& def) {
    if (!def.contains("collider")) return false;
    const json& c = def["collider"];
    auto trigger = [](const json& one) {
        return one.is_object() && one.value("trigger", json(false)) == json(true);
    };
    if (c.is_array()) {
        for (auto& one : c)
            if (trigger(one)) return true;
        return false;
    }
    return trigger(c);
}

class Loader final : public LoadContext {
public:
    Loader(Scene& scene, const SceneSource& src, const Registry& reg, const PictureCatalog& pics)
        : scene_(scene), src_(src), reg_(reg), pics_(pics) {}

    Scene& scene() override { return scene_; }
    void defer(std::function<void(BindContext&)> fn) override {
        deferred_.push_back({current_, current_key_, std::move(fn)});
    }

    void run() {
        json doc;
        try {
            doc = json::parse(src_.text, nullptr, true, true);
        } catch (const json::parse_error& e) {
            fail({}, std::string("not valid JSON at ") + line_col(src_.text, e.byte) + ": " +
                         strip_prefix(e.what()));
        }
        if (!doc.is_object()) fail({}, "expected an object with \"objects\"");
        for (auto& [key, v] : doc.items())
            if (key != "objects" && key != "materials" && key != "templates")
                fail({}, "unknown key \"" + key + "\" (expected objects, materials, templates)");
        if (doc.contains("templates")) {
            if (!doc["templates"].is_object())
                fail({}, "\"templates\" must be an object of named templates");
            for (auto& [name, t] : doc["templates"].items())
                local_templates_[name] = t;
        }
        if (doc.contains("materials")) load_materials(doc["materials"]);
        if (!doc.contains("objects") || !doc["objects"].is_array())
            fail({}, "expected \"objects\": an array of objects");
        for (auto& o : doc["objects"])
            build(o, nullptr, 0);
        for (auto& d : deferred_) {
            Context ctx(*this, d.object);
            try {
                d.fn(ctx);
            } catch (const FieldError& e) {
                fail({d.object->path(), "", d.key}, e.what());
            }
        }
        for (auto& p : pending_behaviours_)
            bind(p);
    }

private:
    struct Deferred {
        Object* object;
        std::string key;
        std::function<void(BindContext&)> fn;
    };
    struct PendingBehaviour {
        Behaviour* behaviour;
        const BehaviourType* type;
        json fields;
    };

    class Context final : public BindContext {
    public:
        Context(Loader& l, Object* base) : l_(l), base_(base) {}
        Object* resolve(std::string_view path) override { return l_.resolve(base_, path); }
        Material* material(const std::string& name) override { return l_.scene_.material(name); }
        bool has_picture(const std::string& name) override { return l_.pics_.contains(name); }

    private:
        Loader& l_;
        Object* base_;
    };

    [[noreturn]] void fail(const Where& w, const std::string& what) {
        throw LoadError(w.text(src_.label) + level_context(w.object) + ": " + what);
    }
    // ", level levels/lesson_1.json, piece Mill St stop" for an object inside a level.
    std::string level_context(const std::string& path) const {
        for (auto& [root, file] : level_roots_) {
            if (path.size() <= root.size() + 1 || path.compare(0, root.size() + 1, root + "/") != 0)
                continue;
            std::string rest = path.substr(root.size() + 1);
            return " (level " + file + ", piece " + rest.substr(0, rest.find('/')) + ")";
        }
        return "";
    }
    // "[json.exception.parse_error.101] parse error at line 3, column 7: syntax error ..." ->
    // "syntax error ...": the message already says where.
    static std::string strip_prefix(const std::string& s) {
        std::string_view text = s;
        if (auto p = text.find("] "); text.starts_with('[') && p != std::string_view::npos)
            text.remove_prefix(p + 2);
        if (auto p = text.find(": ");
            text.starts_with("parse error") && p != std::string_view::npos)
            text.remove_prefix(p + 2);
        return std::string(text);
    }

    // "/A/B" from the scene root; "B", "./B", "../B" from `base`. Going up from a root object
    // reaches the scene root, whose children are the root objects.
    Object* resolve(Object* base, std::string_view path) {
        if (path.empty()) return nullptr;
        if (path[0] == '/') return scene_.find(path);
        Object* at = base;
        bool at_root = base == nullptr;
        std::size_t pos = 0;
        while (pos <= path.size()) {
            std::size_t end = path.find('/', pos);
            if (end == std::string_view::npos) end = path.size();
            std::string_view part = path.substr(pos, end - pos);
            if (part == "..") {
                if (at_root) return nullptr;
                at = at->parent();
                at_root = at == nullptr;
            } else if (part != "." && !part.empty()) {
                Object* next = nullptr;
                for (Object* c : at_root ? scene_.roots() : at->children())
                    if (c->name() == part) {
                        next = c;
                        break;
                    }
                if (!next) return nullptr;
                at = next;
                at_root = false;
            }
            pos = end + 1;
        }
        return at_root ? nullptr : at;
    }

    // `keep_existing`: a template's materials give way to the scene's own of the same name.
    void load_materials(const json& mats, bool keep_existing = false) {
        if (!mats.is_object()) fail({}, "\"materials\" must be an object of named materials");
        for (auto& [name, m] : mats.items()) {
            Where w{"", "", "material " + name};
            if (!m.is_object()) fail(w, "expected {\"color\": ..., \"picture\": ...}");
            if (keep_existing && scene_.material(name)) continue;
            Material mat;
            mat.name = name;
            try {
                for (auto& [k, v] : m.items()) {
                    if (k == "color")
                        mat.color = parse_color(v);
                    else if (k == "picture") {
                        if (!v.is_string() || !pics_.contains(v.get<std::string>()))
                            throw FieldError("expected a picture name, got " + describe_json(v));
                        mat.picture = Picture{v.get<std::string>()};
                    } else if (k == "emissive") {
                        if (!v.is_boolean())
                            throw FieldError("expected true or false, got " + describe_json(v));
                        mat.emissive = v.get<bool>();
                    } else if (k == "shine") {
                        if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 1)
                            throw FieldError("expected a number from 0 to 1, got " +
                                             describe_json(v));
                        mat.shine = v.get<float>();
                    } else
                        throw FieldError("unknown key \"" + k +
                                         "\" (expected color, picture, emissive, shine)");
                }
            } catch (const FieldError& e) {
                fail(w, e.what());
            }
            scene_.add_material(std::move(mat));
        }
    }

    json* find_template(const std::string& name) {
        if (auto it = local_templates_.find(name); it != local_templates_.end()) return &it->second;
        if (auto it = shared_templates_.find(name); it != shared_templates_.end())
            return &it->second;
        if (src_.templates.empty()) return nullptr;
        fs::path file = src_.templates / (name + ".json");
        std::ifstream in(file, std::ios::binary);
        if (!in) return nullptr;
        std::ostringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        try {
            shared_templates_[name] = json::parse(text, nullptr, true, true);
        } catch (const json::parse_error& e) {
            throw LoadError(file.string() + ": not valid JSON at " + line_col(text, e.byte) + ": " +
                            strip_prefix(e.what()));
        }
        return &shared_templates_[name];
    }

    // Objects merge key by key; children merge by name (new names are appended); anything else
    // in the instance replaces the template's.
    static void merge(json& base, const json& over) {
        for (auto& [k, v] : over.items()) {
            if (k == "children" && base.contains("children") && base["children"].is_array() &&
                v.is_array()) {
                for (auto& child : v) {
                    bool merged = false;
                    if (child.is_object() && child.contains("name"))
                        for (auto& bc : base["children"])
                            if (bc.is_object() && bc.value("name", json()) == child["name"]) {
                                merge(bc, child);
                                merged = true;
                                break;
                            }
                    if (!merged) base["children"].push_back(child);
                }
            } else if (v.is_object() && base.contains(k) && base[k].is_object()) {
                merge(base[k], v);
            } else {
                base[k] = v;
            }
        }
    }

    // A template's materials reach the scene the first time it is used; they are taken out of
    // the template then, so that its later copies stay small.
    void take_materials(const std::string& name, json& t) {
        if (!materials_taken_.insert(name).second) return;
        if (!t.is_object() || !t.contains("materials")) return;
        json mats = std::move(t["materials"]);
        t.erase("materials");
        load_materials(mats, true);
    }

    json expand(const json& def, const std::string& where, int depth) {
        if (!def.is_object() || !def.contains("template")) return def;
        if (depth > 16) fail({where}, "templates nest too deeply (a template that uses itself?)");
        if (!def["template"].is_string()) fail({where}, "\"template\" must be a template name");
        std::string name = def["template"].get<std::string>();
        json* t = find_template(name);
        if (!t) fail({where}, "unknown template \"" + name + "\"");
        if (!t->is_object()) fail({where}, "template \"" + name + "\" must be an object");
        take_materials(name, *t);
        json out = expand(*t, where, depth + 1);
        json over = def;
        over.erase("template");
        merge(out, over);
        return out;
    }

    void build(const json& raw, Object* parent, int depth) {
        std::string parent_path = parent ? parent->path() : "";
        if (!raw.is_object())
            fail({parent_path + "/?"}, "expected an object, got " + describe_json(raw));
        std::string guess =
            parent_path + "/" +
            (raw.contains("name") && raw["name"].is_string() ? raw["name"].get<std::string>()
                                                             : std::string("?"));
        if (depth > 64) fail({guess}, "objects nest too deeply");
        if (raw.contains("piece") && raw.contains("template"))
            fail({guess}, "\"piece\" belongs in the piece's template, not in a placement");
        json def = expand(raw, guess, 0);
        if (def.contains("piece")) {
            if (!levels_.empty()) tally(def["piece"], guess);
            def.erase("piece");
        }
        if (!levels_.empty() && has_trigger(def) &&
            (!def.contains("tag") || def["tag"] == json("Untagged")))
            fail({guess}, "a zone (a trigger collider) needs a \"tag\" that says what it is");
        if (!def.contains("name") || !def["name"].is_string() ||
            def["name"].get<std::string>().empty())
            fail({guess}, "every object needs a \"name\" text");
        std::string name = def["name"].get<std::string>();
        if (name.find('/') != std::string::npos) fail({guess}, "an object name cannot contain '/'");
        if (!sibling_names_[parent].insert(name).second)
            fail({parent_path + "/" + name}, "two objects with the same name under one parent");

        Object& obj = scene_.create(name, parent);
        current_ = &obj;
        Where w{obj.path()};
        try {
            if (def.contains("tag")) obj.set_tag(FieldCodec_text(def["tag"], "tag"));
            if (def.contains("active")) {
                if (!def["active"].is_boolean())
                    throw FieldError("\"active\" must be true or false");
                obj.set_active(def["active"].get<bool>());
            }
            w.field = "position";
            if (def.contains("position")) obj.local().position = parse_vec3(def["position"]);
            w.field = "rotation";
            if (def.contains("rotation")) obj.local().rotation = parse_rotation(def["rotation"]);
            w.field = "scale";
            if (def.contains("scale")) {
                const json& s = def["scale"];
                obj.local().scale =
                    s.is_number() ? parse_vec3(json::array({s, s, s})) : parse_vec3(s);
            }
            w.field.clear();
        } catch (const FieldError& e) {
            fail(w, e.what());
        }
        for (auto& [key, v] : def.items()) {
            if (kObjectKeys.count(key)) continue;
            const ComponentLoader* loader = reg_.component(key);
            if (!loader) fail(w, "unknown key \"" + key + "\"");
            current_ = &obj;
            current_key_ = key;
            try {
                (*loader)(obj, v, *this);
            } catch (const FieldError& e) {
                fail({obj.path(), "", key}, e.what());
            }
        }
        if (def.contains("behaviours")) {
            const json& bs = def["behaviours"];
            if (!bs.is_array()) fail(w, "\"behaviours\" must be an array");
            for (auto& b : bs) {
                if (!b.is_object() || !b.contains("type") || !b["type"].is_string())
                    fail(w, "each behaviour needs a \"type\"");
                std::string type_name = b["type"].get<std::string>();
                const BehaviourType* type = reg_.behaviour(type_name);
                if (!type) fail(w, "unknown behaviour \"" + type_name + "\"");
                for (auto& [k, v] : b.items())
                    if (k != "type" && k != "fields" && k != "enabled")
                        fail({obj.path(), type_name},
                             "unknown key \"" + k + "\" (expected type, fields, enabled)");
                json fields = b.value("fields", json::object());
                if (!fields.is_object())
                    fail({obj.path(), type_name}, "\"fields\" must be an object");
                Behaviour& beh = type->create(obj);
                if (b.contains("enabled")) {
                    if (!b["enabled"].is_boolean())
                        fail({obj.path(), type_name}, "\"enabled\" must be true or false");
                    beh.set_enabled(b["enabled"].get<bool>());
                }
                pending_behaviours_.push_back({&beh, type, fields});
            }
        }
        if (def.contains("level")) build_level(def["level"], obj, depth);
        if (def.contains("children")) {
            if (!def["children"].is_array()) fail(w, "\"children\" must be an array");
            for (auto& c : def["children"])
                build(c, &obj, depth + 1);
        }
    }

    // The pieces of a level file, then its route, start and end, then the count check.
    void build_level(const json& v, Object& root, int depth) {
        if (!v.is_string() || v.get<std::string>().empty() ||
            v.get<std::string>().find_first_of("/\\.") != std::string::npos)
            fail({root.path(), "", "level"}, "expected the name of a level file in levels/");
        std::string name = v.get<std::string>();
        std::string label = "levels/" + name + ".json";
        fs::path file = src_.levels / (name + ".json");
        std::ifstream in(file, std::ios::binary);
        if (src_.levels.empty() || !in) fail({root.path(), "", "level"}, "no level file " + label);
        std::ostringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        json doc;
        try {
            doc = json::parse(text, nullptr, true, true);
        } catch (const json::parse_error& e) {
            throw LoadError(label + ": not valid JSON at " + line_col(text, e.byte) + ": " +
                            strip_prefix(e.what()));
        }
        LevelPlan plan = plan_level(doc, label, [this](const std::string& piece) {
            auto known = piece_kinds_.find(piece);
            if (known != piece_kinds_.end()) return known->second;
            json* t = find_template(piece);
            int kind = !t ? 0 : expand(*t, piece, 0).contains("piece") ? 2 : 1;
            piece_kinds_[piece] = kind;
            return kind;
        });
        level_roots_.emplace_back(root.path(), label);
        levels_.push_back({label, {}, {}});
        for (auto& p : plan.pieces)
            build(p, &root, depth + 1);
        LevelInfo& info = root.add<LevelInfo>();
        info.file = label;
        info.title = plan.title;
        info.cell = plan.cell;
        info.counts = plan.counts;
        for (auto& place : plan.places)
            info.places.emplace_back(place, root.find_child(place));
        Object& route = make_child(root, "Route", label);
        for (std::size_t i = 0; i < plan.route.size(); ++i) {
            std::string point_name = "P";
            point_name += std::to_string(i + 1);
            info.route.push_back(&make_point(route, point_name, plan.route[i], root, label));
        }
        info.start = &make_point(root, "Start", plan.start, root, label);
        info.end = &make_point(root, "End", plan.end, root, label);
        check_counts(levels_.back(), plan.counts);
        levels_.pop_back();
    }

    Object& make_child(Object& parent, const std::string& name, const std::string& label) {
        if (!sibling_names_[&parent].insert(name).second)
            throw LoadError(label + ": a piece's place is called \"" + name +
                            "\", a name the level keeps for its own " + name);
        return scene_.create(name, &parent);
    }

    // A point object under `parent`, at its position in the level's frame.
    Object& make_point(Object& parent, const std::string& name, const LevelPoint& pt, Object& root,
                       const std::string& label) {
        Transform t;
        t.position = pt.at;
        if (!pt.ref.empty()) {
            Object* target = resolve(&root, pt.ref);
            if (!target)
                throw LoadError(label + ": " + pt.what + ": \"" + pt.ref +
                                "\" names no piece of the level (or no object in it)");
            Transform rw = root.world(), tw = target->world();
            Quat inv = rw.rotation.conjugate();
            Vec3 d = inv.rotate(tw.position - rw.position);
            t.position = {d.x / rw.scale.x, d.y / rw.scale.y, d.z / rw.scale.z};
            t.rotation = Quat::euler_degrees({0, (inv * tw.rotation).yaw_degrees(), 0});
        }
        if (pt.has_heading) t.rotation = Quat::euler_degrees({0, pt.heading, 0});
        Object& o = make_child(parent, name, label);
        o.local() = t;
        return o;
    }

    struct LevelTally {
        std::string file;
        std::map<std::string, int> counts;
        std::map<std::string, std::string> by; // count name -> "Mill St stop 1, ..."
    };

    void tally(const json& piece, const std::string& where) {
        LevelTally& lv = levels_.back();
        if (!piece.is_object()) fail({where}, "\"piece\" must be {\"counts\": {...}}");
        for (auto& [k, v] : piece.items())
            if (k != "counts")
                fail({where}, "unknown key \"" + k + "\" in \"piece\" (expected counts)");
        if (!piece.contains("counts")) return;
        if (!piece["counts"].is_object()) fail({where}, "\"counts\" must be an object of numbers");
        for (auto& [k, v] : piece["counts"].items()) {
            if (!is_count(v))
                fail({where}, "count \"" + k + "\" must be a whole number, 0 or more");
            if (v.get<int>() == 0) continue;
            lv.counts[k] += v.get<int>();
            std::string& by = lv.by[k];
            by += (by.empty() ? "" : ", ") + where.substr(where.rfind('/') + 1) + " " +
                  std::to_string(v.get<int>());
        }
    }

    static void check_counts(const LevelTally& lv, const std::map<std::string, int>& declared) {
        std::set<std::string> names;
        for (auto& [k, n] : declared)
            names.insert(k);
        for (auto& [k, n] : lv.counts)
            names.insert(k);
        for (auto& k : names) {
            auto d = declared.find(k);
            auto c = lv.counts.find(k);
            int want = d == declared.end() ? 0 : d->second;
            int have = c == lv.counts.end() ? 0 : c->second;
            if (want == have) continue;
            std::string by = lv.by.count(k) ? " (" + lv.by.at(k) + ")" : "";
            throw LoadError(lv.file + ": the level counts " + std::to_string(want) + " \"" + k +
                            "\" but its pieces count " + std::to_string(have) + by);
        }
    }

    static std::string FieldCodec_text(const json& v, const char* what) {
        if (!v.is_string()) throw FieldError(std::string("\"") + what + "\" must be a text");
        return v.get<std::string>();
    }

    static Quat parse_rotation(const json& v) {
        if (v.is_object() && v.contains("quat")) {
            const json& q = v["quat"];
            if (!q.is_array() || q.size() != 4) throw FieldError("\"quat\" must be [x, y, z, w]");
            for (auto& e : q)
                if (!e.is_number() || !std::isfinite(e.get<float>()))
                    throw FieldError("\"quat\" must be [x, y, z, w]");
            return {q[0].get<float>(), q[1].get<float>(), q[2].get<float>(), q[3].get<float>()};
        }
        if (v.is_number()) return Quat::euler_degrees(parse_vec3(json::array({0, v, 0})));
        return Quat::euler_degrees(parse_vec3(v));
    }

    void bind(PendingBehaviour& p) {
        Object& obj = p.behaviour->object();
        const std::string& tname = p.type->name;
        for (auto& [k, v] : p.fields.items())
            if (!p.type->field(k)) fail({obj.path(), tname, k}, "no such field");
        Context ctx(*this, &obj);
        for (auto& f : p.type->fields) {
            auto it = p.fields.find(f.name);
            if (it == p.fields.end()) {
                if (f.options.optional) continue;
                fail({obj.path(), tname, f.name}, "missing");
            }
            try {
                f.bind(*p.behaviour, shared_list(*it), ctx);
            } catch (const FieldError& e) {
                fail({obj.path(), tname, f.name}, e.what());
            }
        }
    }

    // A field value {"list": name[, "take": key]} is the named list of the lists file (or that key
    // of each of its entries); any other value is itself.
    json shared_list(const json& v) {
        if (!v.is_object() || !v.contains("list")) return v;
        for (auto& [k, val] : v.items())
            if (k != "list" && k != "take")
                throw FieldError("unknown key \"" + k +
                                 "\" in a list reference (expected list, take)");
        if (!v["list"].is_string()) throw FieldError("\"list\" must name a list");
        std::string name = v["list"].get<std::string>();
        if (!lists_) {
            std::ifstream in(src_.lists);
            if (src_.lists.empty() || !in)
                throw FieldError("no lists file for the list \"" + name + "\"");
            std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            try {
                lists_ = json::parse(text, nullptr, true, true);
            } catch (const json::parse_error& e) {
                throw FieldError(src_.lists.filename().string() + ": not valid JSON at " +
                                 line_col(text, e.byte) + ": " + strip_prefix(e.what()));
            }
        }
        if (!lists_->is_object() || !lists_->contains(name) || !(*lists_)[name].is_array())
            throw FieldError("no list \"" + name + "\" in " + src_.lists.filename().string());
        const json& list = (*lists_)[name];
        if (!v.contains("take")) return list;
        if (!v["take"].is_string()) throw FieldError("\"take\" must name a key of the entries");
        std::string key = v["take"].get<std::string>();
        json out = json::array();
        for (const json& entry : list) {
            if (!entry.is_object() || !entry.contains(key))
                throw FieldError("an entry of the list \"" + name + "\" has no \"" + key + "\"");
            out.push_back(entry[key]);
        }
        return out;
    }

    Scene& scene_;
    const SceneSource& src_;
    std::optional<json> lists_;
    const Registry& reg_;
    const PictureCatalog& pics_;
    std::map<std::string, json> local_templates_, shared_templates_;
    std::vector<Deferred> deferred_;
    std::vector<PendingBehaviour> pending_behaviours_;
    std::unordered_map<const Object*, std::unordered_set<std::string>> sibling_names_;
    std::set<std::string> materials_taken_;
    std::map<std::string, int> piece_kinds_;
    std::vector<LevelTally> levels_;                               // levels being built
    std::vector<std::pair<std::string, std::string>> level_roots_; // object path, level file
    Object* current_ = nullptr;
    std::string current_key_;
};

} // namespace

void load_scene(Scene& scene, const SceneSource& source, const Registry& registry,
                const PictureCatalog& pictures) {
    Loader(scene, source, registry, pictures).run();
}

} // namespace kerbside
