// The whole game in a real window (under Xvfb), played the way a player plays it: SDL events
// pushed onto SDL's queue reach the game through the window's own event handling, and the
// window's own loop plays the frames, at a fixed step of a clock the test advances.
#pragma once

#include "app/core/game_host.hpp"
#include "app/core/scenario.hpp"
#include "app/core/scenario_drive.hpp"
#include "platform/runtime/input.hpp"
#include "platform/ui/ui.hpp"
#include "render/game_window.hpp"
#include "render/sound_open.hpp"
#include "render/window_app.hpp"
#include "shell/game_registry.hpp"
#include "shell/progress.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

namespace kerbside::testing {

namespace fs = std::filesystem;

// Waits for the X server to carry out what the window asked of it. A window SDL put elsewhere
// (its offscreen driver, when no X display answers) has its requests carried out at once.
// (Kept apart from the tests: Xlib's names clash with the test framework's.)
void x_round_trip(SDL_Window* window);

inline fs::path fresh_dir(const std::string& what) {
    static std::atomic<int> n{0};
    fs::path dir =
        fs::temp_directory_path() /
        ("kerbside-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline Options window_options(const fs::path& data, bool ads = false) {
    Options o;
    o.assets = fs::path(KERBSIDE_SOURCE_DIR) / "assets";
    o.data_dir = data;
    o.no_ads = !ads;
    o.ads = ads;
    return o;
}

struct GameSetup {
    int width = 1280, height = 720;
    std::unique_ptr<AudioDevice> audio; // null: silent
    bool sound = false, music = false;  // the player's settings
    bool profile_filled = true;         // false: a fresh installation, the profile panel opens
    bool open_sound = false;            // the game's own sound device, as the window opens it
    fs::path data_dir;                  // the saves' folder; empty: a fresh one, removed after
    bool ads = false;                   // the house ads shown (--ads); else none (--no-ads)
};

// A gamepad plugged in through SDL's virtual joystick: SDL reports it, and its sticks, triggers
// and buttons, as it does a real one.
class VirtualPad {
public:
    VirtualPad() {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "test pad";
        int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        if (index >= 0) joystick_ = SDL_JoystickOpen(index);
        if (joystick_) id_ = SDL_JoystickInstanceID(joystick_);
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    void axis(SDL_GameControllerAxis a, Sint16 value) {
        SDL_JoystickSetVirtualAxis(joystick_, a, value);
    }
    void button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
    }
    void unplug() {
        if (!joystick_) return;
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
    }

private:
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
};

class WindowGame {
public:
    static constexpr double step = 1.0 / 60;

    explicit WindowGame(GameSetup setup = {})
        : keep_data_(!setup.data_dir.empty()),
          data_(keep_data_ ? setup.data_dir : fresh_dir("play")),
          options_(window_options(data_, setup.ads)),
          window_(render::WindowSettings{setup.width, setup.height, false, false, "Kerbside test"}),
          host_(prepare(options_, setup), out_, audio(setup)), script_(host_, script_out_),
          loop_(
              host_, window_, [this] { return clock_; }, 0) {
        register_drive_commands(host_.engine());
        if (setup.profile_filled) host_.store().set_int(keys::GetInfo, 1);
        host_.store().set_int(keys::Sound, setup.sound ? 0 : 1);
        host_.store().set_int(keys::Music, setup.music ? 0 : 1);
        window_.attach(host_);
        host_.start();
    }
    ~WindowGame() {
        std::error_code ec;
        if (!keep_data_) fs::remove_all(data_, ec);
    }
    WindowGame(const WindowGame&) = delete;
    WindowGame& operator=(const WindowGame&) = delete;

    GameHost& host() { return host_; }
    // What opening the sound device told the player ("": a device plays).
    const std::string& sound_notice() const { return sound_notice_; }
    Engine& engine() { return host_.engine(); }
    Input& input() { return host_.engine().input(); }
    render::GameWindow& window() { return window_; }
    render::WindowLoop& loop() { return loop_; }
    double& clock() { return clock_; }

    // Turns of the window's loop, the clock a fixed step further each time.
    void turns(int n) {
        for (int i = 0; i < n; ++i) {
            clock_ += step;
            ASSERT_TRUE(loop_.turn());
        }
    }
    void seconds(double s) { turns(static_cast<int>(s / step + 0.5)); }

    // Plays a scenario line (setting up a state a test starts from, or reading one).
    std::string script(const std::string& line) {
        script_out_.str("");
        script_.run_line(line);
        return script_out_.str();
    }
    // The number a "print" line ends with.
    double number(const std::string& print_line) {
        std::string out = script(print_line);
        return std::stod(out.substr(out.find_last_of(' ') + 1));
    }
    Object& target(const std::string& text) { return script_.target(text); }

    // Window pixels <-> the UI's canvas, as the screen shows it.
    Vec2 window_size() const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_.handle(), &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }
    Vec2 to_window(Vec2 canvas_point) {
        Vec2 c = engine().canvas(), w = window_size();
        return {canvas_point.x * w.x / c.x, canvas_point.y * w.y / c.y};
    }
    Vec2 centre_on_screen(const std::string& t) {
        return to_window(ui_rect_of(target(t), engine().canvas()).centre());
    }

    // Events, as the desktop sends them. Points are window pixels.
    Uint32 window_id() const { return SDL_GetWindowID(window_.handle()); }
    void mouse(Uint32 type, Vec2 p, Vec2 rel = {}) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = window_id();
            e.motion.state = held_buttons_;
            e.motion.x = static_cast<Sint32>(p.x);
            e.motion.y = static_cast<Sint32>(p.y);
            e.motion.xrel = static_cast<Sint32>(rel.x);
            e.motion.yrel = static_cast<Sint32>(rel.y);
        } else {
            e.button.windowID = window_id();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = static_cast<Sint32>(p.x);
            e.button.y = static_cast<Sint32>(p.y);
            held_buttons_ = type == SDL_MOUSEBUTTONDOWN ? SDL_BUTTON_LMASK : 0;
        }
        push(e);
    }
    void click(Vec2 p) {
        mouse(SDL_MOUSEBUTTONDOWN, p);
        turns(1);
        mouse(SDL_MOUSEBUTTONUP, p);
        turns(1);
    }
    void finger(Uint32 type, SDL_FingerID id, Vec2 p, Vec2 delta = {}) {
        SDL_Event e{};
        e.type = type;
        Vec2 w = window_size();
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = p.x / w.x;
        e.tfinger.y = p.y / w.y;
        e.tfinger.dx = delta.x / w.x;
        e.tfinger.dy = delta.y / w.y;
        e.tfinger.pressure = 1;
        e.tfinger.windowID = window_id();
        push(e);
    }
    void key(SDL_Keycode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window_id();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = code;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(code);
        push(e);
    }
    // A key pressed and let go, a turn each; `scancode` is where it sits, `code` what it prints
    // (an AZERTY keyboard prints Z where QWERTY has W).
    void tap_key(SDL_Scancode scancode, SDL_Keycode code = SDLK_UNKNOWN, Uint16 mod = 0) {
        key_at(scancode, code, mod, true);
        turns(1);
        key_at(scancode, code, mod, false);
        turns(1);
    }
    void key_at(SDL_Scancode scancode, SDL_Keycode code, Uint16 mod, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window_id();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = code != SDLK_UNKNOWN ? code : SDL_GetKeyFromScancode(scancode);
        e.key.keysym.mod = mod;
        push(e);
    }
    // Tab until the keyboard's focus is on that button, then Enter; false when Tab never gets
    // there.
    bool tab_and_enter(const std::string& t) {
        Object& want = target(t);
        for (int i = 0; i < 60 && window_.pad_focus() != &want; ++i)
            tap_key(SDL_SCANCODE_TAB);
        if (window_.pad_focus() != &want) return false;
        tap_key(SDL_SCANCODE_RETURN);
        return true;
    }
    void text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window_id();
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        push(e);
    }
    void window_event(Uint8 what, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window_id();
        e.window.event = what;
        e.window.data1 = data1;
        e.window.data2 = data2;
        push(e);
    }
    // A pad button pressed and let go, a turn each.
    void pad_press(VirtualPad& pad, SDL_GameControllerButton b) {
        pad.button(b, true);
        turns(1);
        pad.button(b, false);
        turns(1);
    }
    // The D-pad, pressed the way a player looking at the screen presses it, until the focus is on
    // that button; false when it cannot get there.
    bool pad_focus_on(VirtualPad& pad, const std::string& t) {
        Object& want = target(t);
        for (int i = 0; i < 16; ++i) {
            Object* at = window_.pad_focus();
            if (at == &want) return true;
            // With no focus yet (driving), the D-pad starts from the middle of the screen.
            Vec2 from = at ? ui_rect_of(*at, engine().canvas()).centre() : engine().canvas() * 0.5f;
            Vec2 d = ui_rect_of(want, engine().canvas()).centre() - from;
            pad_press(
                pad,
                std::abs(d.x) > std::abs(d.y)
                    ? (d.x > 0 ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT : SDL_CONTROLLER_BUTTON_DPAD_LEFT)
                    : (d.y > 0 ? SDL_CONTROLLER_BUTTON_DPAD_DOWN : SDL_CONTROLLER_BUTTON_DPAD_UP));
        }
        return window_.pad_focus() == &want;
    }

    // A round trip to the X server: every request the window has made (a new size, say) has been
    // carried out and what it answered is on SDL's queue, however busy the machine; the next turn
    // takes it in. (Xvfb has no window manager to say otherwise.)
    void settle() {
        x_round_trip(window_.handle());
        SDL_PumpEvents();
    }

    static void push(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

private:
    static Options prepare(const Options& o, const GameSetup&) {
        // Run-wide values start afresh for every game, as at launch.
        game_registry().reset_run_wide();
        return o;
    }

    std::unique_ptr<AudioDevice> audio(GameSetup& setup) {
        if (!setup.open_sound) return std::move(setup.audio);
        render::OpenedSound opened = render::open_sound();
        sound_notice_ = opened.notice;
        return std::move(opened.device);
    }

    bool keep_data_;
    fs::path data_;
    Options options_;
    std::ostringstream out_, script_out_;
    render::SdlSession sdl_;
    render::GameWindow window_;
    std::string sound_notice_;
    GameHost host_;
    Scenario script_;
    double clock_ = 0;
    render::WindowLoop loop_;
    Uint32 held_buttons_ = 0;
};

} // namespace kerbside::testing
