// Level files: pieces placed by cell or position expand into objects; a mistake names the level
// file and the piece.
#include "platform/runtime/components.hpp"
#include "platform/runtime/level.hpp"
#include "platform/services/temp_dir.hpp"
#include "support/engine_fixture.hpp"

#include <gmock/gmock.h>

namespace kerbside {
namespace {

using test_support::write_file;

// Fixture for tests that write their own templates and level files. It runs a second engine,
// level_engine, rooted in a temporary directory, so the files come from the test and not from the
// game. A test writes its files with piece() and level(), then calls load_level(), which loads a
// small scene whose object Level1 names the level; at() looks up what was built, and error_of()
// returns the message of a load that failed.
class LevelFileTest : public testing::EngineFixture {
protected:
    LevelFileTest() : level_engine(game_registry(), services(), dir.path()) {
        install_ui(level_engine);
        install_physics(level_engine);
        install_controls(level_engine);
        std::filesystem::create_directories(dir.path() / "templates");
        std::filesystem::create_directories(dir.path() / "levels");
        // A junction piece that counts one rule and owns a tagged zone and an exit point.
        piece("junction", R"({ "piece": { "counts": { "rules": 1 } },
            "materials": { "Tarmac": { "color": "#202020" }, "Paint": { "color": "#ffffff" } },
            "children": [ { "name": "Surface", "mesh": { "shape": "box", "material": "Tarmac" },
                            "scale": [10, 0.1, 10] },
                          { "name": "Zone", "tag": "notred", "position": [0, 1, 3],
                            "collider": { "size": [8, 2, 1], "trigger": true } },
                          { "name": "Exit", "position": [0, 0, 5] } ] })");
        // An empty "piece" object is enough to make a template a piece; this one counts nothing
        // and brings no lanes.
        piece("road", R"({ "piece": {}, "mesh": { "shape": "box", "material": "Tarmac" } })");
        // Has no "piece" key on purpose: it is a template that a level must refuse to place, as
        // the "not a piece" case expects.
        piece("tree", R"({ "mesh": { "shape": "cone" } })");
        // A street that owns one lane, and a crossing whose lane waits at its light.
        piece("lane_road", R"({ "piece": { "lanes": [ { "path": [[2, -10], [2, 10]] } ] } })");
        // The lane comes up 10 m along +Z, then turns 8 m along +X, so its path is 18 m long and a
        // stop at 4 m lies on it. "Lights" is looked up among the piece's own children.
        piece("lit_crossing", R"({ "piece": { "lanes": [
            { "path": [[2, -10], [2, 0], [10, 0]], "rule": "light", "light": "Lights",
              "stop": 4, "turn": "right", "limit": 20 } ] },
            "children": [ { "name": "Lights" } ] })");
    }

    // A second call with the same name replaces the file. The mistake tests rely on this: they
    // write "bad" anew for each case and expect the next load to read the new text.
    void piece(const std::string& name, const std::string& json) {
        write_file(dir.path() / "templates" / (name + ".json"), json);
    }
    // Writes the level as the loader will name it in messages: level "broken" is
    // "levels/broken.json". The text is written as given, so a test can pass text that is not
    // JSON.
    void level(const std::string& name, const std::string& json) {
        write_file(dir.path() / "levels" / (name + ".json"), json);
    }
    // `placed`: more keys of the level's own object (its rotation, scale).
    void load_level(const std::string& name = "town", const std::string& materials = "",
                    const std::string& placed = "") {
        // `placed` is pasted between two keys, so text that is not empty must end with its own
        // comma, as in "rotation": 90, "scale": [2, 2, 2], with the last comma included.
        const std::string level1 =
            R"({ "name": "Level1", )" + placed + R"( "level": ")" + name + R"(" })";
        // The parent "Levels" stands at x = 100, so a point's world position differs from its
        // position in the level: (0, 0, 25) in the level is (100, 0, 25) in the world. A mix-up of
        // the two frames then shows as an error of 100 m.
        level_engine.load_scene_text("scenes/Town.json", R"({ "materials": {)" + materials +
                                                             R"(}, "objects": [
                { "name": "Levels", "position": [100, 0, 0], "children": [ )" +
                                                             level1 + R"( ] } ] })");
    }
    // Returns "" when the level loads. The callers look for text that is not empty in the result,
    // so a bad level that is accepted fails their checks. An exception of another type than
    // LoadError is not caught here and fails the test.
    std::string error_of(const std::string& level_json) {
        level("broken", level_json);
        try {
            load_level("broken");
        } catch (const LoadError& e) {
            return e.what();
        }
        return "";
    }
    // Throws instead of returning null, so a wrong path fails the test with the path in the
    // message and callers can use the reference without a check. It searches level_engine's scene,
    // not that of the base fixture.
    Object& at(const std::string& path) {
        Object* o = level_engine.scene()->find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }

    // Must stay declared before level_engine. Members are built in the order of declaration and
    // destroyed in reverse, so the directory exists when the engine is given its path and is
    // removed after the engine is gone.
    test_support::TempDir dir;
    Engine level_engine;
};

