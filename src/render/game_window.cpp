/*
 * Owns the SDL window, its GL context and the renderers that draw into it. A GameWindow opens the
 * context, and attach() then ties it to a host and builds the caches, renderers and input router;
 * until then draw() returns at once. In a running game pump() passes events on, before_frame()
 * fits the canvas to the window, draw() paints the scene and then the UI, and present() swaps.
 * draw() also times the frames, and under automatic quality that time decides how later frames are
 * drawn. The GL objects depend on the context, so they are built after it and released before it.
 */
#include "render/game_window.hpp"

#include "platform/ui/ui.hpp"
#include "render/app_icon.hpp"
#include "render/input_router.hpp"
#include "render/picture_cache.hpp"
#include "render/picture_file.hpp"
#include "render/post_filter.hpp"
#include "render/scene_renderer.hpp"
#include "render/text_cache.hpp"
#include "render/ui_renderer.hpp"
#include "shell/progress.hpp"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kerbside::render {

// The flag wins over the saved setting. An empty or unknown flag falls through to the saved
// number, where 1 is low, 2 is high and the rest, 0 included, means automatic.
QualityChoice quality_choice(std::string_view flag, int saved) {
    if (flag == "low") return QualityChoice::Low;
    if (flag == "high") return QualityChoice::High;
    if (flag == "auto") return QualityChoice::Auto;
    switch (saved) {
    case 1:
        return QualityChoice::Low;
    case 2:
        return QualityChoice::High;
    default:
        return QualityChoice::Auto;
    }
}

// Starts SDL and then SDL_ttf. A failure leaves its message in error_ and ok_ unset, with whatever
// had started already shut down again.
SdlSession::SdlSession() {
    // The window's class is the desktop ID, so that the desktop matches the running window to
    // its menu entry (StartupWMClass) and shows its icon and name; a value the user set stays.
    setenv("SDL_VIDEO_X11_WMCLASS", kAppId, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", kAppId, 0);
    // The class names above have to be in the environment by now, since SDL reads them when its
    // video part starts.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
        error_ = SDL_GetError();
        return;
    }
    if (TTF_Init() != 0) {
        // Read before SDL_Quit(), which may clear the message.
        error_ = TTF_GetError();
        SDL_Quit();
        return;
    }
    IMG_Init(IMG_INIT_PNG);
    ok_ = true;
}

SdlSession::~SdlSession() {
    // A constructor that failed has cleaned up after itself, so there is nothing left to shut
    // down.
    if (!ok_) return;
    IMG_Quit();
    TTF_Quit();
    SDL_Quit();
}

