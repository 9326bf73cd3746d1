/*
 * Builds the object tree of a scene from a JSON document and turns the first problem it meets into
 * a LoadError naming the file, object and key. Templates and materials are registered first;
 * build() then walks the objects depth first, expands their templates, creates them and runs their
 * component loaders. References wait until the whole tree stands: deferred functions run first,
 * then behaviour fields are bound, then tiled materials are shared out. While templates merge,
 * hidden marks in the JSON record who wrote which key, so that an error can name the template at
 * fault. An object with a "level" key gets a level file built beneath it, with a tally on a stack
 * collecting the lanes, walkways and counts of its pieces.
 */
#include "platform/runtime/scene_loader.hpp"

#include "platform/runtime/components.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/runtime/json_text.hpp"
#include "platform/runtime/level.hpp"
#include "platform/runtime/registry.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace kerbside {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Where an error happened, for the message. `from` is the template that wrote the faulty part,
// empty for the file being loaded.
struct Where {
    // An empty member is left out of the message by where_text().
    std::string object, behaviour, field, from;
};

// Which template wrote what, kept inside an object's definition while templates merge: the
// template that wrote the object ({kFrom: name}) and, for keys written over it by an instance,
// who wrote each ({kKeys: {key: name}}). A name "" is the file being loaded. Both are taken out
// before the object is built.
const std::string kFrom = "\x01from";
const std::string kKeys = "\x01keys";

// An object without a mark belongs to whoever wrote what contains it, which is what callers pass
// as the fallback.
std::string own_origin(const json& def, const std::string& fallback) {
    auto f = def.find(kFrom);
    return f != def.end() && f->is_string() ? f->get<std::string>() : fallback;
}

// Looks for the mark of the key, then that of the object, then the fallback. If the loaded file
// places template car and writes only "tag", "tag" gives "" (the file) while "position" gives
// "car".
std::string key_origin(const json& def, const std::string& key, const std::string& fallback) {
    if (auto ks = def.find(kKeys); ks != def.end() && ks->is_object())
        if (auto k = ks->find(key); k != ks->end() && k->is_string()) return k->get<std::string>();
    return own_origin(def, fallback);
}

// Marks a template and every child it writes as its own.
void stamp(json& def, const std::string& name) {
    // A template of the wrong type is passed over here; expand() and build() report it with a
    // proper location.
    if (!def.is_object()) return;
    // A child that names another template is marked too, since this template wrote the reference;
    // the contents of the other template get their mark when that one is stamped.
    def[kFrom] = name;
    if (auto c = def.find("children"); c != def.end() && c->is_array())
        for (auto& child : *c)
            stamp(child, name);
}

// The origins of an object's keys, taken out of its definition.
struct Origins {
    std::string object;
    // Holds just the keys that were written over a template; of() answers for the rest with the
    // writer of the object.
    std::map<std::string, std::string> keys;
    // The result points into this object, so it must not outlive it; build() keeps such references
    // while it handles an object's keys.
    const std::string& of(const std::string& key) const {
        auto it = keys.find(key);
        return it == keys.end() ? object : it->second;
    }
};

// Strips the marks of this one object, not of its children, which build() handles when it reaches
// them. It has to run before build() walks the keys, or the marks would be rejected as unknown
// components.
Origins take_origins(json& def, const std::string& inherited) {
    Origins o{own_origin(def, inherited), {}};
    if (auto ks = def.find(kKeys); ks != def.end() && ks->is_object())
        for (auto& [k, v] : ks->items())
            if (v.is_string()) o.keys[k] = v.get<std::string>();
    def.erase(kFrom);
    def.erase(kKeys);
    return o;
}

// Far past the few thousand objects of the largest level; templates that place templates many
// times over could otherwise build millions.
constexpr std::size_t kObjectLimit = 100'000;

// The keys build() handles by itself; other keys need a registered component loader. "piece" is
// not listed because build() erases it first, nor is "materials", which take_materials() removes
// from a template.
const std::set<std::string, std::less<>> kObjectKeys = {
    "name",  "tag",      "active",     "position", "rotation",
    "scale", "children", "behaviours", "template", "level"};

// True when `def` has a trigger collider (a zone).
bool has_trigger(const json& def) {
    if (!def.contains("collider")) return false;
    const json& c = def["collider"];
    // Comparing as JSON values accepts a literal true alone and does not throw on another type:
    // "trigger": "yes" or 1 is no trigger here.
    auto trigger = [](const json& one) {
        return one.is_object() && one.value("trigger", json(false)) == json(true);
    };
    // A collider may be one object or a list of them; one trigger in the list makes the object a
    // zone.
    if (c.is_array()) {
        for (auto& one : c)
            if (trigger(one)) return true;
        return false;
    }
    return trigger(c);
}

// Holds the state of a single load and is used for one run(). The current_ members describe the
// component being loaded, so that defer() can record where a later error belongs.
class Loader final : public LoadContext {
public:
    Loader(Scene& scene, const SceneSource& src, const Registry& reg, const PictureCatalog& pics)
        : scene_(scene), src_(src), reg_(reg), pics_(pics) {}

    Scene& scene() override { return scene_; }
    void defer(std::function<void(BindContext&)> fn) override {
        // Copied now, because current_ and its key will have moved on to other objects by the time
        // the function runs.
        deferred_.push_back({current_, current_key_, current_from_, std::move(fn)});
    }

