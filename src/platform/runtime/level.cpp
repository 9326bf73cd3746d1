/*
 * Turns a parsed level document into a LevelPlan: JSON objects to build for the pieces, and points
 * for the route, start, end and traffic. plan_level makes one Planner per document, and run()
 * checks the keys, fills the plan step by step and moves it out. The cell size is read before any
 * position, since cells are multiplied by it, and the pieces come before the intro because both
 * draw on one set of taken names. read_piece_walkways and read_piece_lanes work apart from the
 * Planner: they check what a piece declares in its own frame and throw FieldError rather than
 * LoadError.
 */
#include "platform/runtime/level.hpp"

#include "platform/runtime/engine.hpp"
#include "platform/runtime/schema.hpp"

#include <cmath>
#include <set>

namespace kerbside {

using nlohmann::json;

namespace {

// Keys of a placement that are the level's own; every other key overrides the piece.
const std::set<std::string, std::less<>> kPlacementKeys = {"piece", "cell", "at", "heading",
                                                           "place"};

// Holds what the steps of one level share. It serves a single run(): afterwards the plan has been
// moved out, while the names taken are still remembered and would clash with a second document's.
class Planner {
public:
    Planner(const std::string& file, const std::function<int(const std::string&)>& is_piece)
        : file_(file), is_piece_(is_piece) {}

    LevelPlan run(const json& doc) {
        if (!doc.is_object()) fail("", "expected an object with \"pieces\", \"route\", \"start\"");
        // Refused before anything is read, so that a misspelt optional key such as "trafic" is an
        // error and not a setting quietly left at its default.
        for (auto& [k, v] : doc.items())
            if (k != "title" && k != "cell" && k != "counts" && k != "pieces" && k != "route" &&
                k != "start" && k != "end" && k != "intro" && k != "traffic" &&
                k != "traffic starts")
                fail("", "unknown key \"" + k +
                             "\" (expected title, cell, counts, pieces, route, start, end, intro, "
                             "traffic, traffic starts)");
        if (doc.contains("title")) {
            if (!doc["title"].is_string()) fail("", "\"title\" must be a text");
            plan_.title = doc["title"].get<std::string>();
        }
        if (doc.contains("cell")) {
            const json& c = doc["cell"];
            // Written as !(x > 0) so that a NaN is refused along with 0 and negatives; infinity
            // would pass that test and needs isfinite. The type is tested first because
            // get<float>() throws the JSON library's own error on a text.
            if (!c.is_number() || !(c.get<float>() > 0) || !std::isfinite(c.get<float>()))
                fail("", "\"cell\" must be the size of a grid cell in metres, more than 0");
            plan_.cell = c.get<float>();
        }
        // Only the totals the level declares are recorded here; what the pieces themselves count
        // is not looked at by the Planner.
        if (doc.contains("counts")) {
            if (!doc["counts"].is_object()) fail("", "\"counts\" must be an object of numbers");
            for (auto& [k, v] : doc["counts"].items()) {
                if (!is_count(v)) fail("", "count \"" + k + "\" must be a whole number, 0 or more");
                // is_count has bounded the value at a million, so it fits an int.
                plan_.counts[k] = v.get<int>();
            }
        }
        if (!doc.contains("pieces") || !doc["pieces"].is_array())
            fail("", "expected \"pieces\": an array of placed pieces");
        // Counts from 1, so the first entry of the array is "piece 1" in messages and in the names
        // of unnamed pieces.
        std::size_t n = 0;
        for (auto& p : doc["pieces"])
            place(p, ++n);
        if (doc.contains("route")) {
            if (!doc["route"].is_array()) fail("", "\"route\" must be an array of points");
            std::size_t i = 0;
            for (auto& r : doc["route"])
                plan_.route.push_back(point(r, "route point " + std::to_string(++i)));
        }
        if (doc.contains("traffic")) {
            long long cars = 0;
            if (!integer_in(doc["traffic"], 0, kMaxLevelTraffic, cars))
                fail("", "\"traffic\" must be the number of traffic cars, 0 to " +
                             std::to_string(kMaxLevelTraffic) + ", got " +
                             describe_json(doc["traffic"]));
            // The range check has kept the number within 0 to kMaxLevelTraffic, so narrowing it
            // loses nothing.
            plan_.traffic = static_cast<int>(cars);
        }
        if (doc.contains("traffic starts")) {
            if (!doc["traffic starts"].is_array())
                fail("", "\"traffic starts\" must be an array of points");
            std::size_t i = 0;
            for (auto& r : doc["traffic starts"])
                plan_.traffic_starts.push_back(point(r, "traffic start " + std::to_string(++i)));
        }
        // Tested once both keys have been read, wherever they stand in the file. Starts without
        // traffic are accepted; "traffic": 5 with no starts, or with an empty list, is not.
        if (plan_.traffic > 0 && plan_.traffic_starts.empty())
            fail("", "a level with \"traffic\" needs \"traffic starts\": where the cars appear");
        if (!doc.contains("start")) fail("", "missing \"start\": where the drive begins");
        plan_.start = point(doc["start"], "start");
        if (!doc.contains("end")) fail("", "missing \"end\": where the drive ends");
        plan_.end = point(doc["end"], "end");
        if (doc.contains("intro")) intro(doc["intro"]);
        // A member is not moved implicitly on return; without std::move the whole plan, pieces
        // included, would be copied.
        return std::move(plan_);
    }

private:
    // An empty `piece` leaves out the middle part, giving "FILE: WHAT" instead of "FILE: piece 3
    // (block): WHAT". Being noreturn, it lets callers go on as if the check had passed, and lets
    // position() end without a return.
    [[noreturn]] void fail(const std::string& piece, const std::string& what) {
        throw LoadError(file_ + (piece.empty() ? "" : ": " + piece) + ": " + what);
    }