// Opens the window and its context, then asks the driver what it can do and sets multisampling and
// the limits of the automatic quality from the answers. Throws std::runtime_error when neither
// kind of context can be had.
GameWindow::GameWindow(const WindowSettings& s) {
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (s.hidden) flags |= SDL_WINDOW_HIDDEN;
    windowed_.width = s.width;
    windowed_.height = s.height;
    // One attempt at a window with a context of the given kind. The attributes must be set before
    // the window is created, because they shape its pixel format; that is why a failed context
    // also discards the window and the next attempt makes a new one.
    auto make = [&](int profile, int major, int minor) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   s.width, s.height, flags);
        if (!window_) return false;
        context_ = SDL_GL_CreateContext(window_);
        if (context_) return true;
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    };
    // The phone's API first; a desktop core profile where ES is not on offer.
    if (!make(SDL_GL_CONTEXT_PROFILE_ES, 3, 0) && !make(SDL_GL_CONTEXT_PROFILE_CORE, 3, 3))
        throw std::runtime_error(
            std::string("cannot open a window with OpenGL ES 3.0 or GL 3.3: ") + SDL_GetError());
    SDL_GL_MakeCurrent(window_, context_);
    set_icon();
    // Asked of the live context, which has to be current for this, so the flavour follows what the
    // driver gave and not which attempt succeeded.
    flavour_.gles = !epoxy_is_desktop_gl();
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    gl_description_ = std::string(version ? version : "?") + ", " + (renderer ? renderer : "?");
    // Where a plain wait for the display is refused, -1 asks for the adaptive kind, which swaps a
    // late frame at once. With vsync off there is no second attempt.
    if (SDL_GL_SetSwapInterval(s.vsync ? 1 : 0) != 0 && s.vsync) SDL_GL_SetSwapInterval(-1);
    // A software rasteriser shades and stores every sample: four of them doubled the frame time
    // of the heaviest level on llvmpipe, so there the edges stay as they are.
    const std::string name = renderer ? renderer : "";
    software_gl_ = name.find("llvmpipe") != std::string::npos ||
                   name.find("softpipe") != std::string::npos ||
                   name.find("SwiftShader") != std::string::npos;
    GLint samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    // At most four samples, fewer where the GL offers fewer. Zero or one makes
    // ensure_multisampled() give up and leaves the edges to the filter.
    msaa_samples_ = software_gl_ ? 0 : std::min(4, static_cast<int>(samples));
    SDL_DisplayMode mode{};
    // The interval is read back because the driver may have refused the one asked for. If the
    // display's mode cannot be read either, 0 is passed on below, which means that frames do not
    // wait.
    const bool waits = SDL_GL_GetSwapInterval() != 0 &&
                       SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0;
    auto_limits_ = auto_quality_limits(waits ? mode.refresh_rate : 0);
    auto_ = AutoQuality(auto_limits_);
    // Both clocks start here, so the first frame is measured from the opening of the window and
    // not from zero.
    last_count_ = second_start_ = SDL_GetPerformanceCounter();
    // Setting the variable is enough; its value is not looked at.
    time_filter_ = std::getenv("KERBSIDE_PASS_TIMES") != nullptr;
}

void GameWindow::set_icon() {
    // The menu entry's picture, painted at the size desktops ask of a window icon.
    constexpr int size = 64;
    std::vector<std::uint8_t> px = paint_app_icon(size);
    // The surface borrows the pixels of `px`, which must outlive it. RGBA32 names the byte order
    // in memory, so it matches the painter's output on machines of either endianness. When no
    // surface can be made, the window simply keeps its default icon.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), size, size, 32, size * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
}

// Users go before what they use: the scene and UI renderers hold references to the caches, and all
// that owns GL objects must be gone while the context still exists. The window goes last.
GameWindow::~GameWindow() {
    input_.reset();
    ui_.reset();
    scene_.reset();
    drop_multisampled();
    filter_.reset();
    text_.reset();
    pictures_.reset();
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
}

// Keeps a pointer to the host without owning it, so the host has to outlive the drawing. The
// caches are built first because the renderers take references to them.
void GameWindow::attach(GameHost& host) {
    host_ = &host;
    Engine& engine = host.engine();
    pictures_ = std::make_unique<PictureCache>(engine.pictures(), &host.log());
    text_ = std::make_unique<TextCache>();
    scene_ = std::make_unique<SceneRenderer>(flavour_, *pictures_, &host.log());
    ui_ = std::make_unique<UiRenderer>(flavour_, *pictures_, *text_);
    input_ = std::make_unique<InputRouter>(engine, host.ads());
    // Forces the call below to apply the quality even if the choice is the same as before, as the
    // new scene renderer has not been told of it yet.
    choice_known_ = false;
    follow_quality_choice();
    before_frame();
}

Object* GameWindow::pad_focus() {
    return input_ && player_input_ ? input_->pad_focus() : nullptr;
}

