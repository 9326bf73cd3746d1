// What the player hears: the game's own mixer, kept in step with the game's clock, so that every
// stretch read back is exactly the sound of the steps the test played, on any machine however
// busy. One test plays the mixer on a sound card (SDL's disk driver) and finds the same sound in
// what the card wrote.
#include "window_game.hpp"

#include "platform/physics/vehicle.hpp"
#include "render/clip_synth.hpp"
#include "render/mixer_audio.hpp"
#include "render/sound_open.hpp"
#include "support/run_program.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace kerbside::testing {
namespace {

// A stretch of the mix: its left channel (the mixer writes the same to both).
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

Heard left_of(const std::vector<std::int16_t>& interleaved, int channels, std::size_t from_frame,
              int rate) {
    Heard h;
    h.rate = rate;
    for (std::size_t i = from_frame * channels; i + channels <= interleaved.size(); i += channels)
        h.left.push_back(interleaved[i]);
    return h;
}

// The crossing rates of the engine's loop alone, as the mixer plays it at one pitch and volume,
// over a stretch of `seconds`: the lowest and the highest, wherever in the loop it starts.
struct Range {
    double low, high;
};
Range engine_alone(float pitch, float volume, double seconds) {
    auto mixer = render::MixerAudioDevice::keeping_step();
    const double loop = 0.5 / pitch; // the clip is half a second long
    mixer->play("engine", volume, pitch, true);
    mixer->update(loop + seconds);
    Heard all = left_of(mixer->kept(), mixer->channels(), 0, mixer->rate());
    auto length = static_cast<std::size_t>(seconds * all.rate);
    Range r{1e9, 0};
    for (std::size_t at = 0; at + length <= all.left.size() && at < loop * all.rate; at += 240) {
        Heard part;
        part.left.assign(all.left.begin() + static_cast<std::ptrdiff_t>(at),
                         all.left.begin() + static_cast<std::ptrdiff_t>(at + length));
        double c = part.crossings_per_second();
        r = {std::min(r.low, c), std::max(r.high, c)};
    }
    return r;
}

class WindowSound : public ::testing::Test {
protected:
    // The game with the player's sound and music settings, its sound mixed on its step clock.
    WindowGame& start(bool sound, bool music, int width = 1280, int height = 720) {
        auto mixer = render::MixerAudioDevice::keeping_step();
        mixer_ = mixer.get();
        GameSetup setup{.width = width, .height = height, .sound = sound, .music = music};
        setup.audio = std::move(mixer);
        game_ = std::make_unique<WindowGame>(std::move(setup));
        return *game_;
    }
    WindowGame& g() { return *game_; }

    // The frame the mix has reached.
    std::size_t mark() const { return mixer_->kept().size() / mixer_->channels(); }
    // Plays on for `s` seconds of the game's clock.
    void listen(double s) { g().seconds(s); }
    // What was mixed since `from`.
    Heard since(std::size_t from) const {
        return left_of(mixer_->kept(), mixer_->channels(), from, mixer_->rate());
    }
    Heard listened(double s) {
        auto from = mark();
        listen(s);
        return since(from);
    }

