// Levels as data: a short level file places pieces (templates that declare what they count), names
// the places, lists the route and says where the drive starts and ends. The scene loader expands
// it into ordinary objects under the object that names it ("level": "lesson_1"):
//
//   { "title": "Harbour", "cell": 24, "counts": { "rules": 3 },
//     "pieces": [
//       { "piece": "road_straight", "cell": [0, 0], "heading": 0 },
//       { "piece": "junction_lights", "cell": [0, 1], "place": "Harbour Rd junction" },
//       { "piece": "block", "at": [30, 12], "heading": 90, "scale": [1, 2, 1] } ],
//     "route": [ { "cell": [0, 0] }, "Harbour Rd junction/ExitN", { "at": [0, 60] } ],
//     "start": { "cell": [0, 0], "heading": 0 },
//     "end": "Parking/Bay",
//     "intro": { "at": [8, 4, -20], "look_at": [2, 1, -6] } }
//
// Each placement becomes a child named by its place (or "<piece> <n>"), at its cell or position,
// turned to its heading (degrees, 0 looks down +Z); its other keys override the piece like any
// template instance. The route becomes "Route" with children "P1".."Pn", the start "Start" and
// the end "End", the intro (optional) a hidden camera "Intro". A piece is a template with a "piece"
// key: { "counts": { "rules": 1 } }; the counts of every piece placed (nested ones too) must add up
// to the level's "counts".
#pragma once

#include "platform/runtime/object.hpp"
#include "platform/runtime/schema.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kerbside {

// One lane of the level's road network, in the level's frame: a path a car follows from its
// first point to its last. A lane that ends where another begins (within half a metre) leads
// into it; the junction pieces own the turns through them, each with its rule.
struct LevelLane {
    enum class Rule { None, Light, Stop, Yield };
    std::vector<Vec3> points;
    Rule rule = Rule::None;
    Object* light = nullptr; // Rule::Light: the object whose TrafficLight governs the lane
    float stop = 0;          // metres from the first point to where a car waiting stops
    int turn = 0;            // -1 left, 0 straight on, 1 right: the indicator a car shows
    float limit_kmh = 50;    // the speed limit of the stretch
    std::string place;       // the place of the piece that owns the lane ("Quay St lights")
};

// One walkway of the level, in the level's frame: a path people walk either way, along a
// pavement or over a crossing. Walkways that meet end to end (within half a metre) lead into one
// another. A crossing is walked onto only when it is safe: at a zebra when no car is close, at a
// light crossing while the light of the cars crossing its way is red.
struct LevelWalkway {
    enum class Crossing { None, Zebra, Light };
    std::vector<Vec3> points;
    Crossing crossing = Crossing::None;
    Object* light = nullptr; // Crossing::Light: the object whose TrafficLight stops the cars
    std::string place;
};

// Attached to the object a level expanded into: what the tools (level map, autopilot) read.
class LevelInfo final : public Component {
public:
    static constexpr const char* kind_name = "level";
    std::string file;  // "levels/lesson_1.json"
    std::string title; // may be empty
    float cell = 10;   // metres per grid cell
    std::map<std::string, int> counts;
    std::vector<std::pair<std::string, Object*>> places; // place name, its piece, in file order
    std::vector<Object*> route;                          // P1..Pn
    Object* start = nullptr;
    Object* end = nullptr;
    Object* intro = nullptr;            // the level's opening shot, or null
    std::vector<LevelLane> lanes;       // of every piece placed, nested ones too
    std::vector<LevelWalkway> walkways; // likewise
    int traffic = 0;                    // traffic cars the level holds at its busiest
    std::vector<Vec3> traffic_starts;   // where traffic cars may appear, in the level's frame
};

// A point of a level: a position in the level's frame, or an object of a placed piece
// ("Mill St stop/Exit", relative to the level), optionally with its own heading.
struct LevelPoint {
    std::string ref; // empty: `at`
    Vec3 at;
    bool has_heading = false;
    float heading = 0;
    std::string what; // "route point 3", "start", for messages
};

struct LevelPlan {
    std::string title;
    float cell = 10;
    std::map<std::string, int> counts;
    nlohmann::json pieces = nlohmann::json::array(); // the objects to build under the level
    std::vector<std::string> places;                 // object names of the named pieces
    std::vector<LevelPoint> route;
    LevelPoint start, end;
    int traffic = 0;
    std::vector<LevelPoint> traffic_starts;
};

// The most traffic cars a level may ask for: far past what its streets hold.
inline constexpr int kMaxLevelTraffic = 200;

// A count of a level or a piece: a whole number from 0 that adds up without overflow (a
// million is far past any level).
inline bool is_count(const nlohmann::json& v) {
    long long n = 0;
    return integer_in(v, 0, 1'000'000, n);
}

// A lane as a piece declares it ("piece": {"lanes": [...]}), in the piece's own frame:
//   {"path": [[x, z], ...], "rule": "light" | "stop" | "yield", "light": "CycleNS",
//    "stop": 3.6, "turn": "left" | "right", "limit": 50}
// "light" names the piece's child that carries the lights of the lane (with "rule": "light").
struct PieceLane {
    std::vector<Vec3> points;
    LevelLane::Rule rule = LevelLane::Rule::None;
    std::string light;
    float stop = 0;
    int turn = 0;
    float limit_kmh = 50;
};

// Reads a piece's "lanes"; throws FieldError saying what is wrong with which lane.
std::vector<PieceLane> read_piece_lanes(const nlohmann::json& lanes);

// A walkway as a piece declares it ("piece": {"walkways": [...]}), in the piece's own frame:
//   {"path": [[x, z], ...], "crossing": "zebra" | "light", "light": "CycleNS"}
// A crossing is one straight stretch; "light" names the piece's child whose lights stop the
// cars crossing it (with "crossing": "light" and only then).
struct PieceWalkway {
    std::vector<Vec3> points;
    LevelWalkway::Crossing crossing = LevelWalkway::Crossing::None;
    std::string light;
};

// Reads a piece's "walkways"; throws FieldError saying what is wrong with which walkway.
std::vector<PieceWalkway> read_piece_walkways(const nlohmann::json& walkways);

// Reads a parsed level file. `is_piece(name)` answers whether a template of that name exists and
// is a piece: 0 no such template, 1 a template but not a piece, 2 a piece. Throws LoadError
// naming `file` and the piece.
LevelPlan plan_level(const nlohmann::json& doc, const std::string& file,
                     const std::function<int(const std::string&)>& is_piece);

} // namespace kerbside
