// Layout, hit testing and text entry of the UI model.
#include "support/engine_fixture.hpp"

namespace kerbside {
namespace {

// Gives the button something to call: the scene's "call": "Click" is matched to the name
// registered in describe, so the two strings must stay the same.
class Counter final : public Behaviour {
public:
    int clicks = 0;
    void Click() { ++clicks; }
    static void describe(Schema<Counter>& s) { s.operation("Click", &Counter::Click); }
};

// Adds Counter to the registry under the name that the scene's "type" uses; without it the scene
// could not create the behaviour on C.
const Registry& registry() {
    return testing::game_registry_with<Counter>({"Counter"});
}

// A bottom-right rect is an offset from that corner and a size: on 1280x720 Play starts at 1280 -
// 40 - 200 = 1040 and 720 - 40 - 100 = 580. Under stretch the numbers are insets, so Icon is 10
// smaller on each side. Cover starts inactive and follows Play; its 400x300 in the same corner
// spans the whole button once shown.
const char* kScene = R"({ "objects": [
  { "name": "C", "behaviours": [ { "type": "Counter" } ] },
  { "name": "UI", "ui": { "anchor": "stretch" }, "children": [
    { "name": "Play", "ui": { "anchor": "bottom-right", "rect": [-40, -40, 200, 100] },
      "button": { "target": "/C", "call": "Click" },
      "children": [ { "name": "Icon", "ui": { "anchor": "stretch", "rect": [10, 10, 10, 10] }, "image": { "color": "#ffffff" } },
                    { "name": "Label", "ui": { "anchor": "stretch" }, "label": { "text": "PLAY" } } ] },
    { "name": "Cover", "active": false, "ui": { "anchor": "bottom-right", "rect": [0, 0, 400, 300] }, "panel": { "color": "#00000080" } },
    { "name": "Name", "ui": { "anchor": "top-left", "rect": [20, 20, 300, 60] }, "text_field": { "max_length": 5 } } ] } ] })";

class UiTest : public testing::EngineFixture {
protected:
    UiTest() : EngineFixture(registry()) { load(kScene); }
    int clicks() { return behaviour<Counter>("/C").clicks; }
};

TEST_F(UiTest, AnchorsPlaceElementsOnTheReferenceCanvas) {
    EXPECT_EQ(ui_rect_of(obj("/UI/Play"), {1280, 720}), (Rect{1040, 580, 200, 100}));
    EXPECT_EQ(ui_rect_of(obj("/UI/Play/Icon"), {1280, 720}), (Rect{1050, 590, 180, 80}));
    EXPECT_EQ(ui_rect_of(obj("/UI/Name"), {1280, 720}), (Rect{20, 20, 300, 60}));
    // A wider window keeps the element at its corner.
    EXPECT_EQ(ui_rect_of(obj("/UI/Play"), {1600, 720}).x, 1360);
}

TEST_F(UiTest, TapsReachTheButtonThroughItsChildrenButNotThroughACover) {
    tap("/UI/Play");
    tap(1045, 585); // the button's own edge, outside the icon
    tap(10, 700);   // nothing there
    EXPECT_EQ(clicks(), 2);
    obj("/UI/Cover").show();
    tap("/UI/Play");
    EXPECT_EQ(clicks(), 2) << "a covered button gets nothing";
    // The cover goes away first, so that only the interactable flag can stop the next tap.
    obj("/UI/Cover").hide();
    obj("/UI/Play").get<Button>()->interactable = false;
    tap("/UI/Play");
    EXPECT_EQ(clicks(), 2) << "a button that is not interactable ignores taps";
}

TEST_F(UiTest, ReleasingAwayFromTheButtonIsNoClick) {
    UiSystem& ui = ui_of(scene());
    Vec2 centre = ui_rect_of(obj("/UI/Play"), engine.canvas()).centre();
    ui.pointer_down(1, centre, engine.canvas());
    EXPECT_TRUE(obj("/UI/Play").get<Button>()->pressed());
    // The same pointer id ties this release to the press. The point is outside Play and also
    // outside Name, which begins at (20, 20).
    ui.pointer_up(1, {10, 10}, engine.canvas());
    EXPECT_EQ(clicks(), 0);
    EXPECT_FALSE(obj("/UI/Play").get<Button>()->pressed());
}

TEST_F(UiTest, TextFieldsTakeValidUtf8UpToTheirLength) {
    tap("/UI/Name");
    TextField* f = ui_of(scene()).focused_field();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->type("Zoë"));
    // 0xC3 opens a two-byte sequence and 0x28 cannot continue one; the bytes on the next line
    // would decode to U+D800.
    EXPECT_FALSE(f->type("\xC3\x28")) << "broken UTF-8 is refused whole";
    EXPECT_FALSE(f->type("\xED\xA0\x80")) << "a surrogate is not text";
    // Three of the five places are taken, so once the tab is dropped only "ab" fits. The call
    // still returns true for text that was cut.
    EXPECT_TRUE(f->type("\tabcdef"));
    EXPECT_EQ(f->text, "Zoëab") << "control characters dropped, cut at five characters";
    // The three calls take off b, a and ë. The last is two bytes long, so removing single bytes
    // would leave half a character.
    f->backspace();
    f->backspace();
    f->backspace();
    EXPECT_EQ(f->text, "Zo") << "backspace removes a whole character";
    tap(10, 700);
    EXPECT_EQ(ui_of(scene()).focused_field(), nullptr);
}

// Two engines in one process: each tells its own listener of its own scenes' input only.
TEST_F(UiTest, EachEngineTellsItsOwnInputObserver) {
    // A second fixture made by hand needs a TestBody, which is pure virtual in the GoogleTest
    // base. The using lines make the fixture's members reachable from the test.
    struct Other : UiTest {
        void TestBody() override {}
        using EngineFixture::engine;
        using EngineFixture::obj;
        using EngineFixture::scene;
    } other;
    std::vector<std::string> heard, other_heard;
    auto listen = [](std::vector<std::string>& into) {
        return [&into](const UiInputEvent& e) {
            // Indexed by the event's kind, so the order here has to follow the order of the
            // enumerators.
            const char* kind[] = {"down", "up", "type", "backspace"};
            into.push_back(std::string(kind[static_cast<int>(e.kind)]) + " " +
                           std::to_string(e.id) + " " + e.text);
        };
    };
    set_ui_input_observer(engine, listen(heard));
    set_ui_input_observer(other.engine, listen(other_heard));

    // Name hangs on the top-left corner, so its centre (170, 50) does not depend on the canvas
    // size and serves both engines.
    Vec2 name = ui_rect_of(obj("/UI/Name"), engine.canvas()).centre();
    ui_of(scene()).pointer_down(1, name, engine.canvas());
    ui_of(scene()).pointer_up(1, name, engine.canvas());
    ui_of(other.scene()).pointer_down(7, name, other.engine.canvas());
    ui_of(other.scene()).pointer_up(7, name, other.engine.canvas());
    obj("/UI/Name").get<TextField>()->type("ab");
    // This field is empty, yet the backspace is still reported. Events from typing carry the id 0,
    // and those without text leave the trailing space seen below.
    other.obj("/UI/Name").get<TextField>()->backspace();

    EXPECT_EQ(heard, (std::vector<std::string>{"down 1 ", "up 1 ", "type 0 ab"}));
    EXPECT_EQ(other_heard, (std::vector<std::string>{"down 7 ", "up 7 ", "backspace 0 "}));
}

} // namespace
} // namespace kerbside