bool GameWindow::fullscreen() const {
    // SDL's desktop flag contains the plain full-screen bit, so either kind of full screen counts.
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// Does nothing while the choice stays the same. On a change it sets the renderer, with automatic
// starting at high just as AutoQuality does.
void GameWindow::follow_quality_choice() {
    // Read every frame, so that a choice on the settings panel shows at once.
    QualityChoice c =
        quality_choice(host_->options().quality, host_->store().get_int(keys::Quality));
    if (choice_known_ && c == choice_) return;
    choice_ = c;
    choice_known_ = true;
    auto_quality_ = c == QualityChoice::Auto;
    scene_->set_quality(c == QualityChoice::Low ? Quality::Low : Quality::High);
    // A fresh judge forgets earlier drops, so going to low and back to automatic earns a full set
    // of tries again, even after it had settled on low.
    auto_ = AutoQuality(auto_limits_);
}

// Feeds one frame time to the judge and passes its verdict to the renderer. A fixed choice of low
// or high is left alone, and a frame that changes nothing returns before the renderer is touched.
void GameWindow::choose_quality(double frame_ms) {
    if (!auto_quality_) return;
    switch (auto_.take(frame_ms)) {
    case AutoQuality::Change::None:
        return;
    case AutoQuality::Change::Dropped:
        host_->log().write(auto_.settled()
                               ? "renderer: frames too slow for high quality, now low for this run"
                               : "renderer: frames too slow for high quality, now low");
        break;
    case AutoQuality::Change::Probing:
        host_->log().write("renderer: frames fast at low quality, trying high");
        break;
    case AutoQuality::Change::Held:
        host_->log().write("renderer: high quality holds");
        break;
    }
    scene_->set_quality(auto_.high() ? Quality::High : Quality::Low);
}

// GL ignores the name 0 when deleting, so this works with nothing built or with only some of the
// objects made. Zeroing names and size makes the next ensure_multisampled() build afresh.
void GameWindow::drop_multisampled() {
    const GLuint frames[] = {msaa_fbo_, resolve_fbo_};
    glDeleteFramebuffers(2, frames);
    const GLuint buffers[] = {msaa_colour_, msaa_depth_, resolve_colour_};
    glDeleteRenderbuffers(3, buffers);
    msaa_fbo_ = msaa_colour_ = msaa_depth_ = resolve_fbo_ = resolve_colour_ = 0;
    msaa_w_ = msaa_h_ = 0;
}

// Makes sure that a multisampled frame of this size exists and says whether it can be used. There
// are two framebuffers: one with several samples a pixel for colour and depth, which the scene is
// drawn into, and one with a single sample that it is resolved into. A call with the same size
// returns at once; a new size rebuilds both.
bool GameWindow::ensure_multisampled(int w, int h) {
    if (msaa_failed_) return false;
    if (msaa_fbo_ && msaa_w_ == w && msaa_h_ == h) return true;
    drop_multisampled();
    bool ok = msaa_samples_ >= 2;
    if (ok) {
        glGenRenderbuffers(1, &msaa_colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, msaa_colour_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa_samples_, GL_RGBA8, w, h);
        glGenRenderbuffers(1, &msaa_depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, msaa_depth_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa_samples_, GL_DEPTH_COMPONENT24, w,
                                         h);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &msaa_fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  msaa_colour_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  msaa_depth_);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glGenRenderbuffers(1, &resolve_colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, resolve_colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &resolve_fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, resolve_fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  resolve_colour_);
        ok = ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Back to the window's framebuffer, which the caller expects when it does not bind one
        // itself.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    if (!ok) {
        drop_multisampled();
        // Final for this window: without it each frame would try to build the frame again and log
        // the failure again, since a changed size does not reset it.
        msaa_failed_ = true;
        if (host_)
            host_->log().write(
                software_gl_ ? "renderer: software GL, 3D edges filtered instead of multisampled"
                             : "renderer: no multisampling on this GL, 3D edges filtered instead");
        return false;
    }
    msaa_w_ = w;
    msaa_h_ = h;
    return true;
}

