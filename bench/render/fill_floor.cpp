// What the GL under the game can do at best: frames a second of a window that is only cleared
// and swapped, and of one to four full-screen layers drawn over it, flat or textured the way the
// game's low quality draws a surface. No game, no scene: the figures are the ceiling that any
// frame of the game stays under on the same machine and GL.
//
//   render_fill_floor [--frames N] [--size WxH]
//
// Run under Xvfb for the software renderer, on the cores to measure:
//   taskset -c 0,1 xvfb-run -a -s "-screen 0 1280x720x24" render_fill_floor
#include "render/gl.hpp"

#include <SDL.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kerbside::render;

const char* kVertex = R"(
uniform float u_depth;
out vec2 v_uv;
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) * 4.0 - 1.0;
    v_uv = p * 0.5 + 0.5;
    gl_Position = vec4(p, u_depth, 1.0);
}
)";

const char* kFlat = R"(
uniform vec4 u_color;
layout(location = 0) out vec4 o_color;
void main() { o_color = u_color; }
)";

// A surface as low quality shades it: picture times colour, then fog.
const char* kTextured = R"(
uniform vec4 u_color;
uniform sampler2D u_picture;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() {
    vec3 c = texture(u_picture, v_uv * 8.0).rgb * u_color.rgb;
    o_color = vec4(mix(c, vec3(0.7, 0.8, 0.9), 0.2), 1.0);
}
)";

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

} // namespace

int main(int argc, char** argv) {
    int frames = 600, width = 1280, height = 720;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--frames")
            frames = std::atoi(argv[i + 1]);
        else if (a == "--size" && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
        } else {
            std::fprintf(stderr, "usage: render_fill_floor [--frames N] [--size WxH]\n");
            return 2;
        }
    }
    if (frames < 1 || width < 16 || height < 16) {
        std::fprintf(stderr, "render_fill_floor: frames and size must be positive\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "render_fill_floor: %s\n", SDL_GetError());
        return 1;
    }
    // The same context the game asks for.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("render_fill_floor", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "render_fill_floor: no GL ES 3 window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_MakeCurrent(window, context);
    GlFlavour flavour;
    flavour.gles = !epoxy_is_desktop_gl();
    SDL_GL_SetSwapInterval(0);
    std::printf("%s, %s, %dx%d\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), width, height);

    // The programs go before the context does.
    auto flat = std::make_unique<GlProgram>(build_program(flavour, kVertex, kFlat, "flat layer"));
    auto textured =
        std::make_unique<GlProgram>(build_program(flavour, kVertex, kTextured, "textured layer"));
    GLuint vao = 0, texture = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    std::vector<unsigned char> pixels(64 * 64 * 4);
    for (int i = 0; i < 64 * 64; ++i) {
        unsigned char v = ((i % 64) / 8 + (i / 64) / 8) % 2 ? 230 : 140;
        pixels[i * 4] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = v;
        pixels[i * 4 + 3] = 255;
    }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glViewport(0, 0, width, height);

    struct Case {
        const char* what;
        const GlProgram* program;
        int layers;
        GLint min_filter = GL_LINEAR_MIPMAP_LINEAR;
    };
    const Case cases[] = {{"clear and swap only", nullptr, 0},
                          {"1 flat layer", flat.get(), 1},
                          {"1 textured layer", textured.get(), 1},
                          {"  mipmap nearest", textured.get(), 1, GL_LINEAR_MIPMAP_NEAREST},
                          {"  no mipmaps", textured.get(), 1, GL_LINEAR},
                          {"  nearest texel", textured.get(), 1, GL_NEAREST},
                          {"2 textured layers", textured.get(), 2},
                          {"4 textured layers", textured.get(), 4}};
    for (const Case& c : cases) {
        auto run = [&](int n) {
            for (int f = 0; f < n; ++f) {
                SDL_Event e;
                while (SDL_PollEvent(&e)) {
                }
                glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                if (c.program) {
                    glUseProgram(c.program->id());
                    glUniform1i(c.program->uniform("u_picture"), 0);
                    // Each layer nearer than the last, so every one is shaded, as a layered
                    // ground is when drawn back to front.
                    for (int l = 0; l < c.layers; ++l) {
                        glUniform1f(c.program->uniform("u_depth"), 0.9f - 0.1f * l);
                        glUniform4f(c.program->uniform("u_color"), 0.5f + 0.1f * l, 0.8f, 0.6f, 1);
                        glDrawArrays(GL_TRIANGLES, 0, 3);
                    }
                }
                SDL_GL_SwapWindow(window);
            }
        };
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.min_filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                        c.min_filter == GL_NEAREST ? GL_NEAREST : GL_LINEAR);
        run(30); // shaders compiled, buffers allocated
        double cpu0 = cpu_seconds();
        auto t0 = std::chrono::steady_clock::now();
        run(frames);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double cpu = cpu_seconds() - cpu0;
        std::printf("%-20s %7.1f frames per second (%.2f ms a frame, %.2f ms of processor time)\n",
                    c.what, frames / wall, 1000 * wall / frames, 1000 * cpu / frames);
    }
    glDeleteTextures(1, &texture);
    glDeleteVertexArrays(1, &vao);
    flat.reset();
    textured.reset();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