// Uses each way to place a thing: a cell times the cell size ([0, 1] with 20 is x 0, z 20), a free
// "at" of [x, z], and the name of a place or of an object inside it. The two junctions count one
// rule each, which has to match the declared 2.
const char* kTown = R"({ "title": "Town", "cell": 20, "counts": { "rules": 2 },
  "pieces": [
    { "piece": "road", "cell": [0, 0] },
    { "piece": "junction", "cell": [0, 1], "place": "Mill St junction" },
    { "piece": "junction", "at": [40, 20], "heading": 90, "place": "Quay junction",
      "children": [ { "name": "Zone", "tag": "red" } ] } ],
  "route": [ { "cell": [0, 0] }, "Mill St junction/Exit", { "place": "Quay junction" } ],
  "start": { "at": [0, -5], "heading": 0 },
  "end": "Quay junction/Exit" })";

// Covers one whole level, from the file to the objects and to the LevelInfo that points at them.
// The level is neither turned nor scaled here, so each world position is the level position plus
// 100 in x.
TEST_F(LevelFileTest, PiecesRouteStartAndEndExpandIntoObjects) {
    level("town", kTown);
    load_level("town", R"("Paint": { "color": "#ff0000" })");
    Object& lv = at("/Levels/Level1");
    ASSERT_EQ(lv.children().size(), 6u); // three pieces, Route, Start, End
    // A piece without a "place" is named after its template and a number, here "road 1".
    EXPECT_EQ(at("/Levels/Level1/road 1").local().position, (Vec3{0, 0, 0}));
    EXPECT_EQ(at("/Levels/Level1/Mill St junction").local().position, (Vec3{0, 0, 20}));
    // The placement overrides its piece like a template instance.
    EXPECT_EQ(at("/Levels/Level1/Quay junction/Zone").tag(), "red");
    EXPECT_EQ(at("/Levels/Level1/Mill St junction/Zone").tag(), "notred");
    // A piece brings its materials; the scene's own of the same name win.
    EXPECT_EQ(level_engine.scene()->material("Tarmac")->color, (Color::rgba8(0x20, 0x20, 0x20)));
    // Junction's "Paint" is white and the scene's is red, so red shows that the scene's own
    // material was kept.
    EXPECT_EQ(level_engine.scene()->material("Paint")->color, (Color{1, 0, 0, 1}));

    // Allows a millimetre, because positions that went through a rotation carry float rounding.
    // The unturned pieces above are compared exactly.
    auto near = [](Vec3 a, Vec3 b) { return length(a - b) < 1e-3f; };
    auto* info = lv.get<LevelInfo>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->file, "levels/town.json");
    EXPECT_EQ(info->title, "Town");
    EXPECT_EQ(info->counts.at("rules"), 2);
    ASSERT_EQ(info->route.size(), 3u);
    // A route entry becomes an object of its own under "Route", numbered from P1, rather than a
    // pointer to the piece.
    EXPECT_EQ(info->route[0]->path(), "/Levels/Level1/Route/P1");
    // The piece at z = 20 plus its Exit at z = 5 gives 25.
    EXPECT_TRUE(near(info->route[1]->world_position(), {100, 0, 25}));
    // The turned junction's exit lies along its heading: +Z turned 90 degrees is +X.
    EXPECT_TRUE(near(info->route[2]->world_position(), {140, 0, 20}));
    // Exit is 5 m along +Z in the piece. Turned by 90 degrees that is 5 m along +X, so from the
    // piece at x = 40 it lands at 45 in the level and 145 in the world.
    EXPECT_TRUE(near(info->end->world_position(), {145, 0, 20}));
    // The end takes the heading of the object it names as well as its position.
    EXPECT_NEAR(info->end->world().rotation.yaw_degrees(), 90, 1e-3);
    EXPECT_TRUE(near(info->start->world_position(), {100, 0, -5}));
    // Holds the pieces that have a "place", in file order; "road 1" has none and is left out. That
    // is why Quay junction, third in the file, has index 1 here.
    ASSERT_EQ(info->places.size(), 2u);
    EXPECT_EQ(info->places[1].first, "Quay junction");
    EXPECT_EQ(info->places[1].second, &at("/Levels/Level1/Quay junction"));
}