// Makes the edge filter ready for this size; false means the scene goes straight to the window.
// The two failures differ: a filter that cannot be created is never tried again, while a refused
// size is logged once but asked for again on later frames, so a smaller window can still get its
// filter.
bool GameWindow::ensure_filter(int w, int h) {
    if (filter_failed_) return false;
    if (!filter_) {
        try {
            filter_ = std::make_unique<PostFilter>(flavour_);
        } catch (const std::exception& e) {
            filter_failed_ = true;
            if (host_)
                host_->log().write(std::string("renderer: no edge filter (") + e.what() +
                                   "), 3D edges not smoothed");
            return false;
        }
    }
    if (filter_->ensure(w, h)) return true;
    if (!filter_refused_ && host_)
        host_->log().write("renderer: this GL refuses the edge filter's frame of " +
                           std::to_string(w) + "x" + std::to_string(h) + ", 3D edges not smoothed");
    filter_refused_ = true;
    return false;
}

void GameWindow::apply_filter() {
    if (!time_filter_) {
        filter_->apply(0);
        return;
    }
    // GL queues its work, so a clock alone would time the queueing. The first glFinish() clears
    // out the scene's drawing and the second waits for the filter itself. Both cost speed, which
    // is why this path runs only when timing was asked for.
    glFinish();
    const Uint64 start = SDL_GetPerformanceCounter();
    filter_->apply(0);
    glFinish();
    filter_ms_ += static_cast<double>(SDL_GetPerformanceCounter() - start) * 1000.0 /
                  static_cast<double>(SDL_GetPerformanceFrequency());
    // The mean is printed once per 240 frames and the sums start over: 480 ms in total reads as
    // 2.00.
    if (++filter_frames_ < 240) return;
    std::fprintf(stderr, "edge filter, ms a frame over %d frames: %.2f\n", filter_frames_,
                 filter_ms_ / filter_frames_);
    filter_ms_ = 0;
    filter_frames_ = 0;
}

// A display whose bounds cannot be read is skipped, so a position in this list need not be SDL's
// display number. On an error SDL's count is negative and the list stays empty.
std::vector<Rect> GameWindow::displays() {
    std::vector<Rect> out;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) == 0)
            out.push_back({static_cast<float>(r.x), static_cast<float>(r.y),
                           static_cast<float>(r.w), static_cast<float>(r.h)});
    }
    return out;
}

void GameWindow::place_and_show(const WindowPlace& p) {
    // Set before the size, so that a smaller saved size is raised to the minimum.
    SDL_SetWindowMinimumSize(window_, kMinWindowWidth, kMinWindowHeight);
    SDL_SetWindowSize(window_, p.width, p.height);
    if (p.positioned)
        SDL_SetWindowPosition(window_, p.x, p.y);
    else
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    windowed_ = p;
    // windowed_ describes the window outside full screen, so the flag is cleared here and the wish
    // for full screen is read from `p` at the end.
    windowed_.fullscreen = false;
    SDL_ShowWindow(window_);
    // Where it landed (centred, or held on screen by the desktop): what full screen returns to.
    SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    windowed_.positioned = true;
    if (p.fullscreen != fullscreen()) toggle_fullscreen();
}

// What to save. In full screen the size and position are the remembered ones of the window, not
// the display's, so that leaving full screen after a restart has something to return to.
WindowPlace GameWindow::place() const {
    WindowPlace p = windowed_;
    p.fullscreen = fullscreen();
    if (!p.fullscreen) {
        SDL_GetWindowSize(window_, &p.width, &p.height);
        SDL_GetWindowPosition(window_, &p.x, &p.y);
        p.positioned = true;
    }
    return p;
}

// The size and position must be read before the switch, because afterwards SDL reports those of
// the full screen.
void GameWindow::toggle_fullscreen() {
    if (!fullscreen()) {
        // Remembered, to come back to and to save.
        SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        windowed_.positioned = true;
    }
    SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

namespace {

// A key, a click, a wheel turn, a finger or a pad button: what counts as someone at the
// controls. Key repeats and a pad stick's drift do not.
bool wakes_the_menu(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
        return e.key.repeat == 0;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_JOYBUTTONDOWN:
        return true;
    case SDL_CONTROLLERAXISMOTION:
        // About half of the axis's range of 32767 either way, so a stick resting at 3000 wakes
        // nothing.
        return e.caxis.value > 16000 || e.caxis.value < -16000;
    default:
        return false;
    }
}

} // namespace

