// What a desktop player's settings do to the game: the ads a window shows, and the volume
// sliders' effect on what the sound device plays.
#include "app/core/channel_volumes.hpp"
#include "app/core/game_host.hpp"
#include "shell/progress.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace kerbside {
namespace {

namespace fs = std::filesystem;

// Checks how command-line flags and saved settings decide whether ads are shown, that a scene
// change ends a pending key capture, and how the volume settings scale sounds. The first tests
// call ads_display and parse_options on plain values. The game tests build a GameHost over a
// TempDir and step it by sixtieths of a second so that a change can take effect. The last test
// puts ChannelVolumes in front of a recording device and compares the whole event list.
TEST(AdsDisplay, FlagsFirstThenTesterRunsShowThemAndAPlayersWindowAsSet) {
    struct Case {
        const char* what;
        void (*setup)(Options&);
        AdsDisplay expected;
    };
    // no_ads wins over both ads and headless. Without it, any one of ads, headless, a script, a
    // replay or autoplay gives Shown. A screenshot alone does not count as a tester's run and
    // stays AsSet.
    const Case cases[] = {
        {"a player's window", [](Options&) {}, AdsDisplay::AsSet},
        {"a window with a screenshot", [](Options& o) { o.screenshot = "x.png"; },
         AdsDisplay::AsSet},
        {"--ads", [](Options& o) { o.ads = true; }, AdsDisplay::Shown},
        {"--no-ads", [](Options& o) { o.no_ads = true; }, AdsDisplay::Hidden},
        {"--no-ads and --ads", [](Options& o) { o.no_ads = o.ads = true; }, AdsDisplay::Hidden},
        {"headless", [](Options& o) { o.headless = true; }, AdsDisplay::Shown},
        {"headless --no-ads",
         [](Options& o) {
             o.headless = true;
             o.no_ads = true;
         },
         AdsDisplay::Hidden},
        {"a script in a window", [](Options& o) { o.script = "s.txt"; }, AdsDisplay::Shown},
        {"a recording played back", [](Options& o) { o.replay = "r.jsonl"; }, AdsDisplay::Shown},
        {"the autopilot watched", [](Options& o) { o.autoplay = {"all"}; }, AdsDisplay::Shown},
    };
    for (const Case& c : cases) {
        Options o;
        c.setup(o);
        EXPECT_EQ(ads_display(o), c.expected) << c.what;
    }
}

TEST(AdsDisplay, TheCommandLineSaysWhatAWindowWasAskedFor) {
    struct Case {
        std::vector<std::string> args;
        bool ads, no_ads, size_given;
    };
    for (const Case& c : {Case{{}, false, false, false}, Case{{"--ads"}, true, false, false},
                          Case{{"--no-ads"}, false, true, false},
                          Case{{"--windowed", "1000x600"}, false, false, true}}) {
        ParseResult r = parse_options(c.args);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.options.ads, c.ads);
        EXPECT_EQ(r.options.no_ads, c.no_ads);
        EXPECT_EQ(r.options.size_given, c.size_given);
    }
}

struct TempDir {
    // The process id keeps test programs running side by side apart, but each TempDir in one
    // process gets this same path. Two must not be alive at once, or the second would wipe the
    // first one's files.
    fs::path path =
        fs::temp_directory_path() / ("kerbside-desktop-settings-" + std::to_string(::getpid()));
    TempDir() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        // The error_code form does not throw on a failed removal; an exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TEST(AdsDisplay, APlayersWindowShowsNoAdsUntilTheSettingTurnsThemOnAndFollowsItAtOnce) {
    TempDir dir;
    Options o;
    o.assets = fs::path(KERBSIDE_SOURCE_DIR) / "assets";
    o.data_dir = dir.path;
    std::ostringstream out;
    {
        // The inner scope destroys this host before the second one opens the same data folder, so
        // the second has to learn the setting from what was saved.
        GameHost host(o, out);
        host.start();
        host.frame(1.0 / 60);
        EXPECT_FALSE(host.ads().display_enabled());
        host.store().set_int(keys::HouseAds, 1);
        host.frame(1.0 / 60);
        EXPECT_TRUE(host.ads().display_enabled());
        host.ads().show_top_banner();
        EXPECT_TRUE(host.ads().banner_shown(BannerPlace::Top));
        host.store().set_int(keys::HouseAds, 0);
        host.frame(1.0 / 60);
        EXPECT_FALSE(host.ads().banner_shown(BannerPlace::Top));
        // The setting alone hides the banner: the last recorded call is still the show, with no
        // hide call after it.
        EXPECT_EQ(host.ads().calls().back(), "ShowTopBanner") << "the calls are still taken";
        host.store().set_int(keys::HouseAds, 1);
    }
    // Saved: the next start shows them from the first frame.
    GameHost again(o, out);
    // Checked before start or any frame, so constructing the host must be enough to pick up the
    // saved value.
    EXPECT_TRUE(again.ads().display_enabled());
}

// A keys panel waiting for a key when its scene goes must not leave the keyboard waiting.
TEST(KeyCapture, ANewSceneEndsAWaitForAKey) {
    TempDir dir;
    Options o;
    o.assets = fs::path(KERBSIDE_SOURCE_DIR) / "assets";
    o.data_dir = dir.path;
    o.headless = true;
    std::ostringstream out;
    GameHost host(o, out);
    host.start();
    const std::string first = host.engine().scene()->name();
    host.engine().input().capturing_key = true;
    // 600 frames are ten seconds of game time. The bound turns a scene that never changes into a
    // failed assertion instead of an endless loop.
    for (int i = 0; i < 600 && host.engine().scene()->name() == first; ++i)
        host.frame(1.0 / 60);
    ASSERT_NE(host.engine().scene()->name(), first) << "the splash moves on";
    EXPECT_FALSE(host.engine().input().capturing_key);
}

TEST(ChannelVolumes, EachChannelScalesItsOwnVoicesAlsoThosePlaying) {
    RecordingAudioDevice device;
    ChannelVolumes volumes(device);
    volumes.set_channels(0.5f, 1.0f);
    VoiceId music = volumes.play("music_level", 0.5f, 1, true);
    VoiceId horn = volumes.play("horn", 0.8f, 1, false);
    ASSERT_NE(music, 0);
    ASSERT_NE(horn, 0);
    volumes.set_channels(0.5f, 0.25f); // the effects slider down: only the horn changes
    volumes.set_volume(music, 1.0f);   // the game turns the music up: still scaled
    volumes.set_channels(0.0f, 0.25f);
    volumes.set_channels(0.0f, 0.25f); // the same again changes nothing
    // A device volume is the game's volume times its channel's: music 0.5 * 0.5 = 0.25, horn 0.8 *
    // 1.0 = 0.8. A channel change sends every playing voice again in play order, even the
    // unchanged music at 0.25, with the horn now 0.8 * 0.25 = 0.2. Turning the music up gives 1.0
    // * 0.5 = 0.5, and the repeated last call adds no event.
    const std::vector<std::string> expected = {
        "play music_level vol=0.25 pitch=1 loop",
        "play horn vol=0.8 pitch=1",
        "volume music_level 0.25",
        "volume horn 0.2",
        "volume music_level 0.5",
        "volume music_level 0",
        "volume horn 0.2",
    };
    EXPECT_EQ(device.events(), expected);
    EXPECT_TRUE(ChannelVolumes::is_music("music_menu"));
    EXPECT_FALSE(ChannelVolumes::is_music("click"));
}

} // namespace
} // namespace kerbside
