#include "render/post_filter.hpp"

namespace kerbside::render {

namespace {

// One triangle that covers the screen, made from the vertex number alone.
const char* kVertex = R"(
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// On a software rasteriser every tap and every branch costs: nearest taps are several times
// cheaper than filtered ones, and an early way out costs more than it saves (both sides of a
// branch run for a block of pixels). So five nearest taps (the pixel and its four neighbours;
// at the border the frame's edge repeats), no branch, and the blend made of what they fetched. A
// pixel on a straight edge differs from one neighbour and is left alone; a pixel on the corner of a
// step of a stepped edge differs from two and moves a quarter of the way to the other side; a lone
// pixel (a far pole or wire) from all four and takes their mean. Contrast under 0.05, or under an
// eighth of the brightest tap, is not an edge.
const char* kFragment = R"(
uniform sampler2D u_frame;
uniform vec2 u_texel; // one pixel in texture units
out vec4 o_colour;

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main() {
    vec2 uv = gl_FragCoord.xy * u_texel;
    vec3 c = texture(u_frame, uv).rgb;
    vec3 n = textureOffset(u_frame, uv, ivec2(0, 1)).rgb;
    vec3 s = textureOffset(u_frame, uv, ivec2(0, -1)).rgb;
    vec3 e = textureOffset(u_frame, uv, ivec2(1, 0)).rgb;
    vec3 w = textureOffset(u_frame, uv, ivec2(-1, 0)).rgb;
    float lc = luma(c), ln = luma(n), ls = luma(s), le = luma(e), lw = luma(w);
    float lo = min(lc, min(min(ln, ls), min(le, lw)));
    float hi = max(lc, max(max(ln, ls), max(le, lw)));
    float range = hi - lo;
    float least = max(0.05, hi * 0.125);
    float apart = abs(0.25 * (ln + ls + le + lw) - lc) / max(range, 1e-4);
    float k = smoothstep(0.25, 0.75, apart) * clamp((range - least) * 32.0, 0.0, 1.0);
    o_colour = vec4(mix(c, 0.25 * (n + s + e + w), k), 1.0);
}
)";

} // namespace

PostFilter::PostFilter(const GlFlavour& flavour)
    : program_(build_program(flavour, kVertex, kFragment, "edge filter")) {
    texel_at_ = program_.uniform("u_texel");
    glUseProgram(program_.id());
    glUniform1i(program_.uniform("u_frame"), 0);
    glUseProgram(0);
    // A core profile draws nothing without a vertex array bound, even one with no attributes.
    glGenVertexArrays(1, &vao_);
}

PostFilter::~PostFilter() {
    drop();
    glDeleteVertexArrays(1, &vao_);
}

void PostFilter::drop() {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &colour_);
    glDeleteRenderbuffers(1, &depth_);
    fbo_ = colour_ = depth_ = 0;
    w_ = h_ = 0;
}

bool PostFilter::ensure(int w, int h) {
    if (fbo_ && w == w_ && h == h_) return true;
    if (w == refused_w_ && h == refused_h_) return false;
    drop();
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    if (!ok) {
        drop();
        refused_w_ = w;
        refused_h_ = h;
        // What the refusal left behind is not the next call's error.
        while (glGetError() != GL_NO_ERROR) {
        }
        return false;
    }
    w_ = w;
    h_ = h;
    return true;
}

void PostFilter::apply(GLuint target) {
    if (!fbo_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, w_, h_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(program_.id());
    glUniform2f(texel_at_, 1.0f / static_cast<float>(w_), 1.0f / static_cast<float>(h_));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    // Unbound, so that the next frame drawn into it is never also read.
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace kerbside::render
