// Audio sources play through the sound device as their object is shown and hidden.
#include "platform/runtime/components.hpp"
#include "support/engine_fixture.hpp"

namespace kerbside {
namespace {

// Loads one visible source that plays on show and one hidden source, then hides, shows and plays
// them and checks the result. The sound device keeps a log of events and the master volume, which
// are read back at the end.
class AudioSourceTest : public testing::EngineFixture {
protected:
    AudioSourceTest() {
        load(R"({ "objects": [
          { "name": "Music", "audio": { "clip": "music_menu", "loop": true, "play_on_show": true, "volume": 0.5 } },
          { "name": "Click", "active": false, "audio": { "clip": "click" } } ] })");
    }
};

TEST_F(AudioSourceTest, PlaysWhenShownStopsWhenHiddenAndFollowsTheMasterVolume) {
    AudioSource& music = *obj("/Music").get<AudioSource>();
    EXPECT_TRUE(music.is_playing());
    obj("/Music").hide();
    EXPECT_FALSE(music.is_playing());
    obj("/Music").show();
    EXPECT_TRUE(music.is_playing()) << "play-on-show starts again each time";

    AudioSource& click = *obj("/Click").get<AudioSource>();
    // The refused call is not remembered: showing the object afterwards does not start the sound.
    click.play();
    EXPECT_FALSE(click.is_playing()) << "a hidden source stays silent";
    obj("/Click").show();
    EXPECT_FALSE(click.is_playing()) << "without play-on-show it waits to be played";
    click.play();
    EXPECT_TRUE(click.is_playing());

    engine.set_master_volume(0.25f);
    EXPECT_FLOAT_EQ(audio.master_volume(), 0.25f);
    // Values above 1 are clamped, so 3 reads back as 1.
    engine.set_master_volume(3);
    EXPECT_FLOAT_EQ(engine.master_volume(), 1);
    // The first event dates from loading, before the master volume changed, and carries the
    // source's own volume.
    EXPECT_EQ(audio.events().front(), "play music_menu vol=0.5 pitch=1 loop");
}

} // namespace
} // namespace kerbside
