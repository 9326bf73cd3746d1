/*
 * Draws the interface as coloured, textured and rounded quads gathered on the CPU and sent to GL
 * in one go. Between begin and end, the draw calls reduce scenes, ads and messages to quad, which
 * appends vertices; a run of quads with the same state becomes one Draw. end fills any resized
 * picture copies, uploads the vertices, plays the runs in the order they were made, so later quads
 * cover earlier ones, and then drops textures that have gone unused. Rects are laid out in canvas
 * units and turned into window pixels with the scale that begin works out.
 */
#include "render/ui_renderer.hpp"

#include "platform/services/ad_layout.hpp"
#include "render/picture_cache.hpp"
#include "render/raster_canvas.hpp"
#include "render/text_cache.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <string>
#include <typeinfo>

namespace kerbside::render {

namespace {

// Four variants: with or without a picture, with or without rounded corners. On a software
// renderer every varying and texture read is paid per pixel, so a plain panel pays for neither.
const char* kUiVertex = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
// One colour and one shape a quad: flat, so no pixel pays to interpolate them.
flat out vec4 v_color;
#ifdef TEXTURED
layout(location = 1) in vec2 a_uv;
out vec2 v_uv;
#endif
#ifdef ROUNDED
layout(location = 3) in vec2 a_local;  // pixels from the rect's centre, before any turn
layout(location = 4) in vec3 a_shape;  // half width, half height, corner radius
out vec2 v_local;
flat out vec3 v_shape;
#endif
void main() {
    v_color = a_color;
#ifdef TEXTURED
    v_uv = a_uv;
#endif
#ifdef ROUNDED
    v_local = a_local;
    v_shape = a_shape;
#endif
    gl_Position = vec4(a_pos.x / u_screen.x * 2.0 - 1.0, 1.0 - a_pos.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

const char* kUiFragment = R"(
flat in vec4 v_color;
#ifdef TEXTURED
in vec2 v_uv;
uniform sampler2D u_tex;
#endif
#ifdef ROUNDED
in vec2 v_local;
flat in vec3 v_shape;
#endif
layout(location = 0) out vec4 o_color;
void main() {
#ifdef TEXTURED
    vec4 c = texture(u_tex, v_uv) * v_color;
#else
    vec4 c = v_color;
#endif
#ifdef ROUNDED
    vec2 q = abs(v_local) - v_shape.xy + v_shape.z;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - v_shape.z;
    c.a *= clamp(0.5 - d, 0.0, 1.0);
#endif
    o_color = c;
}
)";

Color pressed_look(Color c) {
    return {c.r * 0.72f, c.g * 0.72f, c.b * 0.72f, c.a};
}
Color greyed_look(Color c) {
    float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    auto g = [&](float v) { return (v + (l - v) * 0.75f) * 0.9f; };
    return {g(c.r), g(c.g), g(c.b), c.a * 0.6f};
}

// The built-in ads show the game's own parts, in the menu's words, with the menu's tiles.
struct HouseAd {
    const char* headline;
    const char* short_line;
    const char* line;
    const char* picture;
};
constexpr HouseAd kHouseAds[] = {
    {"PARKING LEVELS", "20 tight parking levels", "Back in, line up and stop inside the bay.",
     "menu_tile_parking"},
    {"DRIVING LESSONS", "5 lessons on city roads",
     "Lights, stop signs and turns, and a driving licence at the end.", "menu_tile_lessons"},
    {"THE GARAGE", "5 cars to drive", "Earn coins on the road and choose your next car.",
     "menu_tile_garage"},
};

// Takes any count and wraps it round the table. The second remainder is for negative numbers,
// whose first one is negative in C++: with three ads, -1 gives (-1 + 3) % 3 = 2, and 4 gives 1.
const HouseAd& house_ad(int n) {
    constexpr int count = static_cast<int>(std::size(kHouseAds));
    return kHouseAds[static_cast<std::size_t>(((n % count) + count) % count)];
}

} // namespace

// The result applies the turn to a point and the existing map to what comes out, so a child's turn
// happens within its parent's. Turning by 90 degrees about (10, 10) takes the point (20, 10) to
// (10, 20), from the right of the centre to below it.
UiRenderer::Affine UiRenderer::Affine::then_turn(float cx, float cy, float degrees) const {
    float r = degrees * 3.14159265f / 180.0f;
    float cs = std::cos(r), sn = std::sin(r);
    // Turn about (cx, cy) first, then this map. y points down, so positive degrees turn clockwise.
    Affine t{cs, sn, -sn, cs, cx - cs * cx + sn * cy, cy - sn * cx - cs * cy};
    Affine o;
    o.a = a * t.a + c * t.b;
    o.b = b * t.a + d * t.b;
    o.c = a * t.c + c * t.d;
    o.d = b * t.c + d * t.d;
    o.tx = a * t.tx + c * t.ty + tx;
    o.ty = b * t.tx + d * t.ty + ty;
    return o;
}

UiRenderer::UiRenderer(const GlFlavour& flavour, PictureCache& pictures, TextCache& text)
    : pictures_(pictures), text_(text) {
    // Bit 0 of the index stands for a texture and bit 1 for rounded corners. end picks a program
    // by the same sum and make_fitted_copies uses number 1, so the numbering must stay in step
    // with both.
    for (int variant = 0; variant < 4; ++variant) {
        std::string defs = std::string(variant & 1 ? "#define TEXTURED 1\n" : "") +
                           (variant & 2 ? "#define ROUNDED 1\n" : "");
        programs_[static_cast<std::size_t>(variant)] = GlProgram(
            build_program(flavour, (defs + kUiVertex).c_str(), (defs + kUiFragment).c_str(), "ui"));
    }
    vertex_array(vao_, vbo_);
    // Room for 512 quads at six vertices each before the list has to grow.
    vertices_.reserve(6 * 512);
    // A bound sampler object overrides the filtering stored in the texture, so one texture can be
    // read with either filter. Neither filter uses mipmaps. Sampler 0 means the texture's own
    // settings.
    auto sampler = [](GLint filter) {
        GLuint id = 0;
        glGenSamplers(1, &id);
        glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, filter);
        glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, filter);
        glSamplerParameteri(id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return id;
    };
    nearest_ = sampler(GL_NEAREST);
    linear_ = sampler(GL_LINEAR);
}

// The attribute numbers match the layout locations in the vertex shader. The array remembers the
// buffer that is bound while its pointers are set, so the buffer has to be bound first.
void UiRenderer::vertex_array(GLuint& vao, GLuint& vbo) {
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    auto attr = [](GLuint i, GLint n, std::size_t off) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, n, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(off));
    };
    attr(0, 2, offsetof(Vertex, x));
    attr(1, 2, offsetof(Vertex, u));
    attr(2, 4, offsetof(Vertex, r));
    attr(3, 2, offsetof(Vertex, lx));
    // Reads three floats in a row, so the radius must directly follow hx and hy in Vertex.
    attr(4, 3, offsetof(Vertex, hx));
    glBindVertexArray(0);
}

