// Draws the UI of a scene over the 3D picture: panels (colour or picture, rounded corners),
// labels, images, buttons (darker while pressed, greyed when not interactable), text fields with
// a caret, sketches (painted once per change into a texture), rects turned about their centres; in
// scene order, so later siblings and children lie on top. Then the cross-promotion's banners and
// interstitial, a notice, and the frame-time overlay. Laid out on the reference canvas (1280x720
// grown to the window's shape) and scaled to the window.
#pragma once

#include "platform/runtime/scene.hpp"
#include "platform/services/ads.hpp"
#include "platform/ui/sketch.hpp"
#include "platform/ui/ui.hpp"
#include "render/gl.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kerbside::render {

class PictureCache;
class TextCache;
struct Texture;

// What a UI pass sent to the GL: its draw calls, its quads and the pixels they cover, blended
// or written straight (pixels of overlapping quads count once for each).
struct UiPassStats {
    int draw_calls = 0, quads = 0;
    double blended_pixels = 0, opaque_pixels = 0;
};

class UiRenderer {
public:
    UiRenderer(const GlFlavour& flavour, PictureCache& pictures, TextCache& text);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Starts a UI pass over a framebuffer of width x height pixels showing `canvas`.
    void begin(int width, int height, Vec2 canvas);
    // The scene's UI; `seconds` drives the caret's blink. Returns the elements drawn.
    int draw_scene(const Scene& scene, double seconds);
    void draw_ads(const BuiltInAds& ads);
    void draw_overlay(const std::string& text);
    // The gamepad's focus: a bright frame round `rect` (reference pixels).
    void draw_focus(const Rect& rect);
    // A notice for the player (a damaged save): a dark banner at the top centre, the text wrapped
    // inside it, everything at `opacity`.
    void draw_toast(const std::string& text, float opacity);
    // Over a demo the menu plays by itself: the whole screen veiled, the game's name on a band
    // across the middle and, under it, `hint` (how to get the menu back).
    void draw_attract(const std::string& hint);
    void end();
    // The figures of the last pass that ended.
    const UiPassStats& last_pass() const { return last_pass_; }

private:
    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;
        float lx, ly, hx, hy, radius;
    };
    // A 2D affine map of pixels: turning about centres.
    struct Affine {
        float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        void apply(float x, float y, float& ox, float& oy) const {
            ox = a * x + c * y + tx;
            oy = b * x + d * y + ty;
        }
        bool identity() const { return a == 1 && b == 0 && c == 0 && d == 1; }
        Affine then_turn(float cx, float cy, float degrees) const;
    };
    struct Style {
        bool greyed = false;
    };

    // The UI of a scene: every object with a UI rect and its parents, in scene order, each with
    // its widgets; `end` is one past its last descendant here. Built again when the tree changes,
    // so a frame does not walk the 3D world nor look for components.
    struct Node {
        const Object* object;
        const UiRect* rect;
        const Panel* panel;
        const Image* image;
        const Label* label;
        const Button* button;
        const TextField* field;
        const Sketch* sketch;
        std::size_t end;
    };
    void index_ui(const Scene& scene);
    // Draws the shown nodes from `first` up to `last`, and their children.
    static void vertex_array(GLuint& vao, GLuint& vbo);
    void walk(std::size_t first, std::size_t last, const Affine& xf, Style style, double seconds,
              int& drawn);
    // A rect in pixels; `radius` rounds its corners (pixels). `sampler` 0 samples the texture as
    // it was made; otherwise one of ours.
    void quad(const Rect& px, Color c, GLuint texture, float radius, const Affine& xf, float u0 = 0,
              float v0 = 0, float u1 = 1, float v1 = 1, GLuint sampler = 0);
    // A picture filling `px`: sampled without its smaller copies where it is not shrunk, which
    // gives the same pixels for less work.
    void picture(const Rect& px, Color c, std::string_view name, float radius, const Affine& xf);
    // Part of a rounded rect: `whole` is the rect whose corners are rounded.
    void piece(const Rect& part, const Rect& whole, Color c, GLuint texture, float radius,
               const Affine& xf, float u0, float v0, float u1, float v1, GLuint sampler);
    // A copy of `source` made at w x h pixels (the size it is drawn at), or 0 when none can be
    // made. Drawn whole-texel to whole-pixel, it gives the picture's own filtered pixels for a
    // single texel read each, where a picture drawn smaller than itself would blend between two
    // of its smaller copies on every pixel. The copy is painted at the pass's end, before its
    // draws; one not drawn for a few seconds is let go.
    GLuint fitted(const Texture& source, int w, int h);
    void make_fitted_copies();
    void let_go_of_unused_copies();
    // A sketch filling `px`, painted on the CPU at twice the size and shrunk, for smooth edges.
    void sketch(const Rect& px, const Sketch& sketch, const Affine& xf);
    void text(const std::string& s, float size_ref, bool bold, TextAlign align, Color c,
              const Rect& px, const Affine& xf, bool wrap, float* end_x = nullptr);
    void flush(); // closes the run of quads that share a texture and a look
    Rect to_px(const Rect& r) const {
        return {r.x * scale_, r.y * scale_, r.w * scale_, r.h * scale_};
    }

    PictureCache& pictures_;
    TextCache& text_;
    std::array<GlProgram, 4> programs_; // plain, textured, rounded, textured and rounded
    GLuint vao_ = 0, vbo_ = 0;
    std::size_t capacity_ = 0;
    std::vector<Vertex> vertices_;
    GLuint texture_ = 0, sampler_ = 0;
    bool rounded_ = false, opaque_ = false;
    GLuint nearest_ = 0, linear_ = 0; // samplers: whole texels; bilinear on the full-size copy
    struct Draw {
        std::size_t first, count;
        GLuint texture, sampler;
        bool rounded, opaque;
    };
    std::vector<Draw> draws_;
    std::size_t batch_start_ = 0;
    // The painted sketches by revision; one not drawn in a pass is let go at its end.
    struct SketchTexture {
        GLuint id = 0;
        int width = 0, height = 0;
        bool used = false;
    };
    std::unordered_map<std::uint64_t, SketchTexture> sketches_;
    struct FittedKey {
        GLuint source;
        int w, h;
        bool operator==(const FittedKey&) const = default;
    };
    struct FittedHash {
        std::size_t operator()(const FittedKey& k) const {
            return (static_cast<std::size_t>(k.source) * 0x9e3779b1u) ^
                   (static_cast<std::size_t>(k.w) << 16) ^ static_cast<std::size_t>(k.h);
        }
    };
    struct Fitted {
        GLuint id = 0;
        std::uint64_t last_used = 0;
    };
    struct Copy {
        GLuint source, target;
        int w, h;
    };
    std::unordered_map<FittedKey, Fitted, FittedHash> fitted_;
    std::int64_t fitted_pixels_ = 0; // the sum of the copies' sizes
    std::vector<Copy> copies_to_make_;
    GLuint copy_fbo_ = 0, copy_vao_ = 0, copy_vbo_ = 0;
    bool copies_fail_ = false;
    std::uint64_t passes_ = 0;
    std::vector<Node> nodes_;
    const Scene* indexed_scene_ = nullptr;
    std::uint64_t indexed_revision_ = 0;
    int width_ = 0, height_ = 0;
    Vec2 canvas_{1280, 720};
    float scale_ = 1;
    UiPassStats pass_, last_pass_;
};

} // namespace kerbside::render
