// The PARK button of both level scenes as players get it: a second tap in the half second before
// the park animation starts is still taken, but once the animation has taken the arrow's picture
// away the button takes no more taps, and the level completes when the first tap said.
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"

#include <string>
#include <vector>

namespace kerbside {
namespace {

class ParkButtonTest : public testing::EngineFixture {
protected:
    void open(const std::string& scene_name) {
        run_wide::MainMenuValues::LevelNo = 0;
        run_wide::MainMenuValues::LevelNoM2 = 0;
        run_wide::StoreValues::CarNo = 1;
        load_asset_scene(scene_name);
        step(2);
    }
    // Taps the PARK button; whether the tap was taken (its click is heard).
    bool tap_park() {
        audio.take_events_since(audio_cursor_);
        tap("/UI/ParkArrow/ParkButton");
        step();
        for (const std::string& e : audio.take_events_since(audio_cursor_))
            if (e.rfind("play click", 0) == 0) return true;
        return false;
    }

private:
    std::size_t audio_cursor_ = 0;
};

TEST_F(ParkButtonTest, OnceThePictureIsOffThePARKButtonTakesNoMoreTaps) {
    constexpr double frame = 1.0 / 60;
    for (const char* scene_name : {"GamePlay", "2ndMode"}) {
        SCOPED_TRACE(scene_name);
        open(scene_name);
        // Shown as the park sequences show it once the car is in its place.
        obj("/UI/ParkArrow").show();
        step();
        ASSERT_TRUE(tap_park());
        double since_tap = frame;
        run_for(0.2);
        EXPECT_TRUE(tap_park()) << "a second quick tap, before the animation, is taken";
        run_for(0.3);
        since_tap += 0.5 + frame;
        EXPECT_TRUE(obj("/UI/ParkArrow/Done").shown()) << "the animation has started";
        for (double wait : {0.05, 1.0, 1.5}) {
            run_for(wait);
            since_tap += wait + frame;
            EXPECT_FALSE(tap_park()) << since_tap << " s after the first tap";
        }
        // The level completes 3.5 s after the first tap, the car going with it.
        run_for(3.45 - since_tap);
        EXPECT_TRUE(obj("/Cars/Car1").shown());
        run_for(0.1);
        EXPECT_FALSE(obj("/Cars/Car1").shown());
    }
}

} // namespace
} // namespace kerbside