// A level placed turned and scaled in its scene: its route, start and end are points of the
// level's own frame, so they turn and grow with it and land where the pieces they name are.
TEST_F(LevelFileTest, ATurnedAndScaledLevelKeepsItsRouteOnItsPieces) {
    level("town", kTown);
    load_level("town", "", R"("rotation": 90, "scale": [2, 2, 2],)");
    auto* info = at("/Levels/Level1").get<LevelInfo>();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->route.size(), 3u);
    // Turned 90 degrees, the level's +Z runs along the world's +X and its +X along -Z; a level
    // metre is two. A level point (x, z) is at (100 + 2z, -2x) in the world.
    struct Case {
        const char* what;
        Object* point;
        Vec3 world;
        const char* on; // the object it names, or ""
        float yaw;
    };
    // Worked with the rule above: P2 is (0, 25) in the level, so (100 + 50, 0) in the world; End
    // is (45, 20), so (140, -90). Yaws add up: the level's 90 plus Quay junction's 90 is 180.
    const Case cases[] = {
        {"P1", info->route[0], {100, 0, 0}, "", 90},
        {"P2", info->route[1], {150, 0, 0}, "Mill St junction/Exit", 90},
        {"P3", info->route[2], {140, 0, -80}, "Quay junction", 180},
        {"Start", info->start, {90, 0, 0}, "", 90},
        {"End", info->end, {140, 0, -90}, "Quay junction/Exit", 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vec3 got = c.point->world_position();
        EXPECT_LT(length(got - c.world), 1e-3f) << got.x << ", " << got.y << ", " << got.z;
        // Tests the first character, so "" skips this check. For the others the point must also
        // lie on the object it names, which would catch the two drifting apart even if the table
        // were changed.
        if (*c.on) {
            EXPECT_LT(length(got - at(std::string("/Levels/Level1/") + c.on).world_position()),
                      1e-3f);
        }
        // Headings compared as directions: 180 and -180 are one.
        float yaw = c.point->world().rotation.yaw_degrees() * 3.14159265f / 180;
        float want = c.yaw * 3.14159265f / 180;
        EXPECT_NEAR(std::cos(yaw), std::cos(want), 1e-3f) << "yaw " << yaw * 180 / 3.14159265f;
        EXPECT_NEAR(std::sin(yaw), std::sin(want), 1e-3f) << "yaw " << yaw * 180 / 3.14159265f;
    }
}

