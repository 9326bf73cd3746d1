#include "render/window_app.hpp"

#include "app/core/autoplay.hpp"
#include "app/core/game_host.hpp"
#include "app/core/recording.hpp"
#include "app/core/scenario.hpp"
#include "render/game_window.hpp"
#include "render/mixer_audio.hpp"
#include "render/sound_open.hpp"

#include <SDL.h>

#include <algorithm>
#include <ostream>
#include <string_view>
#include <utility>

namespace kerbside {

namespace {

int run_loop(GameHost& host, render::GameWindow& window, const Options& o) {
    render::WindowPlace wanted;
    wanted.width = o.width;
    wanted.height = o.height;
    wanted.fullscreen = o.fullscreen;
    window.place_and_show(render::opening_place(wanted, o.size_given,
                                                render::saved_window_place(host.store()),
                                                render::GameWindow::displays()));
    render::WindowLoop loop(host, window);
    while (loop.turn()) {
    }
    // As the player leaves it, for the next start.
    render::save_window_place(host.store(), window.place());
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

namespace render {

WindowLoop::WindowLoop(GameHost& host, GameWindow& window, Clock clock, int idle_wait_ms)
    : host_(host), window_(window), clock_(std::move(clock)), idle_wait_ms_(idle_wait_ms) {
    if (!clock_) {
        clock_ = [freq = static_cast<double>(SDL_GetPerformanceFrequency())] {
            return static_cast<double>(SDL_GetPerformanceCounter()) / freq;
        };
    }
    last_ = clock_();
}

bool WindowLoop::turn() {
    played_ = false;
    if (!window_.pump() || host_.engine().quit_requested()) return false;
    if (window_.paused()) {
        // The player is away: wait for the desktop, and count none of it as game time.
        if (idle_wait_ms_ > 0) SDL_WaitEventTimeout(nullptr, idle_wait_ms_);
        last_ = clock_();
        return true;
    }
    double now = clock_();
    // A stall (a scene load, a dragged window) must not throw the game ahead.
    double dt = std::clamp(now - last_, 0.0, 0.1);
    last_ = now;
    window_.before_frame();
    host_.frame(dt);
    played_ = true;
    if (host_.engine().quit_requested()) return false;
    window_.draw();
    window_.present();
    return true;
}

} // namespace render

int run_window(const Options& o, std::ostream& out, std::ostream& err) {
    render::SdlSession sdl;
    if (!sdl.ok()) {
        err << "kerbside: cannot start SDL: " << sdl.error() << '\n';
        return 1;
    }
    // With no display SDL falls back to drawing off screen: fine for a screenshot, but a game
    // nobody can see would just spin.
    if (o.screenshot.empty() && std::string_view(SDL_GetCurrentVideoDriver()) == "offscreen") {
        err << "kerbside: there is no display to open a window on (run it from a desktop session, "
               "or use --headless)\n";
        return 1;
    }
    try {
        render::WindowSettings settings;
        settings.width = o.width;
        settings.height = o.height;
        settings.fullscreen = o.fullscreen;
        bool screenshot = !o.screenshot.empty();
        settings.vsync = !screenshot;
        // The player's own window is placed as they left it before it is seen.
        settings.hidden = !screenshot && o.replay.empty() && o.autoplay.empty();
        render::GameWindow window(settings);

        // A recording plays with its own seed and steps a second; it is read before anything
        // runs, so that a damaged one opens no game.
        std::optional<Replay> replay;
        if (!o.replay.empty()) {
            replay = load_replay(o, err);
            if (!replay) return 2;
        }
        const Options& play = replay ? replay->options : o;
        const bool scripted = screenshot && !o.script.empty();
        render::OpenedSound sound;
        if (scripted || replay) {
            // Silent, as headless, so that the script or the recording plays the same game.
            sound.device = std::make_unique<NullAudioDevice>();
            window.set_player_input(false);
        } else if (o.no_sound) {
            sound.device = std::make_unique<NullAudioDevice>();
        } else {
            sound = render::open_sound();
            if (!sound.notice.empty()) err << "kerbside: " << sound.notice << '\n';
        }
        auto* mixer = dynamic_cast<render::MixerAudioDevice*>(sound.device.get());
        GameHost host(play, out, std::move(sound.device), nullptr);
        if (mixer) mixer->set_log(&host.log());
        if (!sound.detail.empty()) host.log().write(sound.detail);
        if (o.log) out << "window: " << window.gl_description() << '\n';
        window.attach(host);
        host.start();
        if (scripted) {
            // Every frame the script plays is drawn and shown, as the player would see it.
            host.set_after_frame([&window] {
                window.pump();
                window.draw();
                window.present();
            });
            int status = play_script_file(host, o.script, out, err);
            host.set_after_frame(nullptr);
            if (status != 0) return status;
        }
        if (replay) {
            // One recorded step a frame, each drawn; the player's keys and touches are not its
            // inputs, and closing the window stops it.
            window.set_player_input(false);
            host.set_after_frame([&window, &host] {
                if (!window.pump()) host.engine().quit();
                window.draw();
                window.present();
            });
            int status = play_replay(host, *replay, out, err);
            host.set_after_frame(nullptr);
            if (!screenshot || host.engine().quit_requested()) return status;
            int shot = run_screenshot(host, window, o, err);
            return shot != 0 ? shot : status;
        }
        if (!o.autoplay.empty()) {
            // Watched: every frame the autopilot plays is drawn as it plays; closing the window
            // stops it. The player's own keys and touches are not its inputs.
            window.set_player_input(false);
            host.set_after_frame([&window, &host] {
                if (!window.pump()) host.engine().quit();
                window.draw();
                window.present();
            });
            int status = play_autoplay(host, o, out, err);
            host.set_after_frame(nullptr);
            // With --screenshot, the screen it ended on.
            if (!screenshot || host.engine().quit_requested()) return status;
            int shot = run_screenshot(host, window, o, err);
            return shot != 0 ? shot : status;
        }
        return screenshot ? run_screenshot(host, window, o, err) : run_loop(host, window, o);
    } catch (const LoadError& e) {
        err << "kerbside: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        err << "kerbside: " << e.what() << '\n';
        return 1;
    }
}

} // namespace kerbside