    // Gives the position in the level's frame from either form, for placements and points alike.
    // Exactly one of "cell" and "at" must be present.
    Vec3 position(const json& v, const std::string& where) {
        if (v.contains("cell") && v.contains("at"))
            fail(where, "give \"cell\" or \"at\", not both");
        if (v.contains("cell")) {
            const json& c = v["cell"];
            if (!c.is_array() || c.size() != 2 || !c[0].is_number() || !c[1].is_number())
                fail(where, "\"cell\" must be [column, row], got " + describe_json(c));
            // A product past a float's range is refused with the piece's position.
            return {c[0].get<float>() * plan_.cell, 0, c[1].get<float>() * plan_.cell};
        }
        if (v.contains("at")) {
            const json& a = v["at"];
            // The length is settled before the elements are looked at. A pair lies on the ground,
            // so [30, 12] becomes (30, 0, 12), while [30, 5, 12] keeps its middle number as the
            // height.
            bool numbers = a.is_array() && (a.size() == 2 || a.size() == 3);
            if (numbers)
                for (auto& e : a)
                    numbers = numbers && e.is_number();
            if (!numbers)
                fail(where, "\"at\" must be [x, z] or [x, y, z], got " + describe_json(a));
            // Numbers past a float's range are refused when the file is read.
            if (a.size() == 2) return {a[0].get<float>(), 0, a[1].get<float>()};
            return {a[0].get<float>(), a[1].get<float>(), a[2].get<float>()};
        }
        fail(where, "needs a \"cell\" or an \"at\"");
    }

    // Callers first make sure "heading" is there, because operator[] on a const JSON object must
    // not be given a missing key. The angle is not wrapped: 450 stays 450.
    float heading(const json& v, const std::string& where) {
        const json& h = v["heading"];
        if (!h.is_number() || !std::isfinite(h.get<float>()))
            fail(where, "\"heading\" must be degrees, got " + describe_json(h));
        return h.get<float>();
    }