// The lane points are stored in the level's own frame, not in the world's. The pieces count
// nothing, so the level needs no "counts".
TEST_F(LevelFileTest, LanesOfThePiecesComeIntoTheLevelsFrame) {
    level("lanes", R"({ "cell": 20, "traffic": 3, "traffic starts": [ { "at": [2, 5] }, "Mill Rd" ],
      "pieces": [ { "piece": "lane_road", "cell": [0, 0], "place": "Mill Rd" },
                  { "piece": "lit_crossing", "cell": [1, 0], "heading": 90, "place": "Cross" } ],
      "start": { "cell": [0, 0] }, "end": { "cell": [0, 1] } })");
    load_level("lanes");
    auto near = [](Vec3 a, Vec3 b) { return length(a - b) < 1e-3f; };
    auto* info = at("/Levels/Level1").get<LevelInfo>();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->lanes.size(), 2u);
    const LevelLane& road = info->lanes[0];
    EXPECT_EQ(road.place, "Mill Rd");
    // A lane whose file gives no "rule" gets None.
    EXPECT_EQ(road.rule, LevelLane::Rule::None);
    ASSERT_EQ(road.points.size(), 2u);
    // Level1 stands at x = 100 in the world, yet the point keeps x = 2: the offset of the level's
    // place in the scene is not added.
    EXPECT_TRUE(near(road.points[0], {2, 0, -10}));
    // Turned to heading 90 about its cell at x = 20: the piece's +Z runs along +X.
    const LevelLane& cross = info->lanes[1];
    ASSERT_EQ(cross.points.size(), 3u);
    // Heading 90 takes a piece point (x, z) to (z, -x). So (2, -10) becomes (-10, -2), and the
    // cell's x = 20 moves it to (10, -2).
    EXPECT_TRUE(near(cross.points[0], {10, 0, -2}));
    EXPECT_TRUE(near(cross.points[1], {20, 0, -2}));
    EXPECT_TRUE(near(cross.points[2], {20, 0, -10}));
    EXPECT_EQ(cross.rule, LevelLane::Rule::Light);
    // The light is found inside this placed piece, so it is the object at Cross/Lights. Two
    // crossings made from one template would each need their own.
    EXPECT_EQ(cross.light, &at("/Levels/Level1/Cross/Lights"));
    // "right" in the file is stored as 1.
    EXPECT_EQ(cross.turn, 1);
    EXPECT_FLOAT_EQ(cross.stop, 4);
    EXPECT_FLOAT_EQ(cross.limit_kmh, 20);
    EXPECT_EQ(info->traffic, 3);
    ASSERT_EQ(info->traffic_starts.size(), 2u);
    // A start may name a place, which gives the position of that piece. Mill Rd stands at the
    // origin, 2 m from its lane at x = 2, and is still accepted as being near a lane.
    EXPECT_TRUE(near(info->traffic_starts[1], {0, 0, 0}));
}