// Names of 0 mean the copy objects were not needed in this renderer's life, as they are made with
// the first copy. The GL context must still be current here.
UiRenderer::~UiRenderer() {
    for (auto& [revision, t] : sketches_)
        glDeleteTextures(1, &t.id);
    for (auto& [key, f] : fitted_)
        glDeleteTextures(1, &f.id);
    if (copy_fbo_) glDeleteFramebuffers(1, &copy_fbo_);
    if (copy_vbo_) glDeleteBuffers(1, &copy_vbo_);
    if (copy_vao_) glDeleteVertexArrays(1, &copy_vao_);
    glDeleteSamplers(1, &nearest_);
    glDeleteSamplers(1, &linear_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
}

// Starts a pass and must come before any drawing call, since the scale, the canvas and the empty
// lists are set up here. It also sets the GL state that the pass relies on, whatever was drawn
// before it.
void UiRenderer::begin(int width, int height, Vec2 canvas) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    canvas_ = canvas;
    // Window pixels for one canvas unit, taken from the height: a window 1080 high over a canvas
    // 720 high gives 1.5. Both sizes are held to at least 1, so a minimised window does not divide
    // by zero.
    scale_ = static_cast<float>(height_) / std::max(1.0f, canvas.y);
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The window's alpha is never shown, so one blend function does for colour and alpha.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const GlProgram& p : programs_) {
        glUseProgram(p.id());
        glUniform2f(p.uniform("u_screen"), static_cast<float>(width_), static_cast<float>(height_));
        // Just the textured variants have this uniform; the others answer -1.
        if (GLint t = p.uniform("u_tex"); t >= 0) glUniform1i(t, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    // No quad is accepted with texture 0, so the first one of the pass always differs from this
    // state and sets its own.
    texture_ = 0;
    sampler_ = 0;
    rounded_ = false;
    opaque_ = false;
    vertices_.clear();
    draws_.clear();
    batch_start_ = 0;
    pass_ = {};
}

// The order of the steps matters. The open run is closed first, the copies are filled before the
// draws that sample them, and textures are deleted after the draws that name them.
void UiRenderer::end() {
    flush();
    make_fitted_copies();
    // All of the pass's quads go up in one buffer; the draws then pick their runs out of it.
    if (!vertices_.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        std::size_t bytes = vertices_.size() * sizeof(Vertex);
        // Grows to at least double, so a screen that slowly gets fuller does not resize the buffer
        // each time: from 100000 bytes, a need of 120000 makes it 200000, and a need of 300000
        // makes it 300000.
        if (bytes > capacity_) capacity_ = std::max(bytes, capacity_ * 2);
        // Asking for fresh storage lets the driver keep the old contents for draws still under way
        // instead of waiting for them.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());
    }
    // From here GL state is changed where it differs from the previous draw. The trackers start at
    // values that match what GL holds or that force the first change, because texture uploads and
    // copies have altered the bindings during the pass.
    const GlProgram* in_use = nullptr;
    bool blending = true;
    GLuint bound = 0, bound_sampler = 0;
    glEnable(GL_BLEND);
    for (const Draw& d : draws_) {
        // The white texture stands for plain colour, so such a draw takes a program that reads no
        // texture at all.
        bool textured = d.texture != pictures_.white().id;
        const GlProgram* want = &programs_[(textured ? 1u : 0u) + (d.rounded ? 2u : 0u)];
        if (want != in_use) {
            glUseProgram(want->id());
            in_use = want;
        }
        if (textured && d.texture != bound) {
            glBindTexture(GL_TEXTURE_2D, d.texture);
            bound = d.texture;
        }
        if (textured && d.sampler != bound_sampler) {
            glBindSampler(0, d.sampler);
            bound_sampler = d.sampler;
        }
        if (d.opaque == blending) {
            if (d.opaque)
                glDisable(GL_BLEND);
            else
                glEnable(GL_BLEND);
            blending = !d.opaque;
        }
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(d.first), static_cast<GLsizei>(d.count));
        ++pass_.draw_calls;
    }
    last_pass_ = pass_;
    // A sampler left bound would override the filtering of whatever is drawn next on this unit.
    if (bound_sampler) glBindSampler(0, 0);
    draws_.clear();
    vertices_.clear();
    glBindVertexArray(0);
    let_go_of_unused_copies();
    // A sketch's texture lives as long as each pass draws it. One pass without it deletes the
    // texture, and the sketch is painted again when it comes back.
    for (auto it = sketches_.begin(); it != sketches_.end();) {
        if (it->second.used) {
            it->second.used = false;
            ++it;
        } else {
            glDeleteTextures(1, &it->second.id);
            it = sketches_.erase(it);
        }
    }
}

