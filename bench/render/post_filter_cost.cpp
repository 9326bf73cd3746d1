// What the edge filter costs a frame: the full-screen pass alone, against a plain copy of the
// same frame into the window (what drawing the scene straight into the window saves), on a
// picture of a real frame or on a synthetic one full of stepped edges.
//
//   render_post_filter_cost [--picture FILE.png] [--passes N] [--size WxH] [--png OUT.png]
//
// With --png the filtered frame is written out, to be looked at beside the picture.
//
// Run under Xvfb for the software renderer: xvfb-run -a -s "-screen 0 1280x720x24"
// render_post_filter_cost --picture lesson5.png
#include "render/game_window.hpp"
#include "render/post_filter.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

using namespace kerbside;

// Bands of colour whose borders run at shallow angles, so that every border is a staircase.
void draw_bands(int w, int h) {
    glViewport(0, 0, w, h);
    glClearColor(0.55f, 0.7f, 0.9f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    for (int x = 0; x < w; x += 2)
        for (int band = 0; band < 6; ++band) {
            float k = static_cast<float>(band) / 6.0f;
            glClearColor(0.2f + 0.6f * k, 0.3f, 0.8f - 0.6f * k, 1);
            int y0 = static_cast<int>(band * h / 6.0f + x * (0.08f + 0.05f * band));
            glScissor(x, y0 % h, 2, h / 12);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    glDisable(GL_SCISSOR_TEST);
}

// Copies a PNG into the bound frame, scaled to w x h.
bool draw_picture(const std::string& file, int w, int h, GLuint frame) {
    SDL_Surface* raw = IMG_Load(file.c_str());
    if (!raw) return false;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(raw);
    if (!s) return false;
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s->w, s->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, s->pixels);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame);
    // The PNG's rows run top-down; GL's bottom-up.
    glBlitFramebuffer(0, 0, s->w, s->h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    SDL_FreeSurface(s);
    return true;
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double now_ms() {
    return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

} // namespace

int main(int argc, char** argv) {
    int passes = 200, width = 1280, height = 720;
    std::string picture, png;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--picture") {
            picture = argv[i + 1];
        } else if (a == "--png") {
            png = argv[i + 1];
        } else if (a == "--passes") {
            passes = std::max(1, std::atoi(argv[i + 1]));
        } else if (a == "--size" && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
        } else {
            std::cerr << "usage: render_post_filter_cost [--picture FILE.png] [--passes N] "
                         "[--size WxH] [--png OUT.png]\n";
            return 2;
        }
    }
    render::SdlSession sdl;
    if (!sdl.ok()) {
        std::cerr << "render_post_filter_cost: " << sdl.error() << '\n';
        return 1;
    }
    try {
        render::WindowSettings settings;
        settings.width = width;
        settings.height = height;
        settings.vsync = false;
        render::GameWindow window(settings);
        render::GlFlavour flavour;
        flavour.gles = window.gles();
        render::PostFilter filter(flavour);
        if (!filter.ensure(width, height)) {
            std::cerr << "render_post_filter_cost: the GL refuses a " << width << "x" << height
                      << " frame\n";
            return 1;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, filter.frame());
        if (picture.empty()) {
            draw_bands(width, height);
        } else if (!draw_picture(picture, width, height, filter.frame())) {
            std::cerr << "render_post_filter_cost: cannot read " << picture << ": "
                      << IMG_GetError() << '\n';
            return 1;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Each pass waits for the rasteriser, so that its own cost is timed. The two kinds of
        // pass take turns in rounds and the best round of each counts, so that a moment of
        // load on a shared machine does not decide the figure; processor time (the game's
        // thread and the rasteriser's) is summed over all rounds.
        struct Timing {
            double best_ms = 1e30, cpu_ms = 0;
        };
        auto time = [&](Timing& t, auto&& pass, int count) {
            double start = now_ms(), cpu = cpu_seconds();
            for (int i = 0; i < count; ++i) {
                pass();
                glFinish();
            }
            t.best_ms = std::min(t.best_ms, (now_ms() - start) / count);
            t.cpu_ms += (cpu_seconds() - cpu) * 1000.0;
        };
        auto filter_pass = [&] { filter.apply(0); };
        auto copy_pass = [&] {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, filter.frame());
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        };
        filter_pass();
        copy_pass();
        glFinish();
        const int rounds = 10, each = std::max(1, passes / rounds);
        Timing filtered, copied;
        for (int r = 0; r < rounds; ++r) {
            time(filtered, filter_pass, each);
            time(copied, copy_pass, each);
        }
        const double n = static_cast<double>(rounds * each);
        std::printf("window: %s\n", window.gl_description().c_str());
        std::printf("%dx%d, %s, %d passes of each: edge filter %.3f ms a pass (%.3f ms of "
                    "processor time), plain copy %.3f ms (%.3f), filter over the copy %.3f ms\n",
                    width, height, picture.empty() ? "stepped bands" : picture.c_str(),
                    rounds * each, filtered.best_ms, filtered.cpu_ms / n, copied.best_ms,
                    copied.cpu_ms / n, filtered.best_ms - copied.best_ms);
        std::string error;
        if (!png.empty()) {
            filter_pass();
            if (!window.save_png(png, error)) {
                std::cerr << "render_post_filter_cost: " << png << ": " << error << '\n';
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "render_post_filter_cost: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
