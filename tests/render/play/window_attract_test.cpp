// The menu that plays itself, in a real window: the player's first key, click, touch or pad
// button ends the demo at once and does nothing else; on the menu it starts the idle count again.
#include "window_game.hpp"

#include "app/core/attract.hpp"

#include <functional>

namespace kerbside::testing {
namespace {

// Game steps with nobody at the window and nothing drawn (the waits are long; what they show
// is not what is tested): the window's own turns then take the events.
void idle(WindowGame& g, double seconds) {
    for (int i = 0, n = static_cast<int>(seconds / WindowGame::step + 0.5); i < n; ++i)
        g.host().frame(WindowGame::step);
}

TEST(WindowAttract, EveryKindOfInputEndsTheDemoAndDoesNothingElse) {
    struct Case {
        const char* what;
        std::function<void(WindowGame&, VirtualPad&)> wake; // pushes the event, no turn
    };
    const Case cases[] = {
        // Escape would open the exit dialog on the menu, or pause a lesson.
        {"a key", [](WindowGame& g, VirtualPad&) { g.key(SDLK_ESCAPE, true); }},
        {"a click",
         [](WindowGame& g, VirtualPad&) {
             g.mouse(SDL_MOUSEBUTTONDOWN, g.to_window({640, 360}));
         }},
        {"a touch",
         [](WindowGame& g, VirtualPad&) {
             g.finger(SDL_FINGERDOWN, 7, g.to_window({640, 360}));
         }},
        {"a pad button",
         [](WindowGame&, VirtualPad& pad) { pad.button(SDL_CONTROLLER_BUTTON_A, true); }},
    };
    for (const Case& c : cases) {
        WindowGame g;
        VirtualPad pad;
        g.seconds(1.5);
        ASSERT_TRUE(AttractMode::on_main_menu(g.engine())) << c.what;
        AttractMode& attract = *g.host().attract();

        // On the menu the input is the game's, and the idle count starts again.
        idle(g, 20);
        EXPECT_GT(attract.idle_seconds(), 19) << c.what;
        c.wake(g, pad);
        g.turns(1);
        EXPECT_LT(attract.idle_seconds(), 0.5) << c.what;
        // Whatever it did on the menu, back to the bare main panel.
        g.script("set store GetInfo 1");
        g.engine().request_scene("Garage");
        g.turns(3);
        pad.button(SDL_CONTROLLER_BUTTON_A, false);
        g.key(SDLK_ESCAPE, false);
        g.mouse(SDL_MOUSEBUTTONUP, g.to_window({640, 360}));
        g.finger(SDL_FINGERUP, 7, g.to_window({640, 360}));
        g.turns(2);
        ASSERT_TRUE(AttractMode::on_main_menu(g.engine())) << c.what;

        idle(g, 30.5);
        g.turns(1);
        ASSERT_EQ(attract.state(), AttractMode::State::Playing) << c.what;
        EXPECT_NE(g.engine().scene()->name(), "Garage") << c.what;
        c.wake(g, pad);
        g.turns(1);
        EXPECT_EQ(g.engine().scene()->name(), "Garage") << c.what << ": at once";
        EXPECT_EQ(attract.state(), AttractMode::State::Waiting) << c.what;
        EXPECT_EQ(&g.engine().store(), &g.host().store()) << c.what;
        g.turns(2);
        EXPECT_TRUE(AttractMode::on_main_menu(g.engine()))
            << c.what << ": the input that ended the demo opened nothing";
    }
}

} // namespace
} // namespace kerbside::testing