    // Rewrites one placement as an ordinary scene object. As the third entry, {"piece": "block",
    // "at": [30, 12], "heading": 90, "scale": [1, 2, 1]} becomes template "block", name "block 3",
    // position [30, 0, 12], rotation 90, with the scale carried over.
    void place(const json& p, std::size_t n) {
        std::string where = "piece " + std::to_string(n);
        if (!p.is_object() || !p.contains("piece") || !p["piece"].is_string())
            fail(where, "expected {\"piece\": NAME, \"cell\" or \"at\": ...}");
        std::string piece = p["piece"].get<std::string>();
        where += " (" + piece + ")";
        // The number is the entry's place among all pieces, not among those of its kind, so
        // inserting a piece earlier in the file renames the unnamed ones after it.
        std::string name = piece + " " + std::to_string(n);
        if (p.contains("place")) {
            if (!p["place"].is_string() || p["place"].get<std::string>().empty())
                fail(where, "\"place\" must be a name");
            name = p["place"].get<std::string>();
            // The slash separates a place from a child in references such as "Harbour Rd
            // junction/ExitN".
            if (name.find('/') != std::string::npos) fail(where, "a place name cannot hold '/'");
            where = "piece " + std::to_string(n) + " (" + piece + " \"" + name + "\")";
            // Only names given with "place" are listed; generated ones such as "block 3" are not.
            plan_.places.push_back(name);
        }
        // Without this check the key would be copied as an override and then silently replaced by
        // the name chosen above.
        if (p.contains("name")) fail(where, "a placed piece is named by its \"place\"");
        // fail() does not return, so the cases cannot run into one another. Any answer other than
        // 0 or 1 is taken as a piece.
        switch (is_piece_(piece)) {
        case 0:
            fail(where, "unknown piece \"" + piece + "\" (no template of that name)");
        case 1:
            fail(where, "template \"" + piece + "\" is not a piece (it declares no \"piece\")");
        default:
            break;
        }
        // Generated names are in the set too: if the first entry has the place "block 2" and the
        // second is an unnamed block, the second is refused.
        if (!names_.insert(name).second) fail(where, "two pieces with the place \"" + name + "\"");
        json obj = json::object();
        for (auto& [k, v] : p.items())
            if (!kPlacementKeys.count(k)) obj[k] = v;
        Vec3 at = position(p, where);
        // Set after the overrides are copied, so the template, name and position worked out here
        // win over keys of the same name.
        obj["template"] = piece;
        obj["name"] = name;
        obj["position"] = {at.x, at.y, at.z};
        // Without a heading nothing is written, and a "rotation" among the overrides stays as it
        // is.
        if (p.contains("heading")) obj["rotation"] = heading(p, where);
        plan_.pieces.push_back(std::move(obj));
    }

    // The level's own opening shot: a camera "Intro" at "at", looking at "look_at" (both in the
    // level's frame, metres), hidden until the lesson's intro shows it.
    void intro(const json& v) {
        const std::string what = "intro";
        if (!v.is_object() || !v.contains("at") || !v.contains("look_at"))
            fail(what, "expected {\"at\": [x, y, z], \"look_at\": [x, y, z]}");
        for (auto& [k, val] : v.items())
            if (k != "at" && k != "look_at")
                fail(what, "unknown key \"" + k + "\" (expected at, look_at)");
        // Stricter than position(): the height is required and there is no cell form. Both keys
        // are known to be present by now.
        auto point3 = [&](const char* key) {
            const json& a = v[key];
            bool ok = a.is_array() && a.size() == 3;
            if (ok)
                for (auto& e : a)
                    ok = ok && e.is_number() && std::isfinite(e.get<float>());
            if (!ok)
                fail(what,
                     std::string("\"") + key + "\" must be [x, y, z], got " + describe_json(a));
            return Vec3{a[0].get<float>(), a[1].get<float>(), a[2].get<float>()};
        };
        Vec3 at = point3("at"), look = point3("look_at");
        Vec3 d = look - at;
        float flat = std::sqrt(d.x * d.x + d.z * d.z);
        // Refused only when both the level distance and the height difference are under a
        // centimetre, as no direction could be taken from that. Looking straight down is fine:
        // from [0, 10, 0] to [0, 0, 0] gives yaw 0 and pitch 90.
        if (flat < 0.01f && std::fabs(d.y) < 0.01f)
            fail(what, "\"look_at\" must be away from \"at\"");
        constexpr float kDegrees = 57.29578f;
        // x comes before z so that 0 looks down +Z and 90 down +X, as with headings. From [8, 4,
        // -20] to [2, 1, -6] the difference is (-6, -3, 14), giving a yaw of about -23.2 and a
        // pitch of about 11.1.
        float yaw = std::atan2(d.x, d.z) * kDegrees;
        float pitch = std::atan2(-d.y, flat) * kDegrees; // positive looks down
        // Works because the pieces have already entered their names.
        if (!names_.insert("Intro").second) fail(what, "a piece's place is already called Intro");
        json cam = json::object();
        cam["name"] = "Intro";
        cam["active"] = false;
        cam["position"] = {at.x, at.y, at.z};
        cam["rotation"] = {pitch, yaw, 0.0f};
        // Over the car's own intro camera while both are shown.
        cam["camera"] = {{"depth", 11}};
        plan_.pieces.push_back(std::move(cam));
    }

