// The first lesson's line about the keys: it names the keys as they are bound, and gives way
// to the on-screen controls where a touch screen is.
#include "platform/ui/ui.hpp"
#include "props/keys_hint.hpp"
#include "shell/key_bindings.hpp"
#include "support/engine_fixture.hpp"

namespace kerbside {
namespace {

const char* kScene = R"({"objects": [
  {"name": "UI", "ui": {"anchor": "stretch"}, "children": [
    {"name": "Keys", "active": false, "ui": {"anchor": "top", "rect": [0, 0, 700, 30]},
     "label": {"text": ""}, "behaviours": [{"type": "KeysHint"}]}]}]})";

class KeysHintTest : public testing::EngineFixture {};

TEST_F(KeysHintTest, NamesTheBoundKeysWhenShownAndHidesWhereATouchScreenIs) {
    EXPECT_EQ(driving_keys_text(store),
              "W A S D or arrows drive, I engine, B belt, Q E indicators, Esc pauses");
    bind_key(store, KeyAction::Accelerate, "Z");
    bind_key(store, KeyAction::Engine, "Left Shift");
    load(kScene);
    obj("/UI/Keys").show();
    step();
    EXPECT_EQ(obj("/UI/Keys").get<Label>()->text,
              "Z A S D or arrows drive, LEFT SHIFT engine, B belt, Q E indicators, Esc pauses");
    EXPECT_TRUE(obj("/UI/Keys").shown());
    engine.input().touch_screen = true;
    step();
    EXPECT_FALSE(obj("/UI/Keys").shown());
}

} // namespace
} // namespace kerbside