// Handles all waiting events and returns false once the window should close. The rest of the queue
// is still worked through after a quit, and the caller decides what closing means.
bool GameWindow::pump() {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    Vec2 window{static_cast<float>(ww), static_cast<float>(wh)};
    SDL_Event e;
    bool open = true;
    while (SDL_PollEvent(&e)) {
        // A demo the menu plays by itself ends on the player's first touch of anything, and
        // that touch does nothing else; on the menu it starts the idle count again.
        if (host_ && player_input_ && wakes_the_menu(e) && host_->player_input()) continue;
        // Events that ended a demo never get here. Quit and window events do not count as a touch,
        // so they arrive even while a demo plays.
        switch (e.type) {
        case SDL_QUIT:
            open = false;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_MINIMIZED:
                minimised_ = true;
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_SHOWN:
                minimised_ = false;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                focused_ = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                focused_ = false;
                // Nothing stays held while the player is away.
                if (input_ && player_input_) input_->release_all();
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // The router gets the window's size with each event, so it is renewed in the
                // middle of the queue, and the canvas with it. Otherwise a click that follows the
                // resize would be placed by the old size.
                SDL_GetWindowSize(window_, &ww, &wh);
                window = {static_cast<float>(ww), static_cast<float>(wh)};
                before_frame();
                break;
            case SDL_WINDOWEVENT_CLOSE:
                open = false;
                break;
            default:
                break;
            }
            break;
        case SDL_KEYDOWN:
            // Only the first press toggles; the repeats of a held key would flip the window back
            // and forth. F11 and F3 work even when the player's input is switched off.
            if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
                toggle_fullscreen();
                break;
            }
            if (e.key.keysym.sym == SDLK_F3 && !e.key.repeat) {
                overlay_ = !overlay_;
                break;
            }
            if (input_ && player_input_) input_->handle(e, window);
            break;
        default:
            if (input_ && player_input_) input_->handle(e, window);
            break;
        }
    }
    return open;
}

void GameWindow::before_frame() {
    int w = 0, h = 0;
    // Pixels, which on a high-density display can outnumber the window's own units. A size of zero
    // keeps the previous canvas.
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (host_ && w > 0 && h > 0) host_->engine().set_canvas(canvas_for_window(w, h));
    if (input_ && player_input_) input_->before_frame();
}

// Measures from one call to the next, so the time covers the whole loop with the wait in present()
// and not just the drawing. The rate is averaged over at least a second: 61 frames in 1.02 s read
// as 59.8.
void GameWindow::count_frame() {
    Uint64 now = SDL_GetPerformanceCounter();
    double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    frame_ms_ = static_cast<double>(now - last_count_) * 1000.0 / freq;
    last_count_ = now;
    ++frames_this_second_;
    double span = static_cast<double>(now - second_start_) / freq;
    if (span >= 1.0) {
        fps_ = frames_this_second_ / span;
        frames_this_second_ = 0;
        second_start_ = now;
    }
}

