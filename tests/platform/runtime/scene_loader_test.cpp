// Scene files: what they build, and the one clear message a broken one gives.
#include "platform/runtime/components.hpp"
#include "support/engine_fixture.hpp"

#include <gmock/gmock.h>

#include <algorithm>

namespace kerbside {
namespace {

// A behaviour with one field for each kind of value the tests bind: objects, a component of an
// object, a list, numbers, text, a picture, a material and a curve. Its two operations give
// buttons something to call, one without and one with an argument.
class Target final : public Behaviour {
public:
    Object* Panel = nullptr;
    Label* Title = nullptr;
    std::vector<Object*> Items;
    int Count = 0;
    float Speed = 0;
    std::string Text;
    Picture Flag;
    Material* Paint = nullptr;
    Curve Ramp;
    // Starts at -1, a value that no button passes, so a call that never came can be told from one
    // that did.
    int last_arg = -1;
    int pokes = 0;

    void Poke() { ++pokes; }
    void PokeWith(int n) { last_arg = n; }
    // The names given here are the keys that a scene file uses. Panel, Title, Items and Count are
    // not marked optional, so a scene must set them; the "missing field" case leaves out Count and
    // depends on this.
    static void describe(Schema<Target>& s) {
        s.field("Panel", &Target::Panel);
        s.field("Title", &Target::Title);
        // The limit is on the number of entries. kGood gives exactly two, the fewest allowed, and
        // the "array too short" case gives one.
        s.field("Items", &Target::Items, at_least(2));
        s.field("Count", &Target::Count);
        s.field("Speed", &Target::Speed, optional());
        s.field("Text", &Target::Text, optional());
        s.field("Flag", &Target::Flag, optional());
        s.field("Paint", &Target::Paint, optional());
        s.field("Ramp", &Target::Ramp, optional());
        s.operation("Poke", &Target::Poke);
        s.operation("PokeWith", &Target::PokeWith);
    }
};

// The game's own registry with Target added, so a scene can name "Target" as a behaviour type next
// to the game's types.
const Registry& registry() {
    return testing::game_registry_with<Target>({"Target"});
}

// A scene with one Target whose fields are `fields` (JSON object body).
std::string scene_with(const std::string& fields, const std::string& extra_objects = "") {
    // `fields` goes between the braces of T's "fields", so it is written without braces of its
    // own. `extra_objects` follows T in the list and must start with a comma. Crate1 is placed
    // from the template Crate, and repeats the name "Lid" to test how an instance's children merge
    // with those of its template.
    return R"({ "materials": { "Red": { "color": "#ff0000" } },
      "templates": { "Crate": { "mesh": { "shape": "box", "material": "Red" }, "scale": 2,
                                "children": [ { "name": "Lid", "position": [0, 1, 0] } ] } },
      "objects": [
        { "name": "UI", "ui": { "anchor": "stretch" }, "children": [
          { "name": "Panel", "ui": { "anchor": "center", "rect": [0, 0, 400, 300] }, "panel": { "color": "#202020" },
            "children": [ { "name": "Title", "label": { "text": "Hello" } } ] } ] },
        { "name": "A" }, { "name": "B" },
        { "template": "Crate", "name": "Crate1", "position": [3, 0, 0],
          "children": [ { "name": "Lid", "position": [0, 2, 0] }, { "name": "Handle" } ] },
        { "name": "T", "behaviours": [ { "type": "Target", "fields": {)" +
           fields + "} } ] }" + extra_objects + "] }";
}

// Sets the four required fields and some of the optional ones. "../B" is relative to T, which
// stands at the top, so it goes up one step and finds the same object as "/B". Cases add to this
// text with a leading comma.
const std::string kGood =
    R"("Panel": "/UI/Panel", "Title": "/UI/Panel/Title", "Items": ["/A", "../B"], "Count": 3,
    "Speed": 2.5, "Paint": "Red", "Ramp": [[0, 0], [1, 2]])";

class SceneLoaderTest : public testing::EngineFixture {
protected:
    SceneLoaderTest() : EngineFixture(registry()) {}

    // Returns "" if the scene loads, so the caller must check for that. The second argument of
    // load() is the name that messages give the file.
    std::string error_of(const std::string& json) {
        try {
            load(json, "scenes/broken.json");
        } catch (const LoadError& e) {
            return e.what();
        }
        return "";
    }
};

// Checks fields by pointer where it can: a path must give the very object in the scene, not one
// that looks like it.
TEST_F(SceneLoaderTest, BindsFieldsTemplatesAndMaterials) {
    load(scene_with(kGood));
    auto& t = behaviour<Target>("/T");
    EXPECT_EQ(t.Panel, &obj("/UI/Panel"));
    // The path names an object, but the field is a Label pointer, so the loader has to hand over
    // that object's label.
    EXPECT_EQ(t.Title->text, "Hello");
    EXPECT_EQ(t.Items, (std::vector<Object*>{&obj("/A"), &obj("/B")}));
    EXPECT_EQ(t.Count, 3);
    EXPECT_FLOAT_EQ(t.Speed, 2.5f);
    EXPECT_EQ(t.Paint, scene().material("Red"));
    // The curve's last key is [1, 2], so at 1 it must give 2.
    EXPECT_FLOAT_EQ(t.Ramp.evaluate(1), 2);

    Object& crate = obj("/Crate1");
    EXPECT_EQ(crate.local().position, (Vec3{3, 0, 0}));
    // The template's "scale": 2 is one number and stands for the three axes. The instance sets
    // just its position, so the scale comes from the template.
    EXPECT_EQ(crate.local().scale, (Vec3{2, 2, 2}));
    ASSERT_NE(crate.get<Mesh>(), nullptr);
    EXPECT_EQ(crate.get<Mesh>()->material->color, (Color{1, 0, 0, 1}));
    // Children merge by name: the instance moves the template's lid and adds a handle.
    ASSERT_EQ(crate.children().size(), 2u);
    EXPECT_EQ(obj("/Crate1/Lid").local().position, (Vec3{0, 2, 0}));
    // The template's children come first and the instance's new ones after them, so Handle is
    // second.
    EXPECT_EQ(crate.child(1)->name(), "Handle");
}

// Covers both ways to write a button: a single "target" and "call", or a "click" list with several
// calls.
TEST_F(SceneLoaderTest, ButtonsCallOperationsWithTheirArgument) {
    load(scene_with(kGood, R"(, { "name": "Buttons", "ui": { "anchor": "stretch" }, "children": [
        { "name": "Poke", "ui": { "anchor": "top-left", "rect": [0, 0, 100, 100] }, "button": { "target": "/T", "call": "Poke" } },
        { "name": "Three", "ui": { "anchor": "top-left", "rect": [200, 0, 100, 100] },
          "button": { "click": [ { "target": "/T", "call": "PokeWith", "arg": 3 }, { "target": "/A", "call": "hide" } ] } } ] })"));
    auto& t = behaviour<Target>("/T");
    // The Poke button's rect starts at the top-left corner and is 100 by 100, so (50, 50) is its
    // middle. The next tap finds its button by path.
    tap(50, 50);
    tap("/Buttons/Three");
    // One tap gives exactly one call, and the tap on Three must not reach the Poke button.
    EXPECT_EQ(t.pokes, 1);
    EXPECT_EQ(t.last_arg, 3);
    // Hiding A is the second entry of Three's list, so this shows that the list goes on after its
    // first call.
    EXPECT_FALSE(obj("/A").active());
}

// Each case has one mistake and lists the parts its message must hold: where it is, from the
// object down to the field, and what was expected. The parts are matched separately, so the words
// between them may change.
TEST_F(SceneLoaderTest, BrokenFilesGiveOneMessageNamingWhere) {
    struct Case {
        const char* what;
        std::string json;
        std::vector<std::string> message_parts;
    };
    // Cases for fields start from a scene that is otherwise right, so that no other mistake can be
    // reported first. Entries of a list are numbered from zero: in ["/A", 5] the bad one is [1].
    // The camera's inset has two limits: each number must be from 0 to 1, which -0.2 breaks, and
    // the view must end inside the picture, which 0.9 + 0.2 = 1.1 breaks though both numbers are
    // in range.
    const Case cases[] = {
        {"malformed JSON",
         R"({ "objects": [ { "name": "A", } )",
         {"scenes/broken.json", "not valid JSON at line 1"}},
        {"unknown behaviour",
         R"({ "objects": [ { "name": "X", "behaviours": [ { "type": "Nope" } ] } ] })",
         {"scenes/broken.json", "object /X", "unknown behaviour \"Nope\""}},
        {"missing field",
         scene_with(R"("Panel": "/UI/Panel", "Title": "/UI/Panel/Title", "Items": ["/A", "/B"])"),
         {"object /T", "behaviour Target", "field Count", "missing"}},
        {"unknown field",
         scene_with(kGood + R"(, "Colour": 3)"),
         {"object /T", "behaviour Target", "field Colour", "no such field"}},
        {"bad path",
         scene_with(
             R"("Panel": "/UI/Nothing", "Title": "/UI/Panel/Title", "Items": ["/A", "/B"], "Count": 1)"),
         {"field Panel", "\"/UI/Nothing\" names no object"}},
        {"wrong kind",
         scene_with(
             R"("Panel": "/UI/Panel", "Title": "/UI/Panel/Title", "Items": ["/A", "/B"], "Count": "three")"),
         {"field Count", "expected an integer, got the text \"three\""}},
        {"object without the component",
         scene_with(R"("Panel": "/UI/Panel", "Title": "/A", "Items": ["/A", "/B"], "Count": 1)"),
         {"field Title", "expected an object with a label"}},
        {"array too short",
         scene_with(
             R"("Panel": "/UI/Panel", "Title": "/UI/Panel/Title", "Items": ["/A"], "Count": 1)"),
         {"field Items", "expected at least 2 object paths, got 1"}},
        {"bad array entry",
         scene_with(
             R"("Panel": "/UI/Panel", "Title": "/UI/Panel/Title", "Items": ["/A", 5], "Count": 1)"),
         {"field Items", "[1]: expected an object path"}},
        {"unknown picture",
         scene_with(kGood + R"(, "Flag": "no_such_picture")"),
         {"field Flag", "is no picture"}},
        {"unknown template",
         R"({ "objects": [ { "template": "Ghost", "name": "G" } ] })",
         {"object /G", "unknown template \"Ghost\""}},
        {"unknown component key",
         R"({ "objects": [ { "name": "K", "wheel": {} } ] })",
         {"object /K", "unknown key \"wheel\""}},
        {"bad button target",
         R"({ "objects": [ { "name": "Bt", "ui": {}, "button": { "target": "/Gone", "call": "Poke" } } ] })",
         {"object /Bt", "field button", "\"/Gone\" names no object"}},
        {"lamp flag not a truth value",
         R"({ "materials": { "Lamp": { "color": "#ffffff", "emissive": 1 } }, "objects": [] })",
         {"material Lamp", "expected true or false"}},
        {"shine out of range",
         R"({ "materials": { "Glass": { "color": "#203040", "shine": 1.5 } }, "objects": [] })",
         {"material Glass", "expected a number from 0 to 1"}},
        {"tile not two sizes",
         R"({ "materials": { "Band": { "color": "#ffffff", "tile": [1] } }, "objects": [] })",
         {"material Band", "expected [metres across, metres up]"}},
        {"tile below zero",
         R"({ "materials": { "Band": { "color": "#ffffff", "tile": [-1, 0] } }, "objects": [] })",
         {"material Band", "expected [metres across, metres up]"}},
        {"duplicate names",
         R"({ "objects": [ { "name": "D" }, { "name": "D" } ] })",
         {"object /D", "same name"}},
        {"a camera's small view of three numbers",
         R"({ "objects": [ { "name": "M", "camera": { "inset": [0.1, 0.1, 0.2] } } ] })",
         {"object /M", "\"inset\" must be [x, y, width, height]"}},
        {"a camera's small view past the picture's edge",
         R"({ "objects": [ { "name": "M", "camera": { "inset": [0.9, 0.1, 0.2, 0.2] } } ] })",
         {"object /M", "\"inset\" must lie inside the picture"}},
        {"a camera's small view of a negative size",
         R"({ "objects": [ { "name": "M", "camera": { "inset": [0.1, 0.1, -0.2, 0.2] } } ] })",
         {"object /M", "\"inset\" takes fractions from 0 to 1"}},
        {"a mirror flag not a truth value",
         R"({ "objects": [ { "name": "M", "camera": { "mirror": "yes" } } ] })",
         {"object /M", "\"mirror\" must be true or false"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string msg = error_of(c.json);
        // An empty message means the broken scene was accepted. ASSERT leaves the test at once, so
        // the cases after it are not run.
        ASSERT_FALSE(msg.empty()) << "the scene loaded";
        for (auto& part : c.message_parts)
            EXPECT_THAT(msg, ::testing::HasSubstr(part));
    }
}

TEST_F(SceneLoaderTest, ATiledMaterialRepeatsItsPictureAsOftenAsEachMeshHoldsTheTile) {
    // The materials below name this picture, so it is added before the scene is loaded.
    engine.pictures().add_recipe("band", {{"stripes", {"#f2b705", "#24262b"}}});
    // The number of copies is the mesh's size in metres divided by the tile's. Band takes its
    // parent's scale too: 12 x 1.002 = 12.024, which rounds to 12 copies of 1 m. A tile size of 0,
    // as Hazard has upwards, gives one copy in that direction.
    load(R"({ "materials": {
        "Hazard": { "color": "#ffeedd", "picture": "band", "tile": [1, 0], "shine": 0.3 },
        "Tiles": { "color": "#ffffff", "picture": "band", "tile": [2, 0.5] },
        "Plain": { "color": "#ffffff", "picture": "band" } },
      "objects": [
        { "name": "Long", "scale": [12, 1, 1], "rotation": [0, 90, 0], "children": [
          { "name": "Band", "scale": [1.002, 0.16, 0.31], "mesh": { "shape": "box", "material": "Hazard" } } ] },
        { "name": "Short", "scale": [3.4, 0.2, 0.3], "mesh": { "shape": "box", "material": "Hazard" } },
        { "name": "Rail", "scale": [0.3, 1, 7.23], "mesh": { "shape": "box", "material": "Hazard" } },
        { "name": "Stub", "scale": [0.2, 1, 0.2], "mesh": { "shape": "box", "material": "Hazard" } },
        { "name": "Twin", "scale": [11.98, 0.2, 0.3], "mesh": { "shape": "box", "material": "Hazard" } },
        { "name": "Floor", "scale": [10, 1, 3], "mesh": { "shape": "plane", "material": "Tiles" } },
        { "name": "Post", "scale": [0.5, 2, 0.5], "mesh": { "shape": "cylinder", "material": "Hazard" } },
        { "name": "Runway", "scale": [5000, 0.2, 1], "mesh": { "shape": "box", "material": "Hazard" } },
        { "name": "Board", "scale": [12, 1, 1], "mesh": { "shape": "box", "material": "Plain" } } ] })");
    // The number after @ is copies across, then copies up. Floor is 10 by 3 m with tiles of 2 by
    // 0.5 m, so 5 by 6. Post is 0.5 m thick, and its way round is 0.5 times pi.
    const std::pair<const char*, const char*> cases[] = {
        {"/Long/Band", "band@12x1"}, // the size in the scene, whatever the turn
        {"/Short", "band@3.4x1"},    // to a tenth of a copy
        {"/Rail", "band@7.2x1"},     // a box long in Z takes the picture along Z
        {"/Stub", "band@1x1"},       // never less than one copy
        {"/Twin", "band@12x1"},      {"/Floor", "band@5x6"}, // a plane's picture runs along X and Z
        {"/Post", "band@1.6x1"},                             // round a cylinder: 1.57 m
        {"/Runway", "band@512x1"},                           // at most 512 copies
        {"/Board", "band"},                                  // an untiled material stretches
    };
    for (auto [path, picture] : cases) {
        const Material* m = obj(path).get<Mesh>()->material;
        ASSERT_NE(m, nullptr) << path;
        EXPECT_EQ(m->picture.name, picture) << path;
    }
    // One copy per count, with the material's other looks; the material itself is unchanged.
    EXPECT_EQ(obj("/Long/Band").get<Mesh>()->material, obj("/Twin").get<Mesh>()->material);
    // Short's count of 3.4 differs from the others, so it has a material of its own. The picture
    // name changes, while the colour and shine must be carried over from Hazard.
    const Material* copy = obj("/Short").get<Mesh>()->material;
    EXPECT_EQ(copy->color, scene().material("Hazard")->color);
    EXPECT_FLOAT_EQ(copy->shine, 0.3f);
    // The material in the scene keeps the plain picture name; the count is written to the copies,
    // so other meshes with this material are not affected.
    EXPECT_EQ(scene().material("Hazard")->picture.name, "band");
    // With no "tile" there is nothing to count, so the mesh points at the scene's material itself
    // and no copy is made.
    EXPECT_EQ(obj("/Board").get<Mesh>()->material, scene().material("Plain"));
}

// The count travels inside the picture's name, so the function that writes the name and the one
// that reads it must agree. The test goes both ways: written names read back, and names that the
// writer could not have made are refused.
TEST(TiledPictureNames, ReadBackWhatTheyWriteAndNothingElse) {
    struct Case {
        float across, up;
        const char* name;
    };
    // Counts are rounded to a tenth (3.44 to 3.4) and kept from 1 to 512 (0.3 to 1, 9000 to 512).
    // A whole number is written without a decimal point.
    const Case cases[] = {{31, 2, "course_hazard@31x2"},
                          {3.44f, 1, "course_hazard@3.4x1"},
                          {0.3f, 1, "course_hazard@1x1"},
                          {9000, 1, "course_hazard@512x1"}};
    for (const Case& c : cases) {
        std::string made = tiled_picture_name("course_hazard", c.across, c.up);
        EXPECT_EQ(made, c.name);
        std::string base;
        float across = 0, up = 0;
        ASSERT_TRUE(parse_tiled_picture_name(made, base, across, up)) << made;
        EXPECT_EQ(base, "course_hazard");
        // The name holds the limited count, so the comparison limits the input in the same way.
        // Rounding to a tenth moves a value by at most 0.05, and 3.44 is off by 0.04.
        EXPECT_NEAR(across, std::clamp(c.across, 1.0f, 512.0f), 0.05f) << made;
        EXPECT_NEAR(up, c.up, 0.05f) << made;
    }
    std::string base;
    float across = 0, up = 0;
    // The last @ splits the name, so a base that has an @ of its own still reads back.
    ASSERT_TRUE(parse_tiled_picture_name("a@b@3x1", base, across, up));
    EXPECT_EQ(base, "a@b");
    // Refused are an empty base, a missing count, counts below 1 or above 512, a minus sign, a
    // capital X, text after the count, a point with no digit after it and more than one decimal.
    for (const char* name : {"plain", "@3x1", "x@3", "x@3x", "x@0x1", "x@0.9x1", "x@3x513",
                             "x@3x1y", "x@-3x1", "x@9999x1", "x@3X1", "x@3.x1", "x@3.45x1"})
        EXPECT_FALSE(parse_tiled_picture_name(name, base, across, up)) << name;
}

// A scene that fails to load must not replace the running one, so the loader may not give up the
// old scene before the new one has been built without error.
TEST_F(SceneLoaderTest, ABrokenSceneLeavesTheRunningOneUntouched) {
    load(scene_with(kGood), "good");
    Scene* before = engine.scene();
    // Checks that the load did fail; otherwise the checks below would say nothing about a broken
    // scene.
    EXPECT_FALSE(
        error_of(R"({ "objects": [ { "name": "X", "behaviours": [ { "type": "Nope" } ] } ] })")
            .empty());
    EXPECT_EQ(engine.scene(), before);
    // The name is compared as well as the pointer, since a new scene could in principle sit at the
    // address of a freed one. A replaced scene would not be called "good".
    EXPECT_EQ(scene().name(), "good");
}

} // namespace
} // namespace kerbside