// Each case spoils one thing in a level with a single piece. Lanes are numbered from one within
// their piece, and mistakes in the level's own traffic keys name the level file without a lane.
TEST_F(LevelFileTest, LaneAndTrafficMistakesNameTheLevelAndThePiece) {
    // Goes on from the closed "pieces" list, so it starts with a comma and ends by closing the
    // level's object. The start and end in it are valid, which leaves the case's own mistake as
    // the one to report.
    const std::string end = R"(, "start": { "cell": [0, 0] }, "end": { "cell": [0, 1] } })";
    struct Case {
        const char* what;
        std::string lanes; // the piece's "lanes"
        std::string level; // the level's keys before "pieces"
        std::vector<std::string> parts;
    };
    // Where a limit is tested, the numbers are clearly past it: a stop at 12 m on a path of 9 m,
    // and a traffic start 30 m to the side of the only lane.
    const Case cases[] = {
        {"one point",
         R"([ { "path": [[0, 0]] } ])",
         "",
         {"levels/broken.json", "piece bad 1", "lane 1", "two points"}},
        {"a point of three numbers",
         R"([ { "path": [[0, 0], [0, 1, 2]] } ])",
         "",
         {"lane 1", "must be [x, z]"}},
        {"a light lane without its light",
         R"([ { "path": [[0, 0], [0, 9]], "rule": "light" } ])",
         "",
         {"lane 1", "names its \"light\""}},
        {"a light that is not there",
         R"([ { "path": [[0, 0], [0, 9]], "rule": "light", "light": "Nope" } ])",
         "",
         {"lane 1", "\"Nope\" names no object"}},
        {"an unknown rule",
         R"([ { "path": [[0, 0], [0, 9]], "rule": "maybe" } ])",
         "",
         {"lane 1", "\"rule\" must be"}},
        {"a stop past the end",
         R"([ { "path": [[0, 0], [0, 9]], "stop": 12 } ])",
         "",
         {"lane 1", "\"stop\" must be metres along the path"}},
        {"a turn that is no turn",
         R"([ { "path": [[0, 0], [0, 9]], "turn": "up" } ])",
         "",
         {"lane 1", "\"turn\" must be"}},
        {"traffic without starts",
         R"([ { "path": [[0, 0], [0, 9]] } ])",
         R"("traffic": 2,)",
         {"levels/broken.json", "needs \"traffic starts\""}},
        {"too much traffic",
         R"([ { "path": [[0, 0], [0, 9]] } ])",
         R"("traffic": 100000,)",
         {"levels/broken.json", "\"traffic\" must be the number of traffic cars"}},
        {"a start far from every lane",
         R"([ { "path": [[0, 0], [0, 9]] } ])",
         R"("traffic": 1, "traffic starts": [ { "at": [30, 0] } ],)",
         {"levels/broken.json", "traffic start 1", "no lane"}},
    };
    for (auto& c : cases) {
        // The piece file is written before error_of() loads the level that places it. Since "bad"
        // is placed without a "place", messages call it "bad 1".
        piece("bad", R"({ "piece": { "lanes": )" + c.lanes + " } }");
        std::string msg =
            error_of("{ " + c.level + R"( "pieces": [ { "piece": "bad", "cell": [0, 0] } ])" + end);
        for (auto& part : c.parts)
            EXPECT_THAT(msg, ::testing::HasSubstr(part)) << c.what;
    }
}

// Walkways go through the same turn and shift as lanes. The piece has one of each kind: a plain
// pavement, a crossing with a light and a zebra crossing.
TEST_F(LevelFileTest, WalkwaysOfThePiecesComeIntoTheLevelsFrame) {
    piece("walked", R"({ "piece": { "walkways": [
        { "path": [[6, -10], [6, 0], [10, 0]] },
        { "path": [[6, 0], [-6, 0]], "crossing": "light", "light": "Lights" },
        { "path": [[-6, 2], [6, 2]], "crossing": "zebra" } ] },
        "children": [ { "name": "Lights" } ] })");
    level("walks", R"({ "cell": 20,
      "pieces": [ { "piece": "walked", "cell": [1, 0], "heading": 90, "place": "Cross" } ],
      "start": { "cell": [0, 0] }, "end": { "cell": [0, 1] } })");
    load_level("walks");
    auto near = [](Vec3 a, Vec3 b) { return length(a - b) < 1e-3f; };
    auto* info = at("/Levels/Level1").get<LevelInfo>();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->walkways.size(), 3u);
    const LevelWalkway& pavement = info->walkways[0];
    EXPECT_EQ(pavement.crossing, LevelWalkway::Crossing::None);
    // A walkway that is no light crossing has a null light, so code that uses it must check
    // `crossing` or the pointer first.
    EXPECT_EQ(pavement.light, nullptr);
    EXPECT_EQ(pavement.place, "Cross");
    ASSERT_EQ(pavement.points.size(), 3u);
    // Heading 90 about the cell at x = 20: the piece's +Z runs along +X, its +X along -Z.
    EXPECT_TRUE(near(pavement.points[0], {10, 0, -6}));
    EXPECT_TRUE(near(pavement.points[2], {20, 0, -10}));
    EXPECT_EQ(info->walkways[1].crossing, LevelWalkway::Crossing::Light);
    EXPECT_EQ(info->walkways[1].light, &at("/Levels/Level1/Cross/Lights"));
    EXPECT_EQ(info->walkways[2].crossing, LevelWalkway::Crossing::Zebra);
    // (-6, 2) turned by 90 degrees is (2, 6), and the cell's x = 20 makes it (22, 6).
    EXPECT_TRUE(near(info->walkways[2].points[0], {22, 0, 6}));
}