    // The order of the passes matters: each one relies on what the earlier ones have put into the
    // scene.
    void run() {
        json doc = parse_json_text(src_.text, src_.label);
        if (!doc.is_object()) fail({}, "expected an object with \"objects\"");
        for (auto& [key, v] : doc.items())
            if (key != "objects" && key != "materials" && key != "templates")
                fail({}, "unknown key \"" + key + "\" (expected objects, materials, templates)");
        if (doc.contains("templates")) {
            if (!doc["templates"].is_object())
                fail({}, "\"templates\" must be an object of named templates");
            for (auto& [name, t] : doc["templates"].items()) {
                // Works on a copy, which then carries the marks and loses its materials on first
                // use; `doc` stays as it was read.
                json& local = local_templates_[name] = t;
                stamp(local, name);
                template_files_[name] = src_.label;
            }
        }
        // Loaded before any object, so that the scene's own materials are in place when a template
        // brings one of the same name and has to give way.
        if (doc.contains("materials")) load_materials(doc["materials"]);
        if (!doc.contains("objects") || !doc["objects"].is_array())
            fail({}, "expected \"objects\": an array of objects");
        for (auto& o : doc["objects"])
            build(o, nullptr, 0, "");
        // The list must not grow while it is walked, so a deferred function may not call defer()
        // itself.
        for (auto& d : deferred_) {
            // Relative paths start at the object whose component asked, not at the scene root.
            Context ctx(*this, d.object);
            try {
                d.fn(ctx);
            } catch (const FieldError& e) {
                fail({d.object->path(), "", d.key, d.from}, e.what());
            }
        }
        // Binding starts after the last deferred function, so a field sees components whose own
        // references are already resolved.
        for (auto& p : pending_behaviours_)
            bind(p);
        // Comes last because it reads each mesh's material and world scale, which must be final by
        // now.
        tile_materials();
    }

private:
    struct Deferred {
        // Stays valid for the whole load, since the scene keeps its objects allocated until it
        // goes itself.
        Object* object;
        std::string key, from;
        std::function<void(BindContext&)> fn;
    };
    struct PendingBehaviour {
        Behaviour* behaviour;
        const BehaviourType* type;
        // A copy, because the expanded definition it comes from is local to build() and gone
        // before bind() runs.
        json fields;
        std::string from;
    };

    // What a binder may ask of the loader: objects by path from `base`, materials of the scene,
    // and whether a picture exists.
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

    // "scenes/x.json: object /A, behaviour B, field F", or for what a template wrote
    // "templates/car.json: template car, object /Hall/Car1 in scenes/garage.json, field mesh".
    std::string where_text(const Where& w) const {
        std::string s = src_.label;
        auto t = template_files_.find(w.from);
        // A writer with no known file is reported as the loaded file.
        if (!w.from.empty() && t != template_files_.end()) {
            s = t->second + ": template " + w.from;
            if (!w.object.empty()) s += ", object " + w.object;
            // A template written inside the loaded file has the same label, so the file is not
            // named twice: "scenes/x.json: template car, object /A".
            if (t->second != src_.label) s += " in " + src_.label;
        } else if (!w.object.empty()) {
            s += ": object " + w.object;
        }
        if (!w.behaviour.empty()) s += ", behaviour " + w.behaviour;
        if (!w.field.empty()) s += ", field " + w.field;
        return s;
    }
    [[noreturn]] void fail(const Where& w, const std::string& what) {
        throw LoadError(where_text(w) + level_context(w.object) + ": " + what);
    }
    // ", level levels/lesson_1.json, piece Mill St stop" for an object inside a level.
    std::string level_context(const std::string& path) const {
        // Roots are entered as their levels start, so for a level within a level the outer one
        // comes first and is the one reported.
        for (auto& [root, file] : level_roots_) {
            // The match includes the slash: with root "/Town", neither "/Town" itself nor
            // "/Town2/A" is inside the level, but "/Town/Depot/Sign" is, as part of piece "Depot".
            if (path.size() <= root.size() + 1 || path.compare(0, root.size() + 1, root + "/") != 0)
                continue;
            std::string rest = path.substr(root.size() + 1);
            return " (level " + file + ", piece " + rest.substr(0, rest.find('/')) + ")";
        }
        return "";
    }

