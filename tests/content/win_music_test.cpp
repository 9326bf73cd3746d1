// A finished level is heard in both level scenes as players get them: the win music starts with
// the complete panel (not during the advertisement before it), when the music is on.
#include "lessons/game_controller.hpp"
#include "parking/game_controller_m2.hpp"
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"

#include <string>

namespace kerbside {
namespace {

class WinMusicTest : public testing::EngineFixture {
protected:
    // Loads the scene on its first level and finishes that level.
    void finish(const std::string& scene_name) {
        run_wide::MainMenuValues::LevelNo = 0;
        run_wide::MainMenuValues::LevelNoM2 = 0;
        run_wide::StoreValues::CarNo = 1;
        load_asset_scene(scene_name);
        step(2);
        if (scene_name == "GamePlay")
            behaviour<GameController>("/GameController").LevelComplete();
        else
            behaviour<GameControllerM2>("/GameController").LevelCompleteM2park();
    }
    int win_plays() {
        int n = 0;
        for (const std::string& e : audio.take_events_since(cursor_))
            if (e.rfind("play win ", 0) == 0) ++n;
        return n;
    }

private:
    std::size_t cursor_ = 0;
};

TEST_F(WinMusicTest, TheWinMusicStartsWithTheCompletePanelWhenMusicIsOn) {
    struct Case {
        const char* scene;
        int music; // the stored setting: 0 on, 1 off
        int plays;
    };
    const Case cases[] = {
        {"GamePlay", 0, 1}, {"GamePlay", 1, 0}, {"2ndMode", 0, 1}, {"2ndMode", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " music " + std::to_string(c.music));
        store.set_int("Music", c.music);
        finish(c.scene);
        win_plays();
        run_for(1.95);
        EXPECT_EQ(win_plays(), 0) << "not during the advertisement";
        run_for(0.1);
        EXPECT_EQ(win_plays(), c.plays);
        EXPECT_EQ(obj("/Winmusic").shown(), c.plays == 1);
        run_for(5);
        EXPECT_EQ(win_plays(), 0) << "once";
    }
}

} // namespace
} // namespace kerbside