    // Reads the text form or the object form. A reference is kept as text, without being looked up
    // among the places; only the object form can carry a heading.
    LevelPoint point(const json& v, const std::string& what) {
        LevelPoint pt;
        pt.what = what;
        if (v.is_string()) {
            pt.ref = v.get<std::string>();
            // An empty `ref` is how a LevelPoint says that `at` counts, so an empty text would
            // turn into the origin.
            if (pt.ref.empty()) fail(what, "a point names a place, got \"\"");
            return pt;
        }
        if (!v.is_object())
            fail(what, "expected \"Place/Child\", {\"cell\": ...}, {\"at\": ...} or "
                       "{\"place\": ...}, got " +
                           describe_json(v));
        for (auto& [k, val] : v.items())
            if (k != "cell" && k != "at" && k != "place" && k != "heading")
                fail(what, "unknown key \"" + k + "\" (expected cell, at, place, heading)");
        if (v.contains("place")) {
            if (!v["place"].is_string()) fail(what, "\"place\" must be a name");
            if (v.contains("cell") || v.contains("at"))
                fail(what, "give a \"place\" or a position, not both");
            pt.ref = v["place"].get<std::string>();
        } else {
            pt.at = position(v, what);
        }
        if (v.contains("heading")) {
            // Tells a heading of 0 apart from none given.
            pt.has_heading = true;
            pt.heading = heading(v, what);
        }
        return pt;
    }

    std::string file_;
    // A reference, not a copy: the caller's function must outlive the Planner.
    const std::function<int(const std::string&)>& is_piece_;
    LevelPlan plan_;
    // Every object name taken so far, given or generated, and finally "Intro".
    std::set<std::string> names_;
};

} // namespace

namespace {

// The points of a walkway's or a lane's "path", in its piece's frame: two or more [x, z], no two in
// one place.
std::vector<Vec3> read_path(const json& path, const std::string& which) {
    // `which` is a ready prefix such as "lane 2: ", put in front of each message. Heights are not
    // part of a path, so y is 0 throughout.
    if (!path.is_array() || path.size() < 2)
        throw FieldError(which + "\"path\" needs two points or more");
    std::vector<Vec3> points;
    for (auto& p : path) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number() ||
            !std::isfinite(p[0].get<float>()) || !std::isfinite(p[1].get<float>()))
            throw FieldError(which + "a point of \"path\" must be [x, z], got " + describe_json(p));
        Vec3 pt{p[0].get<float>(), 0, p[1].get<float>()};
        // Compares neighbours only: [0, 0], [5, 0], [0, 0] passes, while [0, 0] followed by
        // [0.005, 0] does not. Each stretch thus has a length and a direction.
        if (!points.empty() && length(pt - points.back()) < 0.01f)
            throw FieldError(which + "two points of \"path\" in the same place");
        points.push_back(pt);
    }
    return points;
}

} // namespace

// The first faulty walkway ends the reading with an exception, so a caller gets the full list or
// nothing.
std::vector<PieceWalkway> read_piece_walkways(const json& walkways) {
    if (!walkways.is_array()) throw FieldError("\"walkways\" must be an array of walkways");
    std::vector<PieceWalkway> out;
    std::size_t n = 0;
    for (auto& w : walkways) {
        std::string which = "walkway " + std::to_string(++n) + ": ";
        if (!w.is_object() || !w.contains("path"))
            throw FieldError(which + "expected {\"path\": [[x, z], ...], ...}");
        for (auto& [k, v] : w.items())
            if (k != "path" && k != "crossing" && k != "light")
                throw FieldError(which + "unknown key \"" + k +
                                 "\" (expected path, crossing, light)");
        PieceWalkway way;
        way.points = read_path(w["path"], which);
        if (w.contains("crossing")) {
            const json& c = w["crossing"];
            // A value that is not a text matches neither kind and so ends in the same error as an
            // unknown word.
            std::string kind = c.is_string() ? c.get<std::string>() : "";
            if (kind == "zebra")
                way.crossing = LevelWalkway::Crossing::Zebra;
            else if (kind == "light")
                way.crossing = LevelWalkway::Crossing::Light;
            else
                throw FieldError(which + "\"crossing\" must be \"zebra\" or \"light\", got " +
                                 describe_json(c));
            // Applies to crossings only; a plain walkway may bend through as many points as it
            // likes.
            if (way.points.size() != 2)
                throw FieldError(which + "a crossing is one straight stretch: two points");
        }
        if (w.contains("light")) {
            if (!w["light"].is_string() || w["light"].get<std::string>().empty())
                throw FieldError(which + "\"light\" must name the object of the crossing's lights");
            way.light = w["light"].get<std::string>();
        }
        // Both sides are yes-or-no, so they must agree: a zebra with a "light" fails, and so does
        // a light crossing without one. Since an empty name was refused above, an empty `light`
        // here means the key was absent.
        if ((way.crossing == LevelWalkway::Crossing::Light) != !way.light.empty())
            throw FieldError(which + "a walkway with \"crossing\": \"light\" names its \"light\", "
                                     "and only such a walkway");
        out.push_back(std::move(way));
    }
    return out;
}