// Walkways have their own rules beside those shared with lanes. "rule", a valid key of a lane, is
// refused here, and a crossing must be a single straight stretch, so three points are one too
// many.
TEST_F(LevelFileTest, WalkwayMistakesNameTheLevelAndThePiece) {
    const std::string end = R"(, "start": { "cell": [0, 0] }, "end": { "cell": [0, 1] } })";
    struct Case {
        const char* what;
        std::string walkways; // the piece's "walkways"
        std::vector<std::string> parts;
    };
    // A light and a light crossing need each other: either one without the other gives the same
    // message. The case with two walkways has its mistake in the second, which shows that the
    // number in the message follows the list.
    const Case cases[] = {
        {"one point",
         R"([ { "path": [[0, 0]] } ])",
         {"levels/broken.json", "piece bad 1", "walkway 1", "two points"}},
        {"not a list", R"({ "path": [[0, 0], [1, 0]] })", {"must be an array of walkways"}},
        {"a point of three numbers",
         R"([ { "path": [[0, 0], [0, 1, 2]] } ])",
         {"walkway 1", "must be [x, z]"}},
        {"an unknown key",
         R"([ { "path": [[0, 0], [0, 1]], "rule": "stop" } ])",
         {"walkway 1", "unknown key \"rule\""}},
        {"an unknown crossing",
         R"([ { "path": [[0, 0], [0, 9]], "crossing": "pelican" } ])",
         {"walkway 1", "\"crossing\" must be \"zebra\" or \"light\""}},
        {"a crossing that bends",
         R"([ { "path": [[0, 0], [0, 9], [3, 9]], "crossing": "zebra" } ])",
         {"walkway 1", "one straight stretch"}},
        {"a light crossing without its light",
         R"([ { "path": [[0, 0], [0, 9]] }, { "path": [[0, 0], [9, 0]], "crossing": "light" } ])",
         {"walkway 2", "names its \"light\""}},
        {"a light on a pavement",
         R"([ { "path": [[0, 0], [0, 9]], "light": "Lights" } ])",
         {"walkway 1", "names its \"light\""}},
        {"a light that is not there",
         R"([ { "path": [[0, 0], [0, 9]], "crossing": "light", "light": "Nope" } ])",
         {"walkway 1", "\"Nope\" names no object"}},
    };
    for (auto& c : cases) {
        piece("bad", R"({ "piece": { "walkways": )" + c.walkways + " } }");
        std::string msg = error_of(R"({ "pieces": [ { "piece": "bad", "cell": [0, 0] } ])" + end);
        for (auto& part : c.parts)
            EXPECT_THAT(msg, ::testing::HasSubstr(part)) << c.what;
    }
}