// Draws one frame: quality first, then the scene with its edges smoothed, then the UI on the
// window's framebuffer, and at the end the timing. Nothing is drawn before attach() or while the
// window has no area.
void GameWindow::draw() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (!host_ || w <= 0 || h <= 0) return;
    Engine& engine = host_->engine();
    Scene* scene = engine.scene();
    follow_quality_choice();
    SceneStats stats;
    if (scene) {
        // At high quality the 3D edges are smoothed: the scene is drawn into a multisampled
        // frame and resolved into the window's, or where multisampling costs too much into a
        // plain one that the edge filter draws into the window's. The UI is drawn on top,
        // sharp as it is.
        const bool high = scene_->quality() == Quality::High;
        const bool smooth = high && ensure_multisampled(w, h);
        // Tried only where multisampling is not to be had, so at most one of `smooth` and `filter`
        // is true. With neither, the scene is drawn directly into the window.
        const bool filter = high && !smooth && ensure_filter(w, h);
        if (smooth) glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo_);
        if (filter) glBindFramebuffer(GL_FRAMEBUFFER, filter_->frame());
        stats = scene_->draw(*scene, w, h);
        if (smooth) {
            // Two copies, because OpenGL ES resolves samples only between frames of the same
            // colour format and the window's may differ. The first resolves RGBA8 into RGBA8; the
            // second is a plain copy that GL can convert.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa_fbo_);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_fbo_);
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, resolve_fbo_);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        if (filter) apply_filter();
    } else {
        // Without a scene nothing else clears the window, and the UI would be drawn over the
        // leftovers of an earlier frame.
        glViewport(0, 0, w, h);
        glClearColor(0.08f, 0.09f, 0.11f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    objects_ = stats.objects;
    draw_calls_ = stats.draw_calls;
    ui_->begin(w, h, engine.canvas());
    if (scene) ui_->draw_scene(*scene, engine.real_time());
    if (input_ && player_input_)
        if (Object* focus = input_->pad_focus())
            ui_->draw_focus(ui_rect_of(*focus, engine.canvas()));
    if (AttractMode* attract = host_->attract(); attract && attract->showing())
        ui_->draw_attract(engine.input().touch_screen ? "TOUCH TO PLAY" : "PRESS ANY KEY");
    ui_->draw_ads(host_->ads());
    ui_->draw_toast(host_->toasts().text(), host_->toasts().opacity());
    if (overlay_) {
        char line[128];
        std::snprintf(line, sizeof line, "%.0f fps   %.2f ms   %d objects   %d draws", fps_,
                      frame_ms_, objects_, draw_calls_);
        ui_->draw_overlay(line);
    }
    ui_->end();
    text_->end_frame();
    count_frame();
    // Comes after count_frame(), which has just renewed frame_ms_. A frame whose stats report no
    // camera is not judged, and a change of quality shows from the next frame on.
    if (stats.camera) choose_quality(frame_ms_);
}

void GameWindow::present() {
    SDL_GL_SwapWindow(window_);
}

// Reads back what draw() has left in the window's back buffer, so it belongs after draw() and
// before present(), as a swap leaves that buffer undefined. On failure `error` says why.
bool GameWindow::save_png(const std::filesystem::path& file, std::string& error) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w <= 0 || h <= 0) {
        error = "the window has no size";
        return false;
    }
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // On a little-endian machine this packed format lies in memory as R, G, B, A, the order
    // glReadPixels() delivers.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!s) {
        error = SDL_GetError();
        return false;
    }
    // GL's rows run bottom-up; a PNG's top-down.
    SDL_LockSurface(s);
    for (int y = 0; y < h; ++y) {
        auto* dst =
            static_cast<unsigned char*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
        // With h = 3, row 0 of the picture takes GL's row 2. The target steps by the surface's
        // pitch, which may be wider than w * 4 bytes.
        std::memcpy(dst, &px[static_cast<std::size_t>(h - 1 - y) * w * 4],
                    static_cast<std::size_t>(w) * 4);
        // Blending can leave any alpha in the window's buffer, which would make parts of the PNG
        // see-through, so each pixel is made opaque.
        for (int x = 0; x < w; ++x)
            dst[x * 4 + 3] = 255;
    }
    SDL_UnlockSurface(s);
    // The result is kept until the surface is freed, so a failed write does not leak it.
    bool ok = write_png_file(s, file, error);
    SDL_FreeSurface(s);
    return ok;
}

} // namespace kerbside::render