// Closes the run of vertices since the last one under the current state. It has to be called
// before that state is overwritten; with nothing waiting it does nothing, so no empty draws are
// made.
void UiRenderer::flush() {
    if (vertices_.size() == batch_start_) return;
    draws_.push_back(
        {batch_start_, vertices_.size() - batch_start_, texture_, sampler_, rounded_, opaque_});
    batch_start_ = vertices_.size();
}

// Takes a rect in window pixels, before the turn in xf, and drops what would not show: an empty
// rect, a clear colour or texture 0.
void UiRenderer::quad(const Rect& px, Color c, GLuint texture, float radius, const Affine& xf,
                      float u0, float v0, float u1, float v1, GLuint sampler) {
    if (px.w <= 0 || px.h <= 0 || c.a <= 0 || texture == 0) return;
    // At most half the shorter side, so a square asked for half its width becomes a disc and a
    // long bar gets round ends.
    float r = std::clamp(radius, 0.0f, std::min(px.w, px.h) * 0.5f);
    float inner_w = px.w - 2 * r, inner_h = px.h - 2 * r;
    // Only the rim of a big rounded rect needs the corner test: its middle is drawn plain (and
    // unblended when solid). Turned rects stay whole, so their pieces cannot part along a seam.
    if (r > 0.5f && xf.identity() && inner_w * inner_h > 4096) {
        // Finds where on the texture a window position falls, so each piece shows its own slice of
        // the picture. In a rect from x = 100 that is 200 wide, with u from 0 to 1, x = 110 gives
        // 0.05.
        auto u = [&](float x) { return u0 + (u1 - u0) * (x - px.x) / px.w; };
        auto v = [&](float y) { return v0 + (v1 - v0) * (y - px.y) / px.h; };
        const float x1 = px.x + r, x2 = px.x + px.w - r, y1 = px.y + r, y2 = px.y + px.h - r;
        // Top and bottom strips run the full width and the side strips fit between them, so no
        // pixel is covered twice, which would show in a see-through colour.
        const Rect rim[4] = {{px.x, px.y, px.w, r},
                             {px.x, y2, px.w, px.y + px.h - y2},
                             {px.x, y1, r, y2 - y1},
                             {x2, y1, px.x + px.w - x2, y2 - y1}};
        for (const Rect& p : rim)
            piece(p, px, c, texture, r, xf, u(p.x), v(p.y), u(p.x + p.w), v(p.y + p.h), sampler);
        // Radius 0 sends the middle through the plain program, and lets it go without blending if
        // its colour is solid and it has no picture.
        piece({x1, y1, x2 - x1, y2 - y1}, px, c, texture, 0, xf, u(x1), v(y1), u(x2), v(y2),
              sampler);
        return;
    }
    piece(px, px, c, texture, r, xf, u0, v0, u1, v1, sampler);
}

// Appends one quad for part, which may be a slice of px. The corner shape is measured from the
// whole of px, so the slices of one rect round off together.
void UiRenderer::piece(const Rect& part, const Rect& px, Color c, GLuint texture, float r,
                       const Affine& xf, float u0, float v0, float u1, float v1, GLuint sampler) {
    float hx = px.w * 0.5f, hy = px.h * 0.5f;
    bool rounded = r > 0.5f;
    bool white = texture == pictures_.white().id;
    // Plain colour reads no texture, so a difference in sampler must not split the batch.
    if (white) sampler = 0;
    // A solid square of colour needs no blending, which is most of a pixel's cost in software.
    bool opaque = c.a >= 0.999f && !rounded && white;
    // These four values are what a Draw can hold one of. Any change closes the run under the old
    // values first; quads that agree go on sharing one draw call.
    if (texture != texture_ || sampler != sampler_ || rounded != rounded_ || opaque != opaque_) {
        flush();
        texture_ = texture;
        sampler_ = sampler;
        rounded_ = rounded;
        opaque_ = opaque;
    }
    const float corner[4][4] = {{part.x, part.y, u0, v0},
                                {part.x + part.w, part.y, u1, v0},
                                {part.x + part.w, part.y + part.h, u1, v1},
                                {part.x, part.y + part.h, u0, v1}};
    Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        float x, y;
        xf.apply(corner[i][0], corner[i][1], x, y);
        // The position goes through the turn, while the offset from the centre is kept as it was
        // before it, so the shader's rounding turns with the rect.
        v[i] = {x,
                y,
                corner[i][2],
                corner[i][3],
                c.r,
                c.g,
                c.b,
                c.a,
                corner[i][0] - px.x - hx,
                corner[i][1] - px.y - hy,
                hx,
                hy,
                r};
    }
    // Two triangles that share the diagonal from the first corner to the third.
    vertices_.insert(vertices_.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
    ++pass_.quads;
    // A turn keeps the area.
    (opaque ? pass_.opaque_pixels : pass_.blended_pixels) += static_cast<double>(part.w * part.h);
}