    // "/A/B" from the scene root; "B", "./B", "../B" from `base`. Going up from a root object
    // reaches the scene root, whose children are the root objects.
    Object* resolve(Object* base, std::string_view path) {
        if (path.empty()) return nullptr;
        if (path[0] == '/') return scene_.find(path);
        Object* at = base;
        // `at` is null exactly while `at_root` is true: the scene root is no object, so it needs a
        // flag of its own.
        bool at_root = base == nullptr;
        std::size_t pos = 0;
        // The `<=` lets a trailing slash through as one last empty part, which is skipped: "B/"
        // finds the same object as "B". From /UI/Panel, "../Button" steps up to /UI and then down
        // to /UI/Button.
        while (pos <= path.size()) {
            std::size_t end = path.find('/', pos);
            if (end == std::string_view::npos) end = path.size();
            std::string_view part = path.substr(pos, end - pos);
            if (part == "..") {
                // There is nothing above the scene root, so one ".." too many finds nothing
                // instead of stopping at the top.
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
        // A path that ends on the scene root, such as ".." from a root object, names no object.
        return at_root ? nullptr : at;
    }

    // `keep_existing`: a template's materials give way to the scene's own of the same name.
    void load_materials(const json& mats, bool keep_existing = false,
                        const std::string& from = "") {
        if (!mats.is_object())
            fail({"", "", "", from}, "\"materials\" must be an object of named materials");
        for (auto& [name, m] : mats.items()) {
            Where w{"", "", "material " + name, from};
            if (!m.is_object()) fail(w, "expected {\"color\": ..., \"picture\": ...}");
            // The material already there may come from the file or from a template used earlier;
            // either way the first one stays. Replacing it would also free it through
            // add_material() and leave pointers to it dangling.
            if (keep_existing && scene_.material(name)) continue;
            Material mat;
            mat.name = name;
            // parse_color() and the checks below throw a FieldError without a location; the catch
            // adds the material's name and writer.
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
                    } else if (k == "tile") {
                        auto metres = [](const json& e) {
                            // Zero is allowed and means that the picture is not repeated along
                            // that axis.
                            return e.is_number() && std::isfinite(e.get<double>()) &&
                                   e.get<double>() >= 0 && e.get<double>() <= 1000;
                        };
                        if (!v.is_array() || v.size() != 2 || !metres(v[0]) || !metres(v[1]))
                            throw FieldError("expected [metres across, metres up] (0 to 1000, 0: "
                                             "stretched), got " +
                                             describe_json(v));
                        mat.tile = {v[0].get<float>(), v[1].get<float>()};
                    } else
                        throw FieldError("unknown key \"" + k +
                                         "\" (expected color, picture, emissive, shine, tile)");
                }
            } catch (const FieldError& e) {
                fail(w, e.what());
            }
            scene_.add_material(std::move(mat));
        }
    }

    // Each mesh of a tiled material gets the copy of it whose picture repeats as often as the
    // mesh's size (at load) holds the tile, to a tenth. Across: a box's longer side (its long faces
    // take the picture's width along it), a plane's X, round a cylinder its circumference; up: the
    // Y extent (a plane's Z). Copies are shared by the meshes of one count.
    void tile_materials() {
        for (Object* o : scene_.objects_in_order()) {
            // get() returns the first match, so an object with several meshes has just that one
            // tiled.
            auto* mesh = o->get<Mesh>();
            if (!mesh || !mesh->material || mesh->shape == Shape::Model) continue;
            const Material& m = *mesh->material;
            // One positive side is enough to tile; the other axis then keeps a count of 1.
            if (m.picture.empty() || (m.tile.x <= 0 && m.tile.y <= 0)) continue;
            // The world scale includes that of the parents, so the same template placed under a
            // larger parent repeats its picture more often.
            const Vec3 s = o->world().scale;
            const bool round = mesh->shape == Shape::Cylinder || mesh->shape == Shape::Cone;
            // A box scaled 6 x 3 x 0.2 with a tile of [2, 1.5] is 6 across and 3 up, so its
            // picture repeats 3 times across and 2 times up. The absolute values keep mirrored
            // objects from giving negative counts.
            const float across = mesh->shape == Shape::Box
                                     ? std::max(std::abs(s.x), std::abs(s.z))
                                     : std::abs(s.x) * (round ? 3.14159265f : 1.0f);
            const float up = std::abs(mesh->shape == Shape::Plane ? s.z : s.y);
            // The name rounds to a tenth and keeps to 1 .. 512 (also for a size that is no
            // number); meshes whose counts round alike share the copy.
            auto times = [](float size, float tile) { return tile > 0 ? size / tile : 1.0f; };
            const float nx = times(across, m.tile.x), ny = times(up, m.tile.y);
            const std::string name = tiled_picture_name(m.name, nx, ny);
            Material* copy = scene_.material(name);
            // The name holds the rounded counts, so looking it up finds a copy an earlier mesh has
            // made and spares a second one.
            if (!copy) {
                Material t = m;
                t.name = name;
                t.picture = Picture{tiled_picture_name(m.picture.name, nx, ny)};
                // The repeat is now part of the picture's name, so the copy has no tile left to
                // apply.
                t.tile = {};
                copy = &scene_.add_material(std::move(t));
            }
            mesh->material = copy;
        }
    }

    json* find_template(const std::string& name) {
        // Templates in the loaded file win over template files of the same name. The pointers
        // returned stay good while more templates are added, as a std::map does not move its
        // entries; expand() depends on that when it recurses.
        if (auto it = local_templates_.find(name); it != local_templates_.end()) return &it->second;
        if (auto it = shared_templates_.find(name); it != shared_templates_.end())
            return &it->second;
        // A name becomes part of a path only when it is a plain one; others count as not found.
        if (src_.templates.empty() || !plain_file_name(name)) return nullptr;
        fs::path file = src_.templates / (name + ".json");
        std::error_code ec;
        // symlink_status() does not follow links, so a link whose target is gone counts as present
        // and goes on to read_json_file(). With `ec` passed, a failed query is no exception here.
        if (!fs::exists(fs::symlink_status(file, ec))) return nullptr;
        // Kept for the rest of the load, so a template file is read once however many objects use
        // it.
        json& t = shared_templates_[name] = read_json_file(file, file.string());
        stamp(t, name);
        template_files_[name] = file.string();
        return &t;
    }

    // Objects merge key by key; children merge by name (new names are appended); anything else
    // in the instance replaces the template's. `over_from` is who wrote `over` when it carries no
    // mark of its own.
    static void merge_def(json& base, const json& over, const std::string& over_from) {
        std::string from = own_origin(over, over_from);
        for (auto& [k, v] : over.items()) {
            // The marks of `over` must not replace those of `base`; they are carried across key by
            // key below instead.
            if (k == kFrom || k == kKeys) continue;
            std::string key_from = key_origin(over, k, from);
            json& keys = base[kKeys];
            if (!keys.is_object()) keys = json::object();
            // The latest writer takes the whole key, even when it changes one setting in it. If an
            // instance writes just the colour of a template's mesh, errors in "mesh" name the
            // instance from then on.
            keys[k] = key_from;
            if (k == "children" && base.contains("children") && base["children"].is_array() &&
                v.is_array()) {
                // Children of the template that are not mentioned stay as they are. A matched
                // child may still hold an unexpanded "template"; the new keys join it and win when
                // build() expands that child later.
                for (auto& child : v) {
                    bool merged = false;
                    if (child.is_object() && child.contains("name"))
                        for (auto& bc : base["children"])
                            if (bc.is_object() && bc.value("name", json()) == child["name"]) {
                                merge_def(bc, child, key_from);
                                merged = true;
                                break;
                            }
                    // A child that is no object or has no name is appended as well, and build()
                    // rejects it with a location.
                    if (!merged) {
                        base["children"].push_back(child);
                        // Marked now, because a later merge can credit "children" as a whole to
                        // another writer while this child is still the work of this one.
                        if (child.is_object() && !child.contains(kFrom))
                            base["children"].back()[kFrom] = key_from;
                    }
                }
            } else if (v.is_object() && base.contains(k) && base[k].is_object()) {
                merge_value(base[k], v);
            } else {
                // Arrays are replaced whole: an instance that writes "behaviours" must list all it
                // wants, not just the additions. A null is stored like any other value and does
                // not remove the key.
                base[k] = v;
            }
        }
    }

    // A component's settings merge key by key.
    static void merge_value(json& base, const json& over) {
        // Merges objects at any depth; where either side is not an object, the value of `over`
        // wins.
        for (auto& [k, v] : over.items()) {
            if (v.is_object() && base.contains(k) && base[k].is_object())
                merge_value(base[k], v);
            else
                base[k] = v;
        }
    }

    // A template's materials reach the scene the first time it is used; they are taken out of
    // the template then, so that its later copies stay small.
    void take_materials(const std::string& name, json& t) {
        // The name is entered on the first call even when the template has no materials, so later
        // uses return at once.
        if (!materials_taken_.insert(name).second) return;
        if (!t.is_object() || !t.contains("materials")) return;
        json mats = std::move(t["materials"]);
        t.erase("materials");
        load_materials(mats, true, name);
    }

    // `from`: who wrote `def` when it carries no mark of its own.
    json expand(const json& def, const std::string& where, int depth, const std::string& from) {
        // Resolves the template of this object alone; children that name templates are left for
        // build() to expand one by one.
        if (!def.is_object() || !def.contains("template")) return def;
        Where w{where, "", "template", own_origin(def, from)};
        // Ends a template that uses itself, directly or through others, with an error instead of
        // endless recursion.
        if (depth > 16) fail(w, "templates nest too deeply (a template that uses itself?)");
        if (!def["template"].is_string()) fail(w, "\"template\" must be a template name");
        std::string name = def["template"].get<std::string>();
        json* t = find_template(name);
        if (!t && !plain_file_name(name))
            fail(w, "unknown template \"" + name +
                        "\" (a template file is named by letters, digits, _ and - only)");
        if (!t) fail(w, "unknown template \"" + name + "\"");
        if (!t->is_object()) fail(w, "template \"" + name + "\" must be an object");
        // Must come before the template is copied below, or "materials" would end up in the object
        // and be rejected as an unknown key.
        take_materials(name, *t);
        // The template is completed first and the instance laid over it. For an object using taxi,
        // where taxi uses car, the result starts as car, takes the keys of taxi and then those of
        // the object.
        json out = expand(*t, where, depth + 1, name);
        json over = def;
        over.erase("template");
        merge_def(out, over, from);
        return out;
    }

    // `inherited`: who wrote the array `raw` is in, for an object that carries no mark of its own.
    void build(const json& raw, Object* parent, int depth, const std::string& inherited) {
        std::string parent_path = parent ? parent->path() : "";
        if (!raw.is_object())
            fail({parent_path + "/?", "", "", inherited},
                 "expected an object, got " + describe_json(raw));
        // The path for messages until the object exists. It is read before expansion, so a name
        // that only the template supplies shows as "?".
        std::string guess =
            parent_path + "/" +
            (raw.contains("name") && raw["name"].is_string() ? raw["name"].get<std::string>()
                                                             : std::string("?"));
        Where raw_where{guess, "", "", own_origin(raw, inherited)};
        // Bounds the recursion through children, which expand() does not see because it restarts
        // its own count for each object.
        if (depth > 64) fail(raw_where, "objects nest too deeply");
        // Counts before creating: object 100,000 is still built and the next one fails.
        if (++objects_built_ > kObjectLimit)
            fail(raw_where, "the scene holds more than " + std::to_string(kObjectLimit) +
                                " objects (templates that place themselves over and over?)");
        // Tested before expansion, since afterwards nothing would tell whether "piece" came from
        // the template or from the placement.
        if (raw.contains("piece") && raw.contains("template"))
            fail(raw_where, "\"piece\" belongs in the piece's template, not in a placement");
        json def = expand(raw, guess, 0, inherited);
        Origins origin = take_origins(def, inherited);
        std::vector<PieceLane> lanes;
        std::vector<PieceWalkway> walkways;
        if (def.contains("piece")) {
            // Outside a level "piece" is dropped unread, so a piece template can also be placed in
            // a plain scene.
            if (!levels_.empty()) lanes = tally(def["piece"], guess, origin.of("piece"), walkways);
            def.erase("piece");
        }
        // Asked for only while a level is being built; a zone elsewhere may go without a tag.
        // "Untagged" is the default tag of an object and counts as none.
        if (!levels_.empty() && has_trigger(def) &&
            (!def.contains("tag") || def["tag"] == json("Untagged")))
            fail({guess, "", "", origin.of("collider")},
                 "a zone (a trigger collider) needs a \"tag\" that says what it is");
        Where name_where{guess, "", "", origin.of("name")};
        if (!def.contains("name") || !def["name"].is_string() ||
            def["name"].get<std::string>().empty())
            fail(name_where, "every object needs a \"name\" text");
        std::string name = def["name"].get<std::string>();
        // The slash separates the parts of a path, so no lookup could reach such a name.
        if (name.find('/') != std::string::npos)
            fail(name_where, "an object name cannot contain '/'");
        // Path lookups stop at the first match, which would make a second object of that name
        // unreachable. A null parent collects the names of the root objects.
        if (!sibling_names_[parent].insert(name).second)
            fail({parent_path + "/" + name, "", "", origin.of("name")},
                 "two objects with the same name under one parent");

        Object& obj = scene_.create(name, parent);
        // Stored in the piece's own frame for now. Its transform is set further down, so
        // place_lanes() converts the points when all the pieces stand.
        if (!lanes.empty()) levels_.back().lanes.push_back({&obj, std::move(lanes)});
        if (!walkways.empty()) levels_.back().walkways.push_back({&obj, std::move(walkways)});
        current_ = &obj;
        Where w{obj.path()};
        try {
            // `from` is set ahead of each key so that an exception is blamed on the writer of that
            // key.
            w.from = origin.of("tag");
            if (def.contains("tag")) obj.set_tag(FieldCodec_text(def["tag"], "tag"));
            w.from = origin.of("active");
            if (def.contains("active")) {
                if (!def["active"].is_boolean())
                    throw FieldError("\"active\" must be true or false");
                obj.set_active(def["active"].get<bool>());
            }
            w.field = "position";
            w.from = origin.of("position");
            if (def.contains("position")) obj.local().position = parse_vec3(def["position"]);
            w.field = "rotation";
            w.from = origin.of("rotation");
            if (def.contains("rotation")) obj.local().rotation = parse_rotation(def["rotation"]);
            w.field = "scale";
            w.from = origin.of("scale");
            if (def.contains("scale")) {
                const json& s = def["scale"];
                // A single number scales evenly: 2 becomes [2, 2, 2].
                obj.local().scale =
                    s.is_number() ? parse_vec3(json::array({s, s, s})) : parse_vec3(s);
            }
            w.field.clear();
        } catch (const FieldError& e) {
            fail(w, e.what());
        }
        // A nlohmann::json object is sorted by key, so loaders run in alphabetical order and not
        // in the order of the file. A loader that needs another component or object has to use
        // defer().
        for (auto& [key, v] : def.items()) {
            if (kObjectKeys.count(key)) continue;
            const ComponentLoader* loader = reg_.component(key);
            if (!loader) fail({obj.path(), "", "", origin.of(key)}, "unknown key \"" + key + "\"");
            current_ = &obj;
            // Read by defer() when the loader below calls it.
            current_key_ = key;
            current_from_ = origin.of(key);
            try {
                (*loader)(obj, v, *this);
            } catch (const FieldError& e) {
                fail({obj.path(), "", key, current_from_}, e.what());
            }
        }
        if (def.contains("behaviours")) {
            const json& bs = def["behaviours"];
            const std::string& from = origin.of("behaviours");
            w = {obj.path(), "", "", from};
            if (!bs.is_array()) fail(w, "\"behaviours\" must be an array");
            for (auto& b : bs) {
                if (!b.is_object() || !b.contains("type") || !b["type"].is_string())
                    fail(w, "each behaviour needs a \"type\"");
                std::string type_name = b["type"].get<std::string>();
                const BehaviourType* type = reg_.behaviour(type_name);
                if (!type) fail(w, "unknown behaviour \"" + type_name + "\"");
                Where bw{obj.path(), type_name, "", from};
                // Unknown keys are refused so that a misspelled "enabled" or "fields" is not
                // silently ignored.
                for (auto& [k, v] : b.items())
                    if (k != "type" && k != "fields" && k != "enabled")
                        fail(bw, "unknown key \"" + k + "\" (expected type, fields, enabled)");
                json fields = b.value("fields", json::object());
                if (!fields.is_object()) fail(bw, "\"fields\" must be an object");
                // Created now but filled in by bind() later, as its fields may point to objects
                // that do not exist yet.
                Behaviour& beh = type->create(obj);
                if (b.contains("enabled")) {
                    if (!b["enabled"].is_boolean()) fail(bw, "\"enabled\" must be true or false");
                    beh.set_enabled(b["enabled"].get<bool>());
                }
                pending_behaviours_.push_back({&beh, type, fields, from});
            }
        }
        // The level comes before the object's own children, so a child that repeats a name used by
        // the level is the one reported.
        if (def.contains("level")) build_level(def["level"], obj, depth, origin.of("level"));
        if (def.contains("children")) {
            const std::string& from = origin.of("children");
            if (!def["children"].is_array())
                fail({obj.path(), "", "", from}, "\"children\" must be an array");
            for (auto& c : def["children"])
                build(c, &obj, depth + 1, from);
        }
    }

    // The pieces of a level file, then its route, start and end, then the count check.
    void build_level(const json& v, Object& root, int depth, const std::string& from) {
        Where w{root.path(), "", "level", from};
        if (!v.is_string() || !plain_file_name(v.get<std::string>()))
            fail(w, "expected the name of a level file in levels/ (letters, digits, _ and -)");
        std::string name = v.get<std::string>();
        std::string label = "levels/" + name + ".json";
        fs::path file = src_.levels / (name + ".json");
        std::error_code ec;
        if (src_.levels.empty() || !fs::exists(fs::symlink_status(file, ec)))
            fail(w, "no level file " + label);
        json doc = read_json_file(file, label);
        // The callback tells plan_level() what a name stands for: 0 no such template, 1 a template
        // without "piece", 2 a piece. Answers are cached because each one expands a full copy of
        // the template.
        LevelPlan plan = plan_level(doc, label, [this](const std::string& piece) {
            auto known = piece_kinds_.find(piece);
            if (known != piece_kinds_.end()) return known->second;
            json* t = find_template(piece);
            int kind = !t ? 0 : expand(*t, piece, 0, "").contains("piece") ? 2 : 1;
            piece_kinds_[piece] = kind;
            return kind;
        });
        // Entered before the pieces are built and never removed, so errors from deferred functions
        // and behaviour fields still name the level and piece.
        level_roots_.emplace_back(root.path(), label);
        // From here until the matching pop, build() treats objects as parts of this level: it
        // tallies "piece" and insists on tags for zones.
        levels_.push_back({label, {}, {}});
        for (auto& p : plan.pieces)
            build(p, &root, depth + 1, from);
        // The component belongs to `root`, so the reference stays good while more objects are
        // created below.
        LevelInfo& info = root.add<LevelInfo>();
        info.file = label;
        info.title = plan.title;
        info.cell = plan.cell;
        info.counts = plan.counts;
        // Must be filled before place_lanes() and place_walkways(), which look up the place of
        // each piece in it.
        for (auto& place : plan.places)
            info.places.emplace_back(place, root.find_child(place));
        Object& route = make_child(root, "Route", label);
        for (std::size_t i = 0; i < plan.route.size(); ++i) {
            // Route points are numbered from 1: P1, P2 and so on.
            std::string point_name = "P";
            point_name += std::to_string(i + 1);
            info.route.push_back(&make_point(route, point_name, plan.route[i], root, label));
        }
        info.start = &make_point(root, "Start", plan.start, root, label);
        info.end = &make_point(root, "End", plan.end, root, label);
        // Searched before the object's own "children" are built, so only what the level has
        // created by now can be found.
        info.intro = root.find_child("Intro");
        place_lanes(levels_.back(), root, info, label);
        place_walkways(levels_.back(), root, info, label);
        info.traffic = plan.traffic;
        for (auto& pt : plan.traffic_starts) {
            // Needs info.lanes, and therefore has to follow place_lanes().
            Vec3 at = level_position(pt, root, label);
            if (!near_a_lane(info.lanes, at))
                throw LoadError(label + ": " + pt.what + ": no lane of the level passes within " +
                                "4 m of it, so no car could start there");
            info.traffic_starts.push_back(at);
        }
        check_counts(levels_.back(), plan.counts);
        // Popped before build() goes on to the object's own children, which are not pieces of this
        // level.
        levels_.pop_back();
    }

    Object& make_child(Object& parent, const std::string& name, const std::string& label) {
        // Uses the same name sets as build(), so Route, Start and End clash with equally named
        // pieces instead of hiding behind them.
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
            // The conjugate is the inverse only for a unit quaternion.
            Quat inv = rw.rotation.conjugate();
            Vec3 d = inv.rotate(tw.position - rw.position);
            // Undoes Transform::apply() in reverse order: position, rotation, then scale. This
            // needs a root scale without a zero in it.
            t.position = {d.x / rw.scale.x, d.y / rw.scale.y, d.z / rw.scale.z};
            // Keeps the heading of the target and drops any tilt.
            t.rotation = Quat::euler_degrees({0, (inv * tw.rotation).yaw_degrees(), 0});
        }
        // A heading written in the level file overrides the one taken from the target.
        if (pt.has_heading) t.rotation = Quat::euler_degrees({0, pt.heading, 0});
        Object& o = make_child(parent, name, label);
        o.local() = t;
        return o;
    }

    struct PieceLanes {
        Object* piece;
        std::vector<PieceLane> lanes;
    };
    // Like PieceLanes, still in the piece's own frame.
    struct PieceWalkways {
        Object* piece;
        std::vector<PieceWalkway> walkways;
    };
    // The running account of one level while its pieces are built; check_counts() compares it with
    // what the level file declares.
    struct LevelTally {
        std::string file;
        std::map<std::string, int> counts;
        std::map<std::string, std::string> by; // count name -> "Mill St stop 1, ..."
        std::vector<PieceLanes> lanes;
        std::vector<PieceWalkways> walkways;
    };

    // Where a point of the level lies in the level's frame.
    Vec3 level_position(const LevelPoint& pt, Object& root, const std::string& label) {
        // Finds the same position as make_point() but creates no object for it.
        if (pt.ref.empty()) return pt.at;
        Object* target = resolve(&root, pt.ref);
        if (!target)
            throw LoadError(label + ": " + pt.what + ": \"" + pt.ref +
                            "\" names no piece of the level (or no object in it)");
        return to_level(root, target->world_position());
    }

    static bool near_a_lane(const std::vector<LevelLane>& lanes, Vec3 at) {
        // Lane points were flattened to height 0 by on_level_ground(), so flattening this one
        // makes the distance purely horizontal.
        at.y = 0;
        for (auto& lane : lanes)
            for (std::size_t i = 1; i < lane.points.size(); ++i) {
                Vec3 a = lane.points[i - 1], d = lane.points[i] - a;
                // The nearest spot on the segment, held between its ends; the small minimum avoids
                // dividing by zero when two points coincide. From (3, 0, 12) to the segment (0, 0,
                // 0) - (0, 0, 10), t is 1.2, held to 1, and the distance is about 3.6 m: near
                // enough.
                float t = std::clamp(dot(at - a, d) / std::max(dot(d, d), 1e-6f), 0.0f, 1.0f);
                if (length(at - (a + d * t)) <= 4) return true;
            }
        return false;
    }

    // With the root at (10, 0, 0), turned 90 degrees and scaled by 2, the world point (14, 0, 0)
    // is 4 m off along X, which turns back to (0, 0, 4) and scales down to (0, 0, 2).
    static Vec3 to_level(Object& root, Vec3 world) {
        Transform rw = root.world();
        Vec3 d = rw.rotation.conjugate().rotate(world - rw.position);
        return {d.x / rw.scale.x, d.y / rw.scale.y, d.z / rw.scale.z};
    }

    // A piece's path points (in the frame `piece` gives them) in the level's frame, on its ground.
    static std::vector<Vec3> on_level_ground(Object& root, const Transform& piece,
                                             const std::vector<Vec3>& points) {
        std::vector<Vec3> out;
        out.reserve(points.size());
        for (Vec3 p : points) {
            // Goes from the piece's frame to the world and from there to the level's frame, so
            // pieces nested under other objects come out right.
            Vec3 lp = to_level(root, piece.apply(p));
            lp.y = 0;
            out.push_back(lp);
        }
        return out;
    }

    // The place of the piece `piece`: its nearest named ancestor.
    static std::string place_of(Object* piece, Object& root, const LevelInfo& info) {
        std::string place;
        // Walks up from the piece and keeps the first place found, so an inner place wins over an
        // outer one. The level's root is not considered, and the result is empty when no ancestor
        // is a place.
        for (Object* o = piece; o && o != &root; o = o->parent())
            for (auto& [name, obj] : info.places)
                if (obj == o && place.empty()) place = name;
        return place;
    }

    // Every piece's walkways into the level's frame, the lights of its crossings found under it.
    void place_walkways(const LevelTally& lv, Object& root, LevelInfo& info,
                        const std::string& label) {
        for (auto& [piece, ways] : lv.walkways) {
            std::string place = place_of(piece, root, info);
            Transform pw = piece->world();
            std::size_t n = 0;
            for (auto& pwk : ways) {
                // Counts from 1, for the message only.
                ++n;
                LevelWalkway way;
                way.points = on_level_ground(root, pw, pwk.points);
                way.crossing = pwk.crossing;
                way.place = place;
                if (!pwk.light.empty()) {
                    // The path starts at the piece, so two placements of one template each find
                    // their own light.
                    way.light = resolve(piece, pwk.light);
                    if (!way.light)
                        throw LoadError(label + ": piece " + piece->name() + ": walkway " +
                                        std::to_string(n) + ": \"light\": \"" + pwk.light +
                                        "\" names no object of the piece");
                }
                info.walkways.push_back(std::move(way));
            }
        }
    }

    // Every piece's lanes into the level's frame, their lights found under their piece.
    void place_lanes(const LevelTally& lv, Object& root, LevelInfo& info,
                     const std::string& label) {
        for (auto& [piece, lanes] : lv.lanes) {
            std::string place = place_of(piece, root, info);
            // Read here and not in build(), because by now the piece and all its parents have
            // their final transforms.
            Transform pw = piece->world();
            std::size_t n = 0;
            for (auto& pl : lanes) {
                ++n;
                LevelLane lane;
                lane.points = on_level_ground(root, pw, pl.points);
                lane.rule = pl.rule;
                lane.stop = pl.stop;
                lane.turn = pl.turn;
                lane.limit_kmh = pl.limit_kmh;
                lane.place = place;
                // A lane without a light is fine; one that names a light which cannot be found
                // stops the load.
                if (!pl.light.empty()) {
                    lane.light = resolve(piece, pl.light);
                    if (!lane.light)
                        throw LoadError(label + ": piece " + piece->name() + ": lane " +
                                        std::to_string(n) + ": \"light\": \"" + pl.light +
                                        "\" names no object of the piece");
                }
                info.lanes.push_back(std::move(lane));
            }
        }
    }

    std::vector<PieceLane> tally(const json& piece, const std::string& where,
                                 const std::string& from, std::vector<PieceWalkway>& walkways) {
        // Pieces count towards the innermost level being built, so the caller must make sure that
        // there is one.
        LevelTally& lv = levels_.back();
        Where w{where, "", "", from};
        if (!piece.is_object()) fail(w, "\"piece\" must be {\"counts\": {...}}");
        for (auto& [k, v] : piece.items())
            if (k != "counts" && k != "lanes" && k != "walkways")
                fail(w,
                     "unknown key \"" + k + "\" in \"piece\" (expected counts, lanes, walkways)");
        std::vector<PieceLane> lanes;
        if (piece.contains("lanes")) {
            try {
                lanes = read_piece_lanes(piece["lanes"]);
            } catch (const FieldError& e) {
                fail(w, e.what());
            }
        }
        if (piece.contains("walkways")) {
            try {
                walkways = read_piece_walkways(piece["walkways"]);
            } catch (const FieldError& e) {
                fail(w, e.what());
            }
        }
        if (!piece.contains("counts")) return lanes;
        if (!piece["counts"].is_object()) fail(w, "\"counts\" must be an object of numbers");
        for (auto& [k, v] : piece["counts"].items()) {
            if (!is_count(v)) fail(w, "count \"" + k + "\" must be a whole number, 0 or more");
            // A zero leaves no entry, which check_counts() reads as zero anyway, and keeps the
            // piece out of the list in the message.
            if (v.get<int>() == 0) continue;
            // Each count is at most a million; the sum saturates rather than wrapping.
            int& sum = lv.counts[k];
            // Added up as long long: 2,147,000,000 plus 1,000,000 would pass the largest int and
            // gives 2,147,483,647 instead.
            sum = static_cast<int>(std::min<long long>(1LL * sum + v.get<int>(), INT32_MAX));
            // Uses the last part of the path: after "/Town/Mill St stop" with 1 and "/Town/Depot"
            // with 2 the text is "Mill St stop 1, Depot 2".
            std::string& by = lv.by[k];
            by += (by.empty() ? "" : ", ") + where.substr(where.rfind('/') + 1) + " " +
                  std::to_string(v.get<int>());
        }
        return lanes;
    }

    static void check_counts(const LevelTally& lv, const std::map<std::string, int>& declared) {
        // Names from both sides, so that a count declared without pieces is caught as well as
        // pieces that count something undeclared.
        std::set<std::string> names;
        for (auto& [k, n] : declared)
            names.insert(k);
        for (auto& [k, n] : lv.counts)
            names.insert(k);
        for (auto& k : names) {
            auto d = declared.find(k);
            auto c = lv.counts.find(k);
            // A missing name is worth 0, so declaring 0 of something that no piece counts is no
            // error.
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

    // Accepts {"quat": [x, y, z, w]}, a single number for a turn around Y, or three Euler angles
    // in degrees.
    static Quat parse_rotation(const json& v) {
        if (v.is_object() && v.contains("quat")) {
            const json& q = v["quat"];
            if (!q.is_array() || q.size() != 4) throw FieldError("\"quat\" must be [x, y, z, w]");
            for (auto& e : q)
                if (!e.is_number() || !std::isfinite(e.get<float>()))
                    throw FieldError("\"quat\" must be [x, y, z, w]");
            // Taken as written and not normalized, so the file has to give a unit quaternion;
            // Quat::rotate() relies on it.
            return {q[0].get<float>(), q[1].get<float>(), q[2].get<float>(), q[3].get<float>()};
        }
        // 90 becomes [0, 90, 0], which turns an object that looks down +Z to look down +X.
        if (v.is_number()) return Quat::euler_degrees(parse_vec3(json::array({0, v, 0})));
        return Quat::euler_degrees(parse_vec3(v));
    }

    void bind(PendingBehaviour& p) {
        Object& obj = p.behaviour->object();
        const std::string& tname = p.type->name;
        // Runs before the loop over the type's fields, so a misspelled field is reported under the
        // name in the file and not as a missing one.
        for (auto& [k, v] : p.fields.items())
            if (!p.type->field(k)) fail({obj.path(), tname, k, p.from}, "no such field");
        Context ctx(*this, &obj);
        for (auto& f : p.type->fields) {
            auto it = p.fields.find(f.name);
            if (it == p.fields.end()) {
                // The binder is not called for an absent optional field, so the member keeps the
                // value it was created with.
                if (f.options.optional) continue;
                fail({obj.path(), tname, f.name, p.from}, "missing");
            }
            try {
                // The list is looked up inside the try, so an error in it also names this
                // behaviour and field.
                f.bind(*p.behaviour, shared_list(*it), ctx);
            } catch (const FieldError& e) {
                fail({obj.path(), tname, f.name, p.from}, e.what());
            }
        }
    }

    // A field value {"list": name[, "take": key]} is the named list of the lists file (or that key
    // of each of its entries); any other value is itself.
    json shared_list(const json& v) {
        // An object with a "list" key is taken as a reference whatever the field's type is. Only
        // the field value itself is examined, not values nested in it.
        if (!v.is_object() || !v.contains("list")) return v;
        for (auto& [k, val] : v.items())
            if (k != "list" && k != "take")
                throw FieldError("unknown key \"" + k +
                                 "\" in a list reference (expected list, take)");
        if (!v["list"].is_string()) throw FieldError("\"list\" must name a list");
        std::string name = v["list"].get<std::string>();
        // Read on the first reference and kept, so a scene without list references needs no lists
        // file.
        if (!lists_) {
            std::error_code ec;
            if (src_.lists.empty() || !fs::exists(fs::symlink_status(src_.lists, ec)))
                throw FieldError("no lists file for the list \"" + name + "\"");
            lists_ = read_json_file(src_.lists, src_.lists.string());
        }
        if (!lists_->is_object() || !lists_->contains(name) || !(*lists_)[name].is_array())
            throw FieldError("no list \"" + name + "\" in " + src_.lists.filename().string());
        const json& list = (*lists_)[name];
        if (!v.contains("take")) return list;
        if (!v["take"].is_string()) throw FieldError("\"take\" must name a key of the entries");
        std::string key = v["take"].get<std::string>();
        json out = json::array();
        // With entries {"name": "A", "size": 3} and {"name": "B", "size": 5}, taking "size" gives
        // [3, 5]. One entry without the key fails the whole field, so the result lines up with the
        // list.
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
    // Local ones come from the loaded file, shared ones from template files. Both are changed
    // after loading only by take_materials().
    std::map<std::string, json> local_templates_, shared_templates_;
    std::map<std::string, std::string> template_files_; // template name -> its file, for messages
    std::vector<Deferred> deferred_;
    std::vector<PendingBehaviour> pending_behaviours_;
    // The names used under each parent, with null for the scene root; filled by build() and
    // make_child() alike.
    std::unordered_map<const Object*, std::unordered_set<std::string>> sibling_names_;
    std::set<std::string> materials_taken_;
    std::map<std::string, int> piece_kinds_;
    // Works as a stack with the innermost level last; empty outside any level.
    std::vector<LevelTally> levels_;                               // levels being built
    std::vector<std::pair<std::string, std::string>> level_roots_; // object path, level file
    Object* current_ = nullptr;
    std::string current_key_, current_from_;
    std::size_t objects_built_ = 0;
};

} // namespace

// Fills `scene` but does not call its begin(), which is left to the caller. After an exception the
// objects built so far are still in the scene.
void load_scene(Scene& scene, const SceneSource& source, const Registry& registry,
                const PictureCatalog& pictures) {
    try {
        Loader(scene, source, registry, pictures).run();
    } catch (const nlohmann::json::exception& e) {
        // Every value is checked before it is read; should one slip through, it is still this
        // file's error and not the end of the game.
        throw LoadError(source.label + ": " + e.what());
    }
}

} // namespace kerbside