// Keys left out keep the defaults of PieceLane: no rule, stop at 0, straight on, 50 km/h.
std::vector<PieceLane> read_piece_lanes(const json& lanes) {
    if (!lanes.is_array()) throw FieldError("\"lanes\" must be an array of lanes");
    std::vector<PieceLane> out;
    std::size_t n = 0;
    for (auto& l : lanes) {
        std::string which = "lane " + std::to_string(++n) + ": ";
        if (!l.is_object() || !l.contains("path"))
            throw FieldError(which + "expected {\"path\": [[x, z], ...], ...}");
        for (auto& [k, v] : l.items())
            if (k != "path" && k != "rule" && k != "light" && k != "stop" && k != "turn" &&
                k != "limit")
                throw FieldError(which + "unknown key \"" + k +
                                 "\" (expected path, rule, light, stop, turn, limit)");
        PieceLane lane;
        lane.points = read_path(l["path"], which);
        if (l.contains("rule")) {
            const json& r = l["rule"];
            std::string rule = r.is_string() ? r.get<std::string>() : "";
            if (rule == "light")
                lane.rule = LevelLane::Rule::Light;
            else if (rule == "stop")
                lane.rule = LevelLane::Rule::Stop;
            else if (rule == "yield")
                lane.rule = LevelLane::Rule::Yield;
            else
                throw FieldError(which +
                                 "\"rule\" must be \"light\", \"stop\" or "
                                 "\"yield\", got " +
                                 describe_json(r));
        }
        if (l.contains("light")) {
            if (!l["light"].is_string() || l["light"].get<std::string>().empty())
                throw FieldError(which + "\"light\" must name the object of the lane's lights");
            lane.light = l["light"].get<std::string>();
        }
        // The same pairing as for crossings: "rule": "stop" with a "light" is refused, as is
        // "rule": "light" without one.
        if ((lane.rule == LevelLane::Rule::Light) != !lane.light.empty())
            throw FieldError(which + "a lane with \"rule\": \"light\" names its \"light\", "
                                     "and only such a lane");
        // The length of the path, needed to bound "stop". Points [0, 0], [3, 0], [3, 4] give 3 + 4
        // = 7, so a stop of 7 is accepted and 7.5 is not.
        float along = 0;
        for (std::size_t i = 1; i < lane.points.size(); ++i)
            along += length(lane.points[i] - lane.points[i - 1]);
        if (l.contains("stop")) {
            const json& st = l["stop"];
            // The negated comparisons also catch a NaN, which would slip through st < 0 || st >
            // along.
            if (!st.is_number() || !(st.get<float>() >= 0) || !(st.get<float>() <= along))
                throw FieldError(which +
                                 "\"stop\" must be metres along the path, 0 to its "
                                 "length, got " +
                                 describe_json(st));
            lane.stop = st.get<float>();
        }
        if (l.contains("turn")) {
            const json& t = l["turn"];
            std::string turn = t.is_string() ? t.get<std::string>() : "";
            if (turn == "left")
                lane.turn = -1;
            else if (turn == "right")
                lane.turn = 1;
            else if (turn == "straight")
                lane.turn = 0;
            else
                throw FieldError(which +
                                 "\"turn\" must be \"left\", \"right\" or "
                                 "\"straight\", got " +
                                 describe_json(t));
        }
        if (l.contains("limit")) {
            const json& lim = l["limit"];
            // 200 itself is still accepted; 0 is not.
            if (!lim.is_number() || !(lim.get<float>() > 0) || !(lim.get<float>() <= 200))
                throw FieldError(which + "\"limit\" must be km/h, more than 0, got " +
                                 describe_json(lim));
            lane.limit_kmh = lim.get<float>();
        }
        out.push_back(std::move(lane));
    }
    return out;
}

LevelPlan plan_level(const json& doc, const std::string& file,
                     const std::function<int(const std::string&)>& is_piece) {
    // The Planner is a temporary that ends with this statement, so its reference to `is_piece`
    // stays valid throughout.
    return Planner(file, is_piece).run(doc);
}

} // namespace kerbside