// Mistakes found in reading the pieces list are named by number and template, as in piece 2
// (roda). Those found in the built objects are named by the piece's own name and the object's
// path, as for the untagged zone.
TEST_F(LevelFileTest, MistakesNameTheLevelFileAndThePiece) {
    struct Case {
        const char* what;
        std::string json;
        std::vector<std::string> parts;
    };
    // Starts with a comma and closes the level's object. The "no start" case leaves it out, since
    // it must have an "end" but no "start".
    const std::string end = R"(, "start": { "cell": [0, 0] }, "end": { "cell": [0, 1] } })";
    // Some numbers matter. 1e38 fits a float, but ten cells of it do not, so that mistake shows
    // when the piece is placed, not when the file is read. 4294967297 is 2^32 + 1: cut to 32 bits
    // it would be 1, match the junction's one rule and pass unseen. Columns count from one, so the
    // unfinished 13-character text fails at column 14. In "Elm 1, junction 2 1" each piece's name
    // is followed by its count.
    const Case cases[] = {
        {"unknown piece",
         R"({ "pieces": [ { "piece": "road", "cell": [0, 0] }, { "piece": "roda", "cell": [1, 0] } ])" +
             end,
         {"levels/broken.json", "piece 2 (roda)", "unknown piece \"roda\""}},
        {"a template that is no piece",
         R"({ "pieces": [ { "piece": "tree", "cell": [0, 0], "place": "Oak" } ])" + end,
         {"levels/broken.json", "piece 1 (tree \"Oak\")", "not a piece"}},
        {"zone without a tag",
         R"({ "counts": { "rules": 1 }, "pieces": [ { "piece": "junction", "cell": [0, 0], "place": "Elm",
              "children": [ { "name": "Zone", "tag": "Untagged" } ] } ])" +
             end,
         {"level levels/broken.json, piece Elm", "/Levels/Level1/Elm/Zone", "needs a \"tag\""}},
        {"count mismatch",
         R"({ "counts": { "rules": 3 }, "pieces": [ { "piece": "junction", "cell": [0, 0], "place": "Elm" },
              { "piece": "junction", "cell": [0, 1] } ])" +
             end,
         {"levels/broken.json", "counts 3 \"rules\"", "pieces count 2", "Elm 1, junction 2 1"}},
        {"counts not declared",
         R"({ "pieces": [ { "piece": "junction", "cell": [0, 0] } ])" + end,
         {"levels/broken.json", "counts 0 \"rules\"", "pieces count 1"}},
        {"route names no piece",
         R"({ "pieces": [ { "piece": "road", "cell": [0, 0] } ], "route": [ "Elm/Exit" ])" + end,
         {"levels/broken.json", "route point 1", "\"Elm/Exit\" names no piece"}},
        {"no start",
         R"({ "pieces": [ { "piece": "road", "cell": [0, 0] } ], "end": { "cell": [0, 0] } })",
         {"levels/broken.json", "missing \"start\""}},
        {"bad cell",
         R"({ "pieces": [ { "piece": "road", "cell": [0] } ])" + end,
         {"levels/broken.json", "piece 1 (road)", "\"cell\" must be [column, row]"}},
        {"a place the level keeps",
         R"({ "pieces": [ { "piece": "road", "cell": [0, 0], "place": "Route" } ])" + end,
         {"levels/broken.json", "\"Route\""}},
        {"not JSON",
         "{ \"pieces\": [",
         {"levels/broken.json", "not valid JSON at line 1, column 14: syntax error"}},
        // A number no float holds is refused as the file is read, with its place.
        {"a position past what a float holds",
         R"({ "pieces": [ { "piece": "road", "at": [1e300, 0] } ])" + end,
         {"levels/broken.json: the number 1e300 at line 1, column 41"}},
        {"a cell size past what a float holds",
         R"({ "cell": 1e39, "pieces": [ { "piece": "road", "cell": [1, 0] } ])" + end,
         {"levels/broken.json: the number 1e39 at line 1, column 11"}},
        {"a cell past what a float holds",
         R"({ "cell": 1e38, "pieces": [ { "piece": "road", "cell": [10, 0] } ])" + end,
         {"level levels/broken.json, piece road 1", "field position",
          "expected [x, y, z] of numbers"}},
        {"an intro without look_at",
         R"({ "pieces": [ { "piece": "road", "cell": [0, 0] } ], "intro": { "at": [0, 2, 0] })" +
             end,
         {"levels/broken.json: intro", "\"look_at\""}},
        {"an intro looking at itself",
         R"({ "pieces": [ { "piece": "road", "cell": [0, 0] } ],
              "intro": { "at": [0, 2, 0], "look_at": [0, 2, 0] })" +
             end,
         {"levels/broken.json: intro", "away from"}},
        {"an intro with a point of two numbers",
         R"({ "pieces": [ { "piece": "road", "cell": [0, 0] } ],
              "intro": { "at": [0, 2], "look_at": [0, 2, 5] })" +
             end,
         {"levels/broken.json: intro", "\"at\" must be [x, y, z]"}},
        {"a count past an int",
         R"({ "counts": { "rules": 4294967297 }, "pieces": [ { "piece": "junction", "cell": [0, 0] } ])" +
             end,
         {"levels/broken.json", "count \"rules\" must be a whole number"}},
    };
    for (auto& c : cases) {
        std::string msg = error_of(c.json);
        for (auto& part : c.parts)
            EXPECT_THAT(msg, ::testing::HasSubstr(part)) << c.what;
    }
    // Not done through error_of(), which writes the level file first; here the file must be
    // missing. With no level file to blame, the message names the scene and the object that asked
    // for it.
    try {
        load_level("nowhere");
        // Reached when load_level() returns without throwing; without this line the test would
        // pass in silence.
        ADD_FAILURE() << "a missing level file loaded";
    } catch (const LoadError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("scenes/Town.json: object /Levels/Level1"));
        EXPECT_THAT(e.what(), ::testing::HasSubstr("no level file levels/nowhere.json"));
    }
}

