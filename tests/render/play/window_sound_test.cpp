// What the player hears: the game's mixed sound, written by SDL's disk audio driver to a file
// while the game plays in real time, read back and measured.
#include "window_game.hpp"

#include "platform/physics/vehicle.hpp"
#include "render/clip_synth.hpp"
#include "render/sound_open.hpp"
#include "support/run_program.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace kerbside::testing {
namespace {

// A stretch of the mix: 16-bit stereo, as the game opens the device.
struct Heard {
    std::vector<std::int16_t> left;
    int rate = 48000;

    int peak() const {
        int p = 0;
        for (std::int16_t s : left)
            p = std::max(p, std::abs(static_cast<int>(s)));
        return p;
    }
    double seconds() const { return static_cast<double>(left.size()) / rate; }
    // Sign changes a second, of the stretch's loud part: the pitch of what plays.
    double crossings_per_second() const {
        int n = 0;
        int last = 0;
        for (std::int16_t s : left) {
            int sign = s > 64 ? 1 : s < -64 ? -1 : 0;
            if (sign != 0 && last != 0 && sign != last) ++n;
            if (sign != 0) last = sign;
        }
        return left.empty() ? 0 : n / seconds();
    }
    // How long the sound lasts: from the first to the last sample above `floor`.
    double sounding_seconds(int floor = 200) const {
        std::size_t first = left.size(), last = 0;
        for (std::size_t i = 0; i < left.size(); ++i)
            if (std::abs(static_cast<int>(left[i])) > floor) {
                first = std::min(first, i);
                last = i;
            }
        return first < left.size() ? static_cast<double>(last - first) / rate : 0;
    }
};

class WindowSound : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_dir("sound");
        file_ = dir_ / "mix.raw";
        const char* was = std::getenv("SDL_AUDIODRIVER");
        saved_driver_ = was ? was : "";
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    }
    void TearDown() override {
        game_.reset();
        if (saved_driver_.empty())
            ::unsetenv("SDL_AUDIODRIVER");
        else
            ::setenv("SDL_AUDIODRIVER", saved_driver_.c_str(), 1);
        ::unsetenv("SDL_DISKAUDIOFILE");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The game with the player's sound and music settings, its sound on SDL's disk driver.
    WindowGame& start(bool sound, bool music, int width = 1280, int height = 720) {
        // SDL's audio comes up with the game's own SDL session: open the device inside it.
        GameSetup setup{.width = width, .height = height, .sound = sound, .music = music};
        setup.open_sound = true;
        game_ = std::make_unique<WindowGame>(std::move(setup));
        EXPECT_TRUE(game_->sound_notice().empty()) << game_->sound_notice();
        return *game_;
    }
    WindowGame& g() { return *game_; }

    std::uintmax_t mark() const {
        std::error_code ec;
        auto n = fs::file_size(file_, ec);
        return ec ? 0 : n;
    }
    // Plays on in real time for `s` seconds (the disk driver writes as a sound card plays).
    void listen(double s) {
        Uint64 start = SDL_GetTicks64();
        int frames = static_cast<int>(s / WindowGame::step + 0.5);
        for (int i = 1; i <= frames; ++i) {
            g().turns(1);
            auto due = start + static_cast<Uint64>(i * WindowGame::step * 1000);
            Uint64 now = SDL_GetTicks64();
            if (now < due) SDL_Delay(static_cast<Uint32>(due - now));
        }
    }
    // What was written since `from`.
    Heard since(std::uintmax_t from) const {
        Heard h;
        std::ifstream in(file_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from - from % 4));
        std::vector<std::int16_t> frame(2);
        while (in.read(reinterpret_cast<char*>(frame.data()), 4))
            h.left.push_back(frame[0]);
        return h;
    }
    Heard listened(double s) {
        auto from = mark();
        listen(s);
        return since(from);
    }

    fs::path dir_, file_;
    std::string saved_driver_;
    std::unique_ptr<WindowGame> game_;
};

TEST_F(WindowSound, AButtonClicksWhenSoundIsOnAndIsSilentWhenTheSettingsTurnItOff) {
    WindowGame& game = start(true, false);
    game.script("wait 1.5");
    Heard quiet = listened(0.3);
    EXPECT_GT(quiet.seconds(), 0.2) << "the disk driver writes as time passes";
    EXPECT_EQ(quiet.peak(), 0) << "nothing plays in the menu with the music off";

    auto from = mark();
    game.click(game.centre_on_screen("button:MAINMENU.setting"));
    listen(0.4);
    Heard click = since(from);
    EXPECT_GT(click.peak(), 2000) << "the click is heard";
    EXPECT_LT(click.sounding_seconds(), 0.25) << "a click, not a tune";

    // Sound off on the settings panel: its own toggle is the last click heard.
    game.click(game.centre_on_screen("button:MAINMENU.SoundFunction"));
    ASSERT_EQ(game.host().store().get_int(keys::Sound), 1);
    listen(0.3);
    from = mark();
    game.click(game.centre_on_screen("button:MAINMENU.settingback"));
    listen(0.4);
    EXPECT_EQ(since(from).peak(), 0) << "no click with the sound off";
}

