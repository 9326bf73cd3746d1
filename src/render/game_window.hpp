// The window, its GL context and everything drawn in it: the 3D scene, the UI, the ads and the
// frame-time overlay (F3). F11 switches full screen. Used by run_window and the frame-rate bench.
#pragma once

#include "app/core/game_host.hpp"
#include "render/auto_quality.hpp"
#include "render/gl.hpp"
#include "render/window_place.hpp"

#include <SDL.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kerbside::render {

class PictureCache;
class PostFilter;
class TextCache;
class SceneRenderer;
class UiRenderer;
class InputRouter;

// The desktop ID: the window's class and the name of the menu entry and the metainfo.
inline constexpr const char* kAppId = "io.github.kerbside.kerbside";

struct WindowSettings {
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool vsync = true;
    std::string title = "Kerbside";
    // Opened hidden, to be placed (place_and_show) before the player sees it.
    bool hidden = false;
};

// The look of the 3D world the player asked for: auto (high while the frame rate allows it),
// low or high.
enum class QualityChoice { Auto, Low, High };

// `--quality` when it was given (low, high, auto), else the choice saved on the settings panel
// (0 auto, 1 low, 2 high); anything else is auto.
QualityChoice quality_choice(std::string_view flag, int saved);

// SDL, SDL_image and SDL_ttf for as long as it lives.
class SdlSession {
public:
    SdlSession();
    ~SdlSession();
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

private:
    bool ok_ = false;
    std::string error_;
};

class GameWindow {
public:
    // Throws std::runtime_error when no window or GL context can be made.
    explicit GameWindow(const WindowSettings& settings);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Draws and feeds input for this game from now on.
    void attach(GameHost& host);

    // Handles the waiting events; false once the window has been closed.
    bool pump();
    // Off while a script plays the game: the window still answers its own events, but mouse,
    // keys and gamepad reach the game only through the script, as they do headless.
    void set_player_input(bool on) { player_input_ = on; }
    // Minimised or without focus: the game waits.
    bool paused() const { return minimised_ || !focused_; }
    // Before a game frame: the canvas follows the window's shape; the gamepad is read.
    void before_frame();
    // Draws the current scene, its UI, the ads and the overlay into the back buffer.
    void draw();
    void present();
    // Writes the back buffer as a PNG.
    bool save_png(const std::filesystem::path& file, std::string& error);

    bool fullscreen() const;
    // The player's window: the minimum size that keeps the text readable, the place it opens
    // at, then shown.
    void place_and_show(const WindowPlace& place);
    // Where the window is now; in full screen, where it was before (what it returns to).
    WindowPlace place() const;
    // The desktop's display areas.
    static std::vector<Rect> displays();
    // The button the gamepad's focus is on, or null.
    Object* pad_focus();
    // The frame-time overlay (F3).
    bool overlay_shown() const { return overlay_; }
    SDL_Window* handle() const { return window_; }
    bool gles() const { return flavour_.gles; }
    const std::string& gl_description() const { return gl_description_; }
    // The frame-time overlay's figures, over the last second.
    double frames_per_second() const { return fps_; }
    int objects_drawn() const { return objects_; }

private:
    void set_icon();
    void toggle_fullscreen();
    void count_frame();
    void choose_quality(double frame_ms);
    void follow_quality_choice();
    // The multisampled frame the 3D scene is drawn into at high quality, of w x h pixels; false
    // where the GL offers none (the edges stay rough).
    bool ensure_multisampled(int w, int h);
    void drop_multisampled();
    // The edge filter's frame of w x h pixels, where there is no multisampling; false where the
    // GL refuses it (the edges stay rough).
    bool ensure_filter(int w, int h);
    // The filter pass into the window; with KERBSIDE_PASS_TIMES in the environment it is
    // finished and timed, and the average goes to standard error every 240 frames.
    void apply_filter();

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GlFlavour flavour_;
    std::string gl_description_;
    GameHost* host_ = nullptr;
    std::unique_ptr<PictureCache> pictures_;
    std::unique_ptr<TextCache> text_;
    std::unique_ptr<SceneRenderer> scene_;
    std::unique_ptr<UiRenderer> ui_;
    std::unique_ptr<InputRouter> input_;
    bool minimised_ = false, focused_ = true, overlay_ = false, player_input_ = true;
    // The last size and position out of full screen.
    WindowPlace windowed_;
    int objects_ = 0, draw_calls_ = 0;
    // The multisampled frame, and the plain one it resolves into (a multisampled frame resolves
    // only into one of its own format, which the window's need not be).
    GLuint msaa_fbo_ = 0, msaa_colour_ = 0, msaa_depth_ = 0, resolve_fbo_ = 0, resolve_colour_ = 0;
    int msaa_w_ = 0, msaa_h_ = 0, msaa_samples_ = 0;
    bool msaa_failed_ = false, software_gl_ = false;
    std::unique_ptr<PostFilter> filter_;
    bool filter_failed_ = false, filter_refused_ = false, time_filter_ = false;
    int filter_frames_ = 0;
    double filter_ms_ = 0;
    // Frame times for the overlay.
    Uint64 last_count_ = 0, second_start_ = 0;
    int frames_this_second_ = 0;
    double fps_ = 0, frame_ms_ = 0;
    // Auto: high until the frames measured at high are too slow, then low, and high again when
    // frames at low are fast enough to afford it.
    QualityChoice choice_ = QualityChoice::Auto;
    bool auto_quality_ = true, choice_known_ = false;
    AutoQualityLimits auto_limits_;
    AutoQuality auto_;
};

} // namespace kerbside::render