    render::MixerAudioDevice* mixer_ = nullptr; // the game's, while it lives
    std::unique_ptr<WindowGame> game_;
};

TEST_F(WindowSound, AButtonClicksWhenSoundIsOnAndIsSilentWhenTheSettingsTurnItOff) {
    WindowGame& game = start(true, false);
    game.script("wait 1.5");
    Heard quiet = listened(0.3);
    EXPECT_NEAR(static_cast<double>(quiet.left.size()), 14400, 1)
        << "18 steps of 1/60 s at 48 kHz: the mix keeps step";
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
    float idle_pitch = car->engine_pitch(), idle_volume = car->engine_volume();
    Heard idle = listened(0.5);
    ASSERT_GT(idle.peak(), 500) << "the engine idles";

    game.key(SDLK_UP, true);
    listen(2.5);
    float kmh = VehicleController::current_speed_kmh(game.engine());
    float fast_pitch = car->engine_pitch(), fast_volume = car->engine_volume();
    Heard fast = listened(0.3);
    float end_pitch = car->engine_pitch();
    game.key(SDLK_UP, false);
    EXPECT_GT(kmh, 15);
    ASSERT_GT(fast_pitch, idle_pitch * 1.2f) << "the engine revs up";
    // What is heard is the engine's clip at the engine's pitch, and nothing else: its note rises
    // as the revs do. Over the fast stretch the car still speeds up, from one pitch to another.
    struct Stretch {
        const char* what;
        const Heard& heard;
        float from_pitch, to_pitch, volume;
    };
    for (const Stretch& s : {Stretch{"idle", idle, idle_pitch, idle_pitch, idle_volume},
                             Stretch{"fast", fast, fast_pitch, end_pitch, fast_volume}}) {
        Range a = engine_alone(s.from_pitch, s.volume, s.heard.seconds());
        Range b = engine_alone(s.to_pitch, s.volume, s.heard.seconds());
        double heard = s.heard.crossings_per_second();
        EXPECT_GE(heard, 0.97 * std::min(a.low, b.low))
            << s.what << " at pitch " << s.from_pitch << " to " << s.to_pitch;
        EXPECT_LE(heard, 1.03 * std::max(a.high, b.high))
            << s.what << " at pitch " << s.from_pitch << " to " << s.to_pitch;
    }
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

// The same mixer on a sound card: SDL's disk driver plays it as a card does, on SDL's audio thread,
// and what it wrote holds, sample for sample, what the mixer makes of the same voices in step.
TEST(SoundCard, PlaysWhatTheMixerMixes) {
    fs::path dir = fresh_dir("card");
    fs::path file = dir / "card.raw";
    const char* was = std::getenv("SDL_AUDIODRIVER");
    std::string saved = was ? was : "";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1); // a card that plays as fast as it is fed
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    std::string error;
    auto card = render::MixerAudioDevice::open(error);
    ASSERT_NE(card, nullptr) << error;
    const int rate = card->rate(), channels = card->channels();
    // A loop and a one-shot over it, each at its own pitch and volume, under a master volume.
    {
        auto together = card->hold_mixing();
        card->set_master_volume(0.8f);
        card->play("engine", 0.6f, 0.75f, true);
        card->play("coin", 0.9f, 1.5f, false);
    }
    constexpr std::uint64_t frames = 24000;
    card->wait_mixed(card->frames_mixed() + 2 * frames); // the card's thread has played past it
    card.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (was)
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    ::unsetenv("SDL_DISKAUDIODELAY");

    auto step = render::MixerAudioDevice::keeping_step(rate, channels);
    step->set_master_volume(0.8f);
    step->play("engine", 0.6f, 0.75f, true);
    step->play("coin", 0.9f, 1.5f, false);
    std::vector<std::int16_t> want(frames * channels);
    step->mix(want.data(), static_cast<int>(frames));
    ASSERT_GT(left_of(want, channels, 0, rate).peak(), 2000);

    std::ifstream in(file, std::ios::binary);
    std::vector<std::int16_t> wrote;
    for (std::int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);)
        wrote.push_back(s);
    ASSERT_GE(wrote.size(), want.size());
    // The voices started at a buffer the card was about to play; before it, silence.
    std::size_t at = 0;
    while (at + want.size() <= wrote.size() &&
           !std::equal(want.begin(), want.end(), wrote.begin() + static_cast<std::ptrdiff_t>(at)))
        at += static_cast<std::size_t>(channels);
    ASSERT_LE(at + want.size(), wrote.size()) << "the mix is not in what the card played";
    EXPECT_TRUE(std::all_of(wrote.begin(), wrote.begin() + static_cast<std::ptrdiff_t>(at),
                            [](std::int16_t s) { return s == 0; }));
    std::error_code ec;
    fs::remove_all(dir, ec);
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