TEST_F(WindowSound, TheCoinRingsAfterAPurchaseOnlyWithTheSoundOn) {
    WindowGame& game = start(true, false);
    game.host().store().set_int("Dollars", 1000000);
    for (const char* line : {"wait 1.5", "tap button:MAINMENU.play", "wait 3.5"})
        game.script(line);
    render::SynthClip coin = render::synthesize_clip("coin", 48000);
    ASSERT_FALSE(coin.samples.empty());
    for (bool sound_on : {true, false}) {
        if (!sound_on) game.script("call MAINMENU.SoundFunction");
        game.script(std::string("place GaragePlayer at tagged:StopGarage:") +
                    (sound_on ? "2" : "3"));
        listen(0.6);
        auto from = mark();
        int dollars = game.host().store().get_int("Dollars");
        game.script("call Store.BuyMethod"); // as the buy button calls it, without its click
        listen(0.8);
        ASSERT_LT(game.host().store().get_int("Dollars"), dollars) << "bought";
        Heard h = since(from);
        if (sound_on) {
            EXPECT_GT(h.peak(), 2000);
            double clip = static_cast<double>(coin.samples.size()) / 48000;
            EXPECT_NEAR(h.sounding_seconds(), clip, 0.1) << "as long as the coin clip";
        } else {
            EXPECT_EQ(h.peak(), 0);
        }
    }
}

TEST_F(WindowSound, TheMusicFollowsTheMusicSetting) {
    WindowGame& game = start(false, true);
    game.script("wait 1.5");
    listen(0.2);
    Heard on = listened(0.5);
    EXPECT_GT(on.peak(), 1000) << "the menu music plays";
    game.script("call MAINMENU.setting");
    game.click(game.centre_on_screen("button:MAINMENU.MusicFuncton"));
    ASSERT_EQ(game.host().store().get_int(keys::Music), 1);
    listen(0.2);
    EXPECT_EQ(listened(0.4).peak(), 0) << "music off";
    game.click(game.centre_on_screen("button:MAINMENU.MusicFuncton"));
    listen(0.2);
    EXPECT_GT(listened(0.4).peak(), 1000) << "music on again";
}

TEST_F(WindowSound, TheEngineRisesWithSpeedAndPauseSilencesEverything) {
    WindowGame& game = start(true, false, 640, 360);
    for (const char* line :
         {"wait 1.5", "tap button:MAINMENU.play", "wait 3.5",
          "place GaragePlayer at tagged:StopGarage:1", "wait 0.5", "tap button:MAINMENU.Equip",
          "wait 0.5", "tap button:MAINMENU.modeone", "tap MAINMENU.L1button",
          "tap button:MAINMENU.SelectLevel", "wait 12", "tap /UI/EngineButton"})
        game.script(line);
    ASSERT_EQ(game.script("print scene"), "scene GamePlay\n");
    VehicleController* car = VehicleController::driven_vehicle(*game.engine().scene());
    ASSERT_NE(car, nullptr);
    listen(0.5);
    float idle_pitch = car->engine_pitch();
    Heard idle = listened(0.5);
    ASSERT_GT(idle.peak(), 500) << "the engine idles";

    game.key(SDLK_UP, true);
    listen(2.5);
    float kmh = VehicleController::current_speed_kmh(game.engine());
    float fast_pitch = car->engine_pitch();
    Heard fast = listened(0.3);
    game.key(SDLK_UP, false);
    EXPECT_GT(kmh, 15);
    ASSERT_GT(fast_pitch, idle_pitch * 1.2f) << "the engine revs up";
    // What is heard rises as the engine's pitch does.
    double heard = fast.crossings_per_second() / idle.crossings_per_second();
    EXPECT_NEAR(heard, fast_pitch / idle_pitch, 0.15 * fast_pitch / idle_pitch)
        << "idle " << idle.crossings_per_second() << "/s at pitch " << idle_pitch << "; at " << kmh
        << " km/h " << fast.crossings_per_second() << "/s at pitch " << fast_pitch;

    // Pause: the master volume goes to nothing; resume brings the engine back.
    game.click(game.centre_on_screen("button:GameController.PauseGame"));
    listen(0.15);
    EXPECT_EQ(listened(0.4).peak(), 0) << "paused";
    game.click(game.centre_on_screen("button:GameController.ResumeGame"));
    listen(0.15);
    EXPECT_GT(listened(0.4).peak(), 500) << "resumed";
}

// No sound device at all: the game says so once, in one line, and plays on.
TEST(WindowNoSound, TheGameSaysSoOnceAndPlaysOn) {
    fs::path dir = fresh_dir("nosound");
    const char* was = std::getenv("SDL_AUDIODRIVER");
    std::string saved = was ? was : "";
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Outcome out = run_kerbside("--log --screenshot " + (dir / "shot.png").string() +
                               " --frames 90 --data-dir " + (dir / "data").string());
    if (was)
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        ::unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_TRUE(fs::exists(dir / "shot.png"));
    std::string line = "kerbside: no sound device: playing silently\n";
    auto first = out.output.find(line);
    EXPECT_NE(first, std::string::npos) << out.output;
    EXPECT_EQ(out.output.find(line, first + 1), std::string::npos) << "once";
    EXPECT_NE(out.output.find("log sound: "), std::string::npos) << "the detail in the log";
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
} // namespace kerbside::testing