// Chooses the sharpest source for a picture at this size: the picture itself when the sizes match,
// a copy made at the drawn size when one can be had, or else the picture scaled as it is drawn.
void UiRenderer::picture(const Rect& px, Color c, std::string_view name, float radius,
                         const Affine& xf) {
    const Texture& tex = pictures_.get(name);
    // A name that comes back as the white texture is drawn as a plain panel in colour c.
    if (tex.id == pictures_.white().id) {
        quad(px, c, tex.id, radius, xf);
        return;
    }
    if (xf.identity()) {
        // On whole pixels, a texel a pixel: the nearest texel is the exact one.
        float x0 = std::round(px.x), y0 = std::round(px.y);
        // The edges are rounded, not the width, so two rects that share an edge still meet on the
        // same pixel. A rect from 10.4 that is 50.3 wide runs from 10 to 61 and becomes 51 wide.
        float x1 = std::round(px.x + px.w), y1 = std::round(px.y + px.h);
        int w = static_cast<int>(x1 - x0), h = static_cast<int>(y1 - y0);
        if (w <= 0 || h <= 0) return;
        GLuint id = w == tex.width && h == tex.height ? tex.id : fitted(tex, w, h);
        if (id) {
            quad({x0, y0, x1 - x0, y1 - y0}, c, id, radius, xf, 0, 0, 1, 1, nearest_);
            return;
        }
    } else {
        // Turned, its texels fall between pixels and are blended, as the picture's own would be.
        int w = static_cast<int>(std::lround(px.w)), h = static_cast<int>(std::lround(px.h));
        GLuint id = w == tex.width && h == tex.height ? tex.id : fitted(tex, w, h);
        if (id) {
            quad(px, c, id, radius, xf, 0, 0, 1, 1, linear_);
            return;
        }
    }
    // Drawn at least at its own size, a picture reads only its full-size level anyway; saying so
    // spares the software renderer the level-of-detail work on every pixel.
    bool enlarged = px.w >= static_cast<float>(tex.width) && px.h >= static_cast<float>(tex.height);
    // Sampler 0 leaves a shrunken picture to its own filtering.
    quad(px, c, tex.id, radius, xf, 0, 0, 1, 1, enlarged ? linear_ : 0);
}