// The opening shot: a hidden camera "Intro" at the point given, looking at the other.
TEST_F(LevelFileTest, AnIntroIsAHiddenCameraLookingWhereTheFileSays) {
    std::string town = kTown;
    // The last closing brace ends the whole level object, so the new key goes in just before it,
    // with a leading comma to follow "end".
    town.insert(town.rfind('}'), R"(, "intro": { "at": [4, 3, -9], "look_at": [0, 0, -5] })");
    level("town", town);
    load_level("town");
    auto* info = at("/Levels/Level1").get<LevelInfo>();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->intro, nullptr);
    EXPECT_EQ(info->intro, &at("/Levels/Level1/Intro"));
    // Must start hidden although it carries a Camera; the level file gives a point and a target,
    // not whether it is shown.
    EXPECT_FALSE(info->intro->shown());
    EXPECT_NE(info->intro->get<Camera>(), nullptr);
    Transform t = info->intro->world();
    EXPECT_LT(length(t.position - Vec3{104, 3, -9}), 1e-3f);
    // The target minus the camera is (0, 0, -5) - (4, 3, -9) = (-4, -3, 4), and its length is the
    // root of 16 + 9 + 16 = 41. Both points are in the level's frame, which is not turned here, so
    // the direction is the same in the world.
    Vec3 want = Vec3{-4, -3, 4} * (1 / std::sqrt(41.0f));
    // A camera looks along its own +Z. For two unit vectors a dot product above 0.9999 means that
    // they are less than one degree apart.
    EXPECT_GT(dot(t.rotation.rotate({0, 0, 1}), want), 0.9999f);
    // A level without one has none.
    level("plain", kTown);
    // This load replaces the scene, so the LevelInfo is looked up again instead of using `info`
    // from the scene before.
    load_level("plain");
    EXPECT_EQ(at("/Levels/Level1").get<LevelInfo>()->intro, nullptr);
}

} // namespace
} // namespace kerbside
