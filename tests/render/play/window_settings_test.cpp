// The desktop settings in a real window: a volume slider dragged with the mouse, another moved
// with the keyboard, the house-ads switch pressed from the keyboard, all saved.
#include "window_game.hpp"

namespace kerbside::testing {
namespace {

TEST(WindowSettings, SlidersFollowTheMouseAndTheArrowsAndTheAdsSwitchTheKeyboard) {
    WindowGame g;
    g.seconds(1.5);
    ASSERT_TRUE(g.tab_and_enter("button:MAINMENU.setting"));
    const std::string slider = "/UI/SettingsPanel/Card/MusicRow/Volume";
    Rect track = ui_rect_of(g.target(slider), g.engine().canvas());
    ASSERT_GT(track.w, 0);
    struct Case {
        float at; // along the track, 0 to 1
        int volume;
    };
    // Pressed at the right end, dragged to a third, then past the left end, then to 0.52.
    Vec2 from = g.to_window({track.x + track.w * 0.99f, track.y + track.h / 2});
    g.mouse(SDL_MOUSEBUTTONDOWN, from);
    g.turns(1);
    for (Case c : {Case{0.99f, 100}, Case{0.33f, 35}, Case{-0.5f, 0}, Case{0.52f, 50}}) {
        Vec2 to = g.to_window({track.x + track.w * c.at, track.y + track.h / 2});
        g.mouse(SDL_MOUSEMOTION, to, to - from);
        from = to;
        g.turns(2);
        EXPECT_EQ(g.host().store().get_int(keys::MusicTurnedDown), 100 - c.volume) << c.at;
        EXPECT_EQ(g.script("print text " + slider + "/Value"),
                  "text " + slider + "/Value " + std::to_string(c.volume) + "%\n");
    }
    g.mouse(SDL_MOUSEBUTTONUP, from);
    g.turns(2);
    EXPECT_EQ(g.host().store().get_int(keys::EffectsTurnedDown), 0) << "the other slider stays";

    // From the keyboard: Tab to the effects slider, Left twice, Right once.
    const std::string effects = "/UI/SettingsPanel/Card/SoundRow/Volume";
    for (int i = 0; i < 40 && g.window().pad_focus() != &g.target(effects); ++i)
        g.tap_key(SDL_SCANCODE_TAB);
    ASSERT_EQ(g.window().pad_focus(), &g.target(effects));
    for (SDL_Scancode k : {SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT})
        g.tap_key(k);
    EXPECT_EQ(g.host().store().get_int(keys::EffectsTurnedDown), 5);
    EXPECT_EQ(g.host().store().get_int(keys::MusicTurnedDown), 50);

    ASSERT_EQ(g.host().store().get_int(keys::HouseAds), 0);
    ASSERT_TRUE(g.tab_and_enter("/UI/SettingsPanel/Card/AdsRow/Toggle"));
    EXPECT_EQ(g.host().store().get_int(keys::HouseAds), 1);
    EXPECT_TRUE(g.target("/UI/SettingsPanel/Card/AdsRow/Toggle/AdsOn").active());
    EXPECT_FALSE(g.target("/UI/SettingsPanel/Card/AdsRow/Toggle/AdsOff").active());
}

} // namespace
} // namespace kerbside::testing
