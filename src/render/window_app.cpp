#include "render/window_app.hpp"

#include "app/core/game_host.hpp"
#include "app/core/scenario.hpp"
#include "render/game_window.hpp"
#include "render/mixer_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <ostream>

namespace kerbside {

namespace {

// SDL_mixer on the default output; without one (a build machine, Xvfb) the dummy driver, which
// keeps time like a real device; failing that, silence.
std::unique_ptr<AudioDevice> open_sound(std::ostream& err) {
    std::string error;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        if (auto mixer = render::MixerAudioDevice::open(error)) return mixer;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        error = SDL_GetError();
    }
    if (!std::getenv("SDL_AUDIODRIVER") && SDL_setenv("SDL_AUDIODRIVER", "dummy", 1) == 0 &&
        SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        std::string dummy_error;
        if (auto mixer = render::MixerAudioDevice::open(dummy_error)) return mixer;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    err << "kerbside: no sound (" << error << ")\n";
    return std::make_unique<NullAudioDevice>();
}

// The silent device a headless run gets, which also says when each game frame is over: the host
// advances its sound once a frame, after the engine and the ads, so a scripted run can draw every
// frame it plays without the script knowing of the window.
class FrameEndAudio final : public AudioDevice {
public:
    explicit FrameEndAudio(std::function<void()> frame_done) : frame_done_(std::move(frame_done)) {}
    VoiceId play(const std::string& clip, float volume, float pitch, bool loop) override {
        return inner_.play(clip, volume, pitch, loop);
    }
    void stop(VoiceId voice) override { inner_.stop(voice); }
    void set_volume(VoiceId voice, float volume) override { inner_.set_volume(voice, volume); }
    void set_pitch(VoiceId voice, float pitch) override { inner_.set_pitch(voice, pitch); }
    bool playing(VoiceId voice) const override { return inner_.playing(voice); }
    void set_master_volume(float volume) override { inner_.set_master_volume(volume); }
    void update(double unscaled_dt) override {
        inner_.update(unscaled_dt);
        if (drawing_ && frame_done_) frame_done_();
    }
    // Only the script's frames are drawn here; the screenshot's own frames draw themselves.
    void draw_frames(bool on) { drawing_ = on; }

private:
    NullAudioDevice inner_;
    std::function<void()> frame_done_;
    bool drawing_ = false;
};

// Plays --script as the headless runner does (the same commands, the fixed step), each frame also
// drawn and shown. Returns 0, or 2 with the message when the script cannot be read or played.
int play_script(GameHost& host, FrameEndAudio& frames, const Options& o, std::ostream& out,
                std::ostream& err) {
    Scenario scenario(host, out);
    frames.draw_frames(true);
    if (o.script == "-") {
        scenario.run(std::cin, "stdin");
    } else {
        std::ifstream in(o.script);
        if (!in) {
            err << "kerbside: cannot read the script " << o.script << '\n';
            return 2;
        }
        scenario.run(in, o.script);
    }
    frames.draw_frames(false);
    return 0;
}

int run_loop(GameHost& host, render::GameWindow& window) {
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    while (window.pump() && !host.engine().quit_requested()) {
        if (window.paused()) {
            // The game's clock stands still while the player is away; waking does not jump it.
            SDL_WaitEventTimeout(nullptr, 100);
            last = SDL_GetPerformanceCounter();
            continue;
        }
        Uint64 now = SDL_GetPerformanceCounter();
        // A stall (a scene load, a dragged window) must not throw the game ahead.
        double dt = std::min(0.1, static_cast<double>(now - last) / freq);
        last = now;
        window.before_frame();
        host.frame(dt);
        if (host.engine().quit_requested()) break;
        window.draw();
        window.present();
    }
    return 0;
}

int run_screenshot(GameHost& host, render::GameWindow& window, const Options& o,
                   std::ostream& err) {
    int frames = std::max(1, o.frames);
    for (int i = 0; i < frames; ++i) {
        window.pump();
        window.before_frame();
        host.frame(1.0 / 60.0);
        window.draw();
        if (i == frames - 1) {
            std::string error;
            if (!window.save_png(o.screenshot, error)) {
                err << "kerbside: cannot write " << o.screenshot.string() << ": " << error << '\n';
                return 1;
            }
        }
        window.present();
        if (host.engine().quit_requested()) {
            err << "kerbside: the game quit after " << i + 1 << " of " << frames << " frames\n";
            return 1;
        }
    }
    return 0;
}

} // namespace

int run_window(const Options& o, std::ostream& out, std::ostream& err) {
    render::SdlSession sdl;
    if (!sdl.ok()) {
        err << "kerbside: cannot start SDL: " << sdl.error() << '\n';
        return 1;
    }
    try {
        render::WindowSettings settings;
        settings.width = o.width;
        settings.height = o.height;
        settings.fullscreen = o.fullscreen;
        bool screenshot = !o.screenshot.empty();
        settings.vsync = !screenshot;
        render::GameWindow window(settings);

        const bool scripted = screenshot && !o.script.empty();
        std::unique_ptr<AudioDevice> audio;
        FrameEndAudio* script_frames = nullptr;
        if (scripted) {
            // Silent, as headless, so that the script plays the same game.
            auto a = std::make_unique<FrameEndAudio>([&window] {
                window.pump();
                window.draw();
                window.present();
            });
            script_frames = a.get();
            audio = std::move(a);
            window.set_player_input(false);
        } else {
            audio = o.no_sound ? std::make_unique<NullAudioDevice>() : open_sound(err);
        }
        auto* mixer = dynamic_cast<render::MixerAudioDevice*>(audio.get());
        GameHost host(o, out, std::move(audio), nullptr);
        if (mixer) mixer->set_log(&host.log());
        if (o.log) out << "window: " << window.gl_description() << '\n';
        window.attach(host);
        host.start();
        if (script_frames) {
            if (int status = play_script(host, *script_frames, o, out, err); status != 0)
                return status;
        }
        return screenshot ? run_screenshot(host, window, o, err) : run_loop(host, window);
    } catch (const LoadError& e) {
        err << "kerbside: " << e.what() << '\n';
        return 2;
    } catch (const ScenarioError& e) {
        err << "kerbside: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        err << "kerbside: " << e.what() << '\n';
        return 1;
    }
}

} // namespace kerbside
