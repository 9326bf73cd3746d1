// A gamepad in the menus: from the main menu into the first lesson without the mouse.
#include "window_game.hpp"

namespace kerbside::testing {
namespace {

TEST(WindowPad, APlayerWithAPadStartsALessonWithoutTheMouse) {
    WindowGame g;
    g.script("wait 1.5");
    VirtualPad pad;
    g.turns(2);
    EXPECT_EQ(g.window().pad_focus(), nullptr) << "no focus before the pad is used";

    // The first press shows the focus on a button of the menu; A then presses it.
    g.pad_press(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    ASSERT_NE(g.window().pad_focus(), nullptr);
    ASSERT_TRUE(g.pad_focus_on(pad, "button:MAINMENU.setting"));
    g.pad_press(pad, SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(g.script("print shown MAINMENU.settingpannel"),
              "shown MAINMENU.settingpannel true\n");
    // The focus moved onto the panel that opened; B goes back.
    Object* f = g.window().pad_focus();
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->path().find("SettingsPanel"), std::string::npos) << f->path();
    g.pad_press(pad, SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(g.script("print shown MAINMENU.settingpannel"),
              "shown MAINMENU.settingpannel false\n");

    // A mouse click hides the focus; the pad brings it back.
    g.click(g.to_window({5, 5}));
    EXPECT_EQ(g.window().pad_focus(), nullptr);

    // Play, take the car, driving lessons, lesson 1, start.
    ASSERT_TRUE(g.pad_focus_on(pad, "button:MAINMENU.play"));
    g.pad_press(pad, SDL_CONTROLLER_BUTTON_A);
    g.script("wait 3.5");
    g.turns(1);
    ASSERT_EQ(g.script("print shown MAINMENU.geragepanel"), "shown MAINMENU.geragepanel true\n");
    for (const char* t : {"button:MAINMENU.Equip", "button:MAINMENU.modeone", "MAINMENU.L1button",
                          "button:MAINMENU.SelectLevel"}) {
        g.turns(30); // panels slide and fade in
        ASSERT_TRUE(g.pad_focus_on(pad, t)) << t;
        g.pad_press(pad, SDL_CONTROLLER_BUTTON_A);
    }
    g.script("wait 1.5");
    EXPECT_EQ(g.script("print scene"), "scene GamePlay\n");
    EXPECT_EQ(g.script("print value MAINMENU.LevelNo"), "value MAINMENU.LevelNo 0\n");
}

} // namespace
} // namespace kerbside::testing