// Returns a texture of exactly w by h for the picture, or 0 when the caller should draw the
// picture itself. A new copy is only storage at this point: its pixels are drawn in end, before
// the quads that use it.
GLuint UiRenderer::fitted(const Texture& source, int w, int h) {
    // No copy bigger than a large screen, a few new ones a pass and a bounded sum of them (a
    // window dragged to new sizes makes new ones every frame): past that, a picture is drawn
    // from itself.
    constexpr int kLargest = 4096;
    constexpr std::size_t kNewAPass = 16;
    // 8388608 pixels, room for four copies of 1920 by 1080 at 2073600 each.
    constexpr std::int64_t kMostPixels = 8 << 20;
    if (copies_fail_ || w <= 0 || h <= 0 || w > kLargest || h > kLargest) return 0;
    const FittedKey key{source.id, w, h};
    if (auto it = fitted_.find(key); it != fitted_.end()) {
        // Marks the copy as used, which keeps it from let_go_of_unused_copies.
        it->second.last_used = passes_;
        return it->second.id;
    }
    const std::int64_t pixels = static_cast<std::int64_t>(w) * h;
    if (copies_to_make_.size() >= kNewAPass || fitted_pixels_ + pixels > kMostPixels) return 0;
    Fitted& f = fitted_[key];
    f.last_used = passes_;
    // Counted when the storage is made and taken off when it is deleted, so the sum always covers
    // the copies in fitted_.
    fitted_pixels_ += pixels;
    glGenTextures(1, &f.id);
    glBindTexture(GL_TEXTURE_2D, f.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    copies_to_make_.push_back({source.id, f.id, w, h});
    return f.id;
}

// Draws each waiting picture into its copy through a frame of its own, then puts back the frames,
// viewport, screen size and vertex array that the rest of end expects.
void UiRenderer::make_fitted_copies() {
    if (copies_to_make_.empty()) return;
    // Rare (a picture's first frame at a size): the frames bound are asked for, once.
    GLint draw_frame = 0, read_frame = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_frame);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_frame);
    if (!copy_fbo_) {
        glGenFramebuffers(1, &copy_fbo_);
        vertex_array(copy_vao_, copy_vbo_);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, copy_fbo_);
    // The copy must take over the picture's alpha as it is; blending would mix it with storage
    // that holds nothing defined yet.
    glDisable(GL_BLEND);
    const GlProgram& program = programs_[1]; // textured, square
    glUseProgram(program.id());
    glBindVertexArray(copy_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, copy_vbo_);
    glBindSampler(0, 0); // the picture's own filtering, mipmaps and all
    for (const Copy& c : copies_to_make_) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c.target, 0);
        // One failure ends copying for good: fitted returns 0 from then on, and the cleanup below
        // takes back the copies already handed out.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            copies_fail_ = true;
            break;
        }
        const float w = static_cast<float>(c.w), h = static_cast<float>(c.h);
        glViewport(0, 0, c.w, c.h);
        // This program's screen is the copy for the moment, so corners given in the copy's pixels
        // fill it exactly. The window's size goes back in after the loop.
        glUniform2f(program.uniform("u_screen"), w, h);
        // The frame's bottom row is the texture's first, which holds the picture's top row.
        const Vertex tl{0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
            tr{w, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, br{w, h, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0},
            bl{0, h, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};
        const Vertex v[6] = {tl, tr, br, tl, br, bl};
        glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
        glBindTexture(GL_TEXTURE_2D, c.source);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    // A texture still attached to a frame keeps its memory after it is deleted, so the last copy
    // is detached.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    // Put back one by one, as the frame drawn to and the frame read from may differ.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_frame));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_frame));
    glViewport(0, 0, width_, height_);
    glUniform2f(program.uniform("u_screen"), static_cast<float>(width_),
                static_cast<float>(height_));
    glEnable(GL_BLEND);
    glBindVertexArray(vao_);
    if (copies_fail_) {
        // This GL cannot draw into a texture: the pictures are drawn from themselves, as before.
        for (auto& [key, f] : fitted_) {
            for (Draw& d : draws_)
                if (d.texture == f.id) {
                    d.texture = key.source;
                    d.sampler = 0;
                }
            glDeleteTextures(1, &f.id);
        }
        fitted_.clear();
        fitted_pixels_ = 0;
    }
    copies_to_make_.clear();
}

// Looks through the copies at one pass in 60 and deletes those unused for more than 300. It runs
// after the pass's draws, so no draw still to come names a deleted copy.
void UiRenderer::let_go_of_unused_copies() {
    constexpr std::uint64_t kKeepPasses = 300;
    if (++passes_ % 60 != 0) return;
    for (auto it = fitted_.begin(); it != fitted_.end();) {
        if (passes_ - it->second.last_used > kKeepPasses) {
            glDeleteTextures(1, &it->second.id);
            fitted_pixels_ -= static_cast<std::int64_t>(it->first.w) * it->first.h;
            it = fitted_.erase(it);
        } else {
            ++it;
        }
    }
}

// Paints the sketch on the CPU and keeps the result under its revision, so it is painted again
// when the sketch or its size in pixels changes, and otherwise just drawn.
void UiRenderer::sketch(const Rect& px, const Sketch& sketch, const Affine& xf) {
    constexpr int kFine = 2;
    int w = static_cast<int>(std::lround(px.w)), h = static_cast<int>(std::lround(px.h));
    if (w <= 0 || h <= 0 || sketch.shapes().empty()) return;
    SketchTexture& t = sketches_[sketch.revision()];
    if (!t.id || t.width != w || t.height != h) {
        if (t.id) glDeleteTextures(1, &t.id);
        // Painted at twice the size on a clear ground and then shrunk, which smooths the edges. A
        // sketch 100 by 50 is painted at 200 by 100, with the scale doubled to match.
        RasterCanvas fine(w * kFine, h * kFine, Color{0, 0, 0, 0});
        fine.paint(sketch, scale_ * kFine);
        RasterCanvas painted = fine.shrunk(kFine);
        Texture up = PictureCache::upload(painted.pixels().data(), w, h);
        t = {up.id, w, h, false};
    }
    t.used = true;
    quad(px, Color{1, 1, 1, 1}, t.id, 0, xf, 0, 0, 1, 1, nearest_);
}

// Places a text in px by its whole line box: across by align, and down in the middle. end_x
// receives the right end of the text, or for an empty text the place where it would start, which
// is where a caret belongs.
void UiRenderer::text(const std::string& s, float size_ref, bool bold, TextAlign align, Color c,
                      const Rect& px, const Affine& xf, bool wrap, float* end_x) {
    if (end_x)
        *end_x = align == TextAlign::Left    ? px.x
                 : align == TextAlign::Right ? px.x + px.w
                                             : px.x + px.w * 0.5f;
    if (s.empty()) return;
    int pixels = static_cast<int>(std::lround(size_ref * scale_));
    // At least 1, because 0 would tell the text cache not to wrap at all.
    int wrap_px = wrap ? static_cast<int>(std::max(1.0f, std::floor(px.w))) : 0;
    TextImage t = text_.get(s, pixels, bold, wrap_px, align);
    if (t.width <= 0) return;
    float w = static_cast<float>(t.width), h = static_cast<float>(t.height);
    float x = align == TextAlign::Left    ? px.x
              : align == TextAlign::Right ? px.x + px.w - w
                                          : px.x + (px.w - w) * 0.5f;
    float y = px.y + (px.h - h) * 0.5f;
    // Unturned text sits on whole pixels, so it stays crisp.
    if (xf.identity()) {
        // The box is rounded, and the ink's offsets within it are whole numbers, so the ink lands
        // on whole pixels too.
        x = std::round(x);
        y = std::round(y);
    }
    // Unturned, each texel lands on one pixel, and the nearest texel is the exact one.
    if (t.texture)
        quad({x + static_cast<float>(t.x), y + static_cast<float>(t.y), static_cast<float>(t.w),
              static_cast<float>(t.h)},
             c, t.texture, 0, xf, t.u0, t.v0, t.u1, t.v1, xf.identity() ? nearest_ : linear_);
    // Outside the texture test on purpose: spaces have a width but nothing to draw, and the end
    // still moves past them.
    if (end_x) *end_x = x + w;
}

// Flattens the scene into a list with each parent before its children, so that walk need not
// search components every frame. The nodes point into the scene, so the list holds good while the
// scene's revision stays the same.
void UiRenderer::index_ui(const Scene& scene) {
    nodes_.clear();
    // Whether `obj`'s subtree holds a UI rect; what does not is left out.
    auto add = [this](auto& self, const Object& obj) -> bool {
        std::size_t at = nodes_.size();
        Node n{&obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
        for (const auto& c : obj.components()) {
            const Component& comp = *c;
            // Compares the exact type, so a class derived from one of these is not picked up.
            const std::type_info& t = typeid(comp);
            if (t == typeid(UiRect))
                n.rect = static_cast<const UiRect*>(&comp);
            else if (t == typeid(Panel))
                n.panel = static_cast<const Panel*>(&comp);
            else if (t == typeid(Image))
                n.image = static_cast<const Image*>(&comp);
            else if (t == typeid(Label))
                n.label = static_cast<const Label*>(&comp);
            else if (t == typeid(Button))
                n.button = static_cast<const Button*>(&comp);
            else if (t == typeid(TextField))
                n.field = static_cast<const TextField*>(&comp);
            else if (t == typeid(Sketch))
                n.sketch = static_cast<const Sketch*>(&comp);
        }
        nodes_.push_back(n);
        bool ui = n.rect != nullptr;
        // The child is visited before ui is looked at. The other way round, the first child with a
        // rect would keep its later siblings out of the list.
        for (const Object* child : obj.children())
            ui = self(self, *child) || ui;
        if (!ui) {
            nodes_.resize(at);
            return false;
        }
        // One past the last node of this subtree. A root with two childless children takes nodes 0
        // to 2, with ends 3, 2 and 3. The node is reached by index because the list may have moved
        // while the children were added.
        nodes_[at].end = nodes_.size();
        return true;
    };
    for (const Object* root : scene.roots())
        add(add, *root);
    indexed_scene_ = &scene;
    indexed_revision_ = scene.revision();
}

// Draws the nodes from first up to last, and each one's children after it, so children lie on top.
// Within a node the order is panel, sketch, image, field, label. drawn counts the graphics handed
// on, even those that quad then drops.
void UiRenderer::walk(std::size_t first, std::size_t last, const Affine& parent_xf,
                      Style parent_style, double seconds, int& drawn) {
    // Going to end steps over the node's whole subtree to its next sibling, which is also how an
    // inactive object hides its children.
    for (std::size_t i = first; i < last; i = nodes_[i].end) {
        const Node& p = nodes_[i];
        if (!p.object->active()) continue;
        // Copies, so a turn or a greyed look reaches this node's children but not its siblings. A
        // node without a rect passes both on unchanged.
        Affine xf = parent_xf;
        Style style = parent_style;
        if (p.rect) {
            Rect px = to_px(ui_rect_of(*p.object, canvas_));
            if (p.rect->rotation_degrees != 0)
                xf = xf.then_turn(px.x + px.w * 0.5f, px.y + px.h * 0.5f, p.rect->rotation_degrees);
            bool pressed = p.button && p.button->pressed();
            // Stays set for the whole subtree, so the labels and pictures inside a disabled button
            // turn grey with it.
            if (p.button && !p.button->interactable) style.greyed = true;
            // The pressed look is for the button's own face: its panel, or its image when it has
            // no panel. Labels and child objects keep their colour.
            auto look = [&](Color c, bool own_graphic) {
                if (own_graphic && pressed) c = pressed_look(c);
                return style.greyed ? greyed_look(c) : c;
            };
            if (p.panel) {
                picture(px, look(p.panel->color, true), p.panel->picture.name,
                        p.panel->corner_radius * scale_, xf);
                ++drawn;
            }
            if (p.sketch) {
                sketch(px, *p.sketch, xf);
                ++drawn;
            }
            if (p.image && p.image->enabled) {
                picture(px, look(p.image->color, !p.panel), p.image->picture.name,
                        p.image->corner_radius * scale_, xf);
                ++drawn;
            }
            if (p.field) {
                const TextField& f = *p.field;
                // Leaves 12 units free on either side of the typed text.
                Rect inner{px.x + 12 * scale_, px.y, px.w - 24 * scale_, px.h};
                bool empty = f.text.empty();
                Color c =
                    empty ? Color{f.color.r, f.color.g, f.color.b, f.color.a * 0.45f} : f.color;
                float end = inner.x;
                text(empty ? f.placeholder : f.text, f.size, false, TextAlign::Left, look(c, false),
                     inner, xf, false, &end);
                // The caret shows for the first 0.55 of each second, so at 3.4 seconds it is there
                // and at 3.7 it is not.
                if (f.focused && std::fmod(seconds, 1.0) < 0.55) {
                    float caret_h = f.size * scale_ * 1.1f;
                    // In an empty field the end is that of the placeholder, so the caret goes to
                    // the start, where typing will begin.
                    float x = empty ? inner.x : end + 2 * scale_;
                    quad({x, px.y + (px.h - caret_h) * 0.5f, std::max(2.0f, 2 * scale_), caret_h},
                         look(f.color, false), pictures_.white().id, 0, xf);
                }
                ++drawn;
            }
            if (p.label) {
                const Label& l = *p.label;
                text(l.text, l.size, l.bold, l.align, look(l.color, false), px, xf, true);
                ++drawn;
            }
        }
        walk(i + 1, p.end, xf, style, seconds, drawn);
    }
}

// Rebuilds the node list for another scene or a new revision. Colours, texts and the active flag
// are read through the node pointers at each call, so a change to those needs no new list.
int UiRenderer::draw_scene(const Scene& scene, double seconds) {
    if (&scene != indexed_scene_ || scene.revision() != indexed_revision_) index_ui(scene);
    int drawn = 0;
    walk(0, nodes_.size(), Affine{}, Style{}, seconds, drawn);
    return drawn;
}

// Draws the banners that are up and then, over everything, the interstitial if one is showing. It
// has to come after the scene that it should cover.
void UiRenderer::draw_ads(const BuiltInAds& ads) {
    const Affine none;
    GLuint white = pictures_.white().id;
    const Color gold = Color::rgba8(244, 196, 48), ink{1, 1, 1, 1},
                soft = Color::rgba8(214, 228, 242);
    // The interstitial up now, or the one shown last: the banners show the same part of the game.
    const int shown = std::max(0, ads.interstitials_shown() - (ads.interstitial_showing() ? 1 : 0));
    for (BannerPlace place : all_banner_places) {
        if (!ads.banner_shown(place)) continue;
        Rect px = to_px(banner_rect(place, canvas_));
        // The two at the top corners show at the same time: each its own part of the game.
        const HouseAd& ad = house_ad(shown + (place == BannerPlace::TopRight ? 1 : 0));
        const float s = scale_;
        quad(px, Color::rgba8(18, 86, 140), white, 10 * s, none);
        // The bottom left place has the tall layout, with its parts under one another; the others
        // are strips.
        const bool big = place == BannerPlace::BottomLeft;
        // A lighter band behind the name.
        quad({px.x + 4 * s, px.y + 4 * s, px.w - 8 * s, big ? 48 * s : px.h * 0.45f},
             Color::rgba8(40, 130, 190, 160), white, 8 * s, none);
        if (big) {
            text("KERBSIDE", 34, true, TextAlign::Center, gold, {px.x, px.y + 10 * s, px.w, 40 * s},
                 none, false);
            picture({px.x + px.w * 0.5f - 40 * s, px.y + 56 * s, 80 * s, 80 * s}, ink, ad.picture,
                    14 * s, none);
            text(ad.headline, 22, true, TextAlign::Center, ink,
                 {px.x + 10 * s, px.y + 144 * s, px.w - 20 * s, 30 * s}, none, false);
            text(ad.line, 16, false, TextAlign::Center, soft,
                 {px.x + 14 * s, px.y + 176 * s, px.w - 28 * s, 60 * s}, none, true);
            continue;
        }
        // A strip: the part's picture, then the game's name with the part and its line.
        const bool top = place == BannerPlace::Top;
        // The picture is a square that fills the strip's height between the paddings.
        const float pad = 8 * s, side = px.h - 2 * pad;
        picture({px.x + pad, px.y + pad, side, side}, ink, ad.picture, 10 * s, none);
        // Three paddings come off the width: left of the picture, between picture and words, and
        // at the right end. At scale 1 a strip of 300 by 60 has a picture of 44, and words from 60
        // to 292, 8 short of the edge.
        Rect words{px.x + side + 2 * pad, px.y + pad, px.w - side - 3 * pad, side};
        text(std::string("KERBSIDE \xe2\x80\x94 ") + ad.headline, top ? 22.0f : 17.0f, true,
             TextAlign::Left, gold, {words.x, words.y, words.w, words.h * 0.5f}, none, false);
        text(ad.short_line, top ? 19.0f : 15.0f, false, TextAlign::Left, ink,
             {words.x, words.y + words.h * 0.5f, words.w, words.h * 0.5f}, none, false);
    }
    if (!ads.interstitial_showing()) return;
    const HouseAd& ad = house_ad(shown);
    // Uses the window's own size in pixels, so the dimming reaches every edge whatever the canvas
    // measures.
    quad({0, 0, static_cast<float>(width_), static_cast<float>(height_)},
         Color{0.02f, 0.03f, 0.06f, 0.88f}, white, 0, none);
    // Centred on the canvas: on one of 1280 by 720 the card starts at (220, 110).
    Rect card = to_px({canvas_.x * 0.5f - 420, canvas_.y * 0.5f - 250, 840, 500});
    const float s = scale_;
    quad(card, Color::rgba8(18, 86, 140), white, 24 * s, none);
    text("KERBSIDE", 72, true, TextAlign::Center, gold, {card.x, card.y + 28 * s, card.w, 90 * s},
         none, false);
    picture({card.x + 60 * s, card.y + 150 * s, 220 * s, 220 * s}, ink, ad.picture, 28 * s, none);
    // The picture ends 280 units into the card and the words begin at 320. Taking 380 off the
    // card's 840 leaves 460, so they end at 780, with the same margin of 60 as on the left.
    Rect words{card.x + 320 * s, card.y + 150 * s, card.w - 380 * s, 220 * s};
    text(ad.headline, 40, true, TextAlign::Left, ink, {words.x, words.y, words.w, 56 * s}, none,
         false);
    text(ad.short_line, 30, true, TextAlign::Left, gold,
         {words.x, words.y + 60 * s, words.w, 44 * s}, none, false);
    text(ad.line, 26, false, TextAlign::Left, soft, {words.x, words.y + 112 * s, words.w, 100 * s},
         none, true);
    text("In this game: choose it from the main menu", 24, false, TextAlign::Center, soft,
         {card.x, card.y + 400 * s, card.w, 60 * s}, none, false);
    // The close button: a light disc with a cross of two turned bars.
    Rect close = to_px(interstitial_close_rect(canvas_));
    quad(close, Color{0.92f, 0.94f, 0.97f, 1}, white, close.w * 0.5f, none);
    float cx = close.x + close.w * 0.5f, cy = close.y + close.h * 0.5f;
    // Centred on the disc, so that turning it about the disc's centre by 45 degrees each way makes
    // an even cross.
    Rect bar{cx - close.w * 0.3f, cy - close.h * 0.05f, close.w * 0.6f, close.h * 0.1f};
    quad(bar, Color::rgba8(30, 34, 44), white, 0, none.then_turn(cx, cy, 45));
    quad(bar, Color::rgba8(30, 34, 44), white, 0, none.then_turn(cx, cy, -45));
}

// The panel has a fixed size and the text is not measured or wrapped, so this suits one short
// line.
void UiRenderer::draw_overlay(const std::string& s) {
    const Affine none;
    Rect px = to_px({8, 8, 520, 40});
    quad(px, Color{0, 0, 0, 0.6f}, pictures_.white().id, 6 * scale_, none);
    text(s, 22, false, TextAlign::Left, Color{0.6f, 1.0f, 0.6f, 1},
         {px.x + 10 * scale_, px.y, px.w, px.h}, none, false);
}

// Draws a ring of four bars round a rect given in canvas units. The ring's outer edge is 6 units
// out and the bars are 5 thick, which leaves 1 unit clear between ring and rect.
void UiRenderer::draw_focus(const Rect& r) {
    const Affine none;
    const float gap = 6, width = 5;
    Rect px = to_px({r.x - gap, r.y - gap, r.w + 2 * gap, r.h + 2 * gap});
    float t = width * scale_;
    const Color ring{1.0f, 0.84f, 0.25f, 1};
    GLuint white = pictures_.white().id;
    quad({px.x, px.y, px.w, t}, ring, white, 0, none);
    quad({px.x, px.y + px.h - t, px.w, t}, ring, white, 0, none);
    // The side bars fit between the top and bottom ones. At scale 1, a rect of 100 by 40 has a
    // ring of 112 by 52 and side bars 52 - 10 = 42 high.
    quad({px.x, px.y + t, t, px.h - 2 * t}, ring, white, 0, none);
    quad({px.x + px.w - t, px.y + t, t, px.h - 2 * t}, ring, white, 0, none);
}

// The panel's height depends on how the message wraps, so the text is fetched first for its height
// and the panel is drawn round it.
void UiRenderer::draw_toast(const std::string& s, float opacity) {
    if (s.empty() || opacity <= 0) return;
    const Affine none;
    // Reference pixels: below the top banner, narrower than the canvas at any shape.
    const float width = std::min(860.0f, canvas_.x - 80), pad = 16, size = 24;
    // The height stays 0 until the text has been measured. A canvas 1280 wide gives a panel of
    // 860, one 800 wide gives 720 with 40 free on each side.
    Rect px = to_px({canvas_.x * 0.5f - width * 0.5f, 84, width, 0});
    Rect inner{px.x + pad * scale_, px.y + pad * scale_, px.w - 2 * pad * scale_, 0};
    // The size, weight, wrap and alignment are the ones text works out below, so its own request
    // finds this entry. If they drift apart, the message is rendered twice and the panel may not
    // fit it.
    TextImage t =
        text_.get(s, static_cast<int>(std::lround(size * scale_)), false,
                  static_cast<int>(std::max(1.0f, std::floor(inner.w))), TextAlign::Center);
    inner.h = static_cast<float>(t.height);
    // At scale 1.5 the padding is 24 pixels, so a text 60 high gets a panel of 108.
    px.h = inner.h + 2 * pad * scale_;
    quad(px, Color{0.07f, 0.08f, 0.11f, 0.92f * opacity}, pictures_.white().id, 12 * scale_, none);
    text(s, size, false, TextAlign::Center, Color{1, 1, 1, opacity}, inner, none, true);
}

// Lays the title screen over a running drive. The dim layer, band and pill are see-through, so
// each has to be drawn before the text that stands on it.
void UiRenderer::draw_attract(const std::string& hint) {
    const Affine none;
    const GLuint white = pictures_.white().id;
    const Color gold{0.98f, 0.78f, 0.18f, 1};
    // Light enough over the whole screen that the drive reads behind it.
    quad(to_px({0, 0, canvas_.x, canvas_.y}), Color{0.04f, 0.05f, 0.08f, 0.28f}, white, 0, none);
    // The name across the top, over the demo's own hearts and coins (they are not the player's).
    const float band_h = 156;
    quad(to_px({0, 0, canvas_.x, band_h}), Color{0.04f, 0.05f, 0.08f, 0.72f}, white, 0, none);
    // The gold line takes the band's last 4 units, from 152 to 156, and does not add to its
    // height.
    quad(to_px({0, band_h - 4, canvas_.x, 4}), gold, white, 0, none);
    text("KERBSIDE", 80, true, TextAlign::Center, Color{1, 1, 1, 1}, to_px({0, 14, canvas_.x, 92}),
         none, false);
    text("DEMO DRIVE", 24, true, TextAlign::Center, Color{0.80f, 0.83f, 0.88f, 1},
         to_px({0, 106, canvas_.x, 34}), none, false);
    // How to get the menu back, low in the middle, between the wheel and the pedals.
    const float pill_w = 340, pill_h = 72;
    // Centred across and 56 units clear of the bottom edge: on a canvas 720 high it starts at 720
    // - 72 - 56 = 592.
    const Rect pill{canvas_.x * 0.5f - pill_w * 0.5f, canvas_.y - pill_h - 56, pill_w, pill_h};
    // A radius of half the height gives the pill its round ends. It is scaled by hand because quad
    // takes its radius in window pixels, as it does its rect.
    quad(to_px(pill), Color{0.04f, 0.05f, 0.08f, 0.80f}, white, pill_h * 0.5f * scale_, none);
    // The text's box is 40 high and starts 16 down, which leaves 16 below it in the pill's 72.
    text(hint, 32, true, TextAlign::Center, gold, to_px({pill.x, pill.y + 16, pill.w, 40}), none,
         false);
}

} // namespace kerbside::render
