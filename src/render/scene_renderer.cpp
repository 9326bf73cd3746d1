/*
 * Draws one frame of a scene graph with OpenGL: a main camera view and, inside it, small inset
 * views. Walking the graph turns meshes into instances grouped in batches, and notes lamps' glows,
 * blob shadows, flat surfaces and lines. For a view the batches are then culled, sorted and
 * uploaded in one buffer, and drawn solid things first, then the sky, then what blends. At high
 * quality a cached shadow map of the main view is planned before that upload and drawn after it;
 * at low quality soft blobs on the ground stand in for it. An inset starts again from the same
 * gathered instances and reads the main view's shadow map, so the main view has to come first. The
 * GL context has to be current for construction, drawing and destruction.
 */
#include "render/scene_renderer.hpp"

#include "platform/services/diagnostic_log.hpp"
#include "render/picture_cache.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#if __has_include("platform/runtime/line.hpp")
#include "platform/runtime/line.hpp"
// Set when the line component's header is there to include. Without it walk() collects no lines
// and draw_view() builds no strips, while the rest compiles unchanged.
#define KERBSIDE_HAVE_LINE 1
#endif

namespace kerbside::render {

namespace {

// Lighting and fog are worked out per vertex: on a software renderer the per-pixel work is
// what costs, and the shapes are flat-faced or finely divided (the plane is a grid for this).
// Fog comes to the pixel already mixed in: a plain colour needs one value interpolated, a
// picture one multiply and one add.
const char* kLitVertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 i_pos;   // xyz, emissive
layout(location = 4) in vec4 i_rot;   // unit quaternion
layout(location = 5) in vec4 i_scale;
layout(location = 6) in vec4 i_color;
uniform mat4 u_view_proj;
uniform vec3 u_light_dir;   // towards the sun
uniform vec3 u_light_color;
uniform vec3 u_ambient;
uniform vec2 u_fog;         // start, end distance
uniform vec3 u_camera;
uniform vec3 u_fog_color;
out vec4 v_color;           // lit colour with the fog mixed in, alpha
#ifdef TEXTURED
out vec2 v_uv;
out vec3 v_fog;             // fog added after the picture: mix(t * c, fog, f) = t * c * (1 - f) + fog * f
#endif
vec3 qrot(vec4 q, vec3 v) { return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v); }
void main() {
    vec3 s = i_scale.xyz;
    // A flattened object still needs a usable normal.
    vec3 safe = mix(vec3(1e-4), s, step(vec3(1e-4), abs(s)));
    vec3 world = qrot(i_rot, a_pos * s) + i_pos.xyz;
    vec3 n = normalize(qrot(i_rot, a_normal / safe));
    float diffuse = max(dot(n, u_light_dir), 0.0);
    vec3 light = u_ambient * (0.8 + 0.2 * n.y) + u_light_color * diffuse;
    light = mix(light, vec3(1.0), i_pos.w);
    vec3 lit = i_color.rgb * light;
    float f = smoothstep(u_fog.x, u_fog.y, distance(world, u_camera));
#ifdef TEXTURED
    v_color = vec4(lit * (1.0 - f), i_color.a);
    v_fog = u_fog_color * f;
    v_uv = a_uv;
#else
    v_color = vec4(mix(lit, u_fog_color, f), i_color.a);
#endif
    gl_Position = u_view_proj * vec4(world, 1.0);
}
)";

// The picture multiplies the lit colour, which kLitVertex has already scaled by what the fog
// leaves, and the fog is added afterwards. Added before the multiply, the fog would be tinted by
// the picture.
const char* kLitFragment = R"(
in vec4 v_color;
#ifdef TEXTURED
in vec2 v_uv;
in vec3 v_fog;
uniform sampler2D u_tex;
#endif
layout(location = 0) out vec4 o_color;
void main() {
#ifdef TEXTURED
    vec4 c = texture(u_tex, v_uv) * v_color;
    o_color = vec4(c.rgb + v_fog, c.a);
#else
    o_color = v_color;
#endif
}
)";

// High quality. What a flat face or a finely divided one shows the same lit per corner as per
// pixel (the sun's light, the ambient from the sky above and the ground below, fog) is worked
// out per vertex; per pixel there remains what is sharp: whether the sun reaches the pixel (the
// shadow map, four filtered taps) and, on shiny surfaces only (a program of their own), the
// sun's highlight and the sky's reflection. A software renderer's time goes on the pixels.
const char* kPixelVertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 i_pos;   // xyz, emissive
layout(location = 4) in vec4 i_rot;
layout(location = 5) in vec4 i_scale; // xyz, shine
layout(location = 6) in vec4 i_color;
uniform mat4 u_view_proj;
uniform mat4 u_shadow_near; // the two halves of the shadow map: near the eye, and further
uniform mat4 u_shadow_far;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_sky;
uniform vec3 u_ground;
uniform vec2 u_fog;
uniform vec3 u_camera;
uniform vec3 u_fog_color;
uniform vec2 u_shadow_bias; // depth of a texel near and far
out vec3 v_base;   // lit by the sky and the ground, fog taken out
out vec3 v_sun;    // what the sun adds where it reaches, fog taken out
out vec4 v_fog;    // the fog's colour times its amount; alpha
out vec3 v_shadow_near; // the shadow map's coordinates, biased, each in [0, 1]
out vec3 v_shadow_far;
#ifdef TEXTURED
out vec2 v_uv;
#endif
#ifdef SHINY
out vec3 v_world;
out vec3 v_normal;
out vec2 v_shine; // shine, what the fog leaves
#endif
vec3 qrot(vec4 q, vec3 v) { return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v); }
void main() {
    vec3 s = i_scale.xyz;
    vec3 safe = mix(vec3(1e-4), s, step(vec3(1e-4), abs(s)));
    vec3 world = qrot(i_rot, a_pos * s) + i_pos.xyz;
    vec3 n = normalize(qrot(i_rot, a_normal / safe));
    float ndl = dot(n, u_light_dir);
    float f = smoothstep(u_fog.x, u_fog.y, distance(world, u_camera));
    float keep = 1.0 - f;
    vec3 c = i_color.rgb;
    // A lamp that is on shines whatever the light.
    float lamp = i_pos.w;
    v_base = mix(c * mix(u_ground, u_sky, n.y * 0.5 + 0.5), c * 1.15, lamp) * keep;
    v_sun = c * u_light_color * max(ndl, 0.0) * (1.0 - lamp) * keep;
    v_fog = vec4(u_fog_color * f, i_color.a);
    // Surfaces the sun grazes need more bias against self-shadowing; a face turned away is
    // not lit by the sun at all, so its shadow term does not matter.
    float slope = 1.5 + 1.5 * clamp(sqrt(max(1.0 - ndl * ndl, 0.0)) / max(ndl, 0.2), 0.0, 5.0);
    v_shadow_near = (u_shadow_near * vec4(world, 1.0)).xyz * 0.5 + 0.5;
    v_shadow_near.z -= u_shadow_bias.x * slope;
    v_shadow_far = (u_shadow_far * vec4(world, 1.0)).xyz * 0.5 + 0.5;
    v_shadow_far.z -= u_shadow_bias.y * slope;
#ifdef TEXTURED
    v_uv = a_uv;
#endif
#ifdef SHINY
    v_world = world;
    v_normal = n;
    v_shine = vec2(i_scale.w * (1.0 - lamp), keep);
#endif
    gl_Position = u_view_proj * vec4(world, 1.0);
}
)";

// The mask near is 1 inside the near half and 0 elsewhere, and it picks both the coordinates and
// the side of the map. With p.x = 0.4 the tap lands at 0.2 for the near half and at 0.7 for the
// far one. The margin of 0.002 is about two texels of 1024, which keeps the filtered tap of the
// near half from reading across the seam into the other half.
const char* kPixelFragment = R"(
in vec3 v_base;
in vec3 v_sun;
in vec4 v_fog;
in vec3 v_shadow_near;
in vec3 v_shadow_far;
uniform float u_shadow_strength; // 0: no shadow map
uniform highp sampler2DShadow u_shadow;
#ifdef TEXTURED
in vec2 v_uv;
uniform sampler2D u_tex;
#endif
#ifdef SHINY
in vec3 v_world;
in vec3 v_normal;
in vec2 v_shine; // shine, what the fog leaves
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_sky;
uniform vec3 u_camera;
#endif
layout(location = 0) out vec4 o_color;
void main() {
    // The map's left half holds the near view in fine texels, the right half the rest; one
    // filtered tap (the hardware compares four texels) softens the edges. Beyond it: sun.
    vec3 n3 = step(vec3(0.002), v_shadow_near) * step(v_shadow_near, vec3(0.998));
    float near = n3.x * n3.y * n3.z;
    vec3 p = mix(v_shadow_far, v_shadow_near, near);
    vec3 inside = step(vec3(0.0), p) * step(p, vec3(1.0));
    float lit = texture(u_shadow, vec3(p.x * 0.5 + 0.5 - 0.5 * near, p.y, p.z));
    float sun = 1.0 - u_shadow_strength * inside.x * inside.y * inside.z * (1.0 - lit);
    vec3 c = v_base + v_sun * sun;
    float alpha = v_fog.a;
#ifdef TEXTURED
    vec4 t = texture(u_tex, v_uv);
    c *= t.rgb;
    alpha *= t.a;
#endif
#ifdef SHINY
    // The highlight's strength and tightness follow the shine; the sky shows in what the
    // surface turns away from the eye.
    float keep = v_shine.y;
    vec3 n = normalize(v_normal);
    vec3 v = normalize(u_camera - v_world);
    vec3 h = normalize(u_light_dir + v);
    float nh = max(dot(n, h), 1e-4);
    float highlight = exp2(log2(nh) * mix(12.0, 120.0, v_shine.x));
    float reach = clamp(sun * dot(n, u_light_dir) * 4.0, 0.0, 1.0);
    c += u_light_color * (highlight * v_shine.x * reach * keep);
    float rim = 1.0 - max(dot(n, v), 0.0);
    rim *= rim;
    c = mix(c, u_sky * (1.15 * keep), rim * rim * v_shine.x * 0.6);
#endif
    o_color = vec4(c + v_fog.rgb, alpha);
}
)";

// Places a vertex with the same formula as the lit shaders; if the two differ, shadows come away
// from their objects. The attribute locations match those shaders too, so the same vertex arrays
// serve the shadow map, with normals and colours left unread.
const char* kDepthVertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 3) in vec4 i_pos;
layout(location = 4) in vec4 i_rot;
layout(location = 5) in vec4 i_scale;
uniform mat4 u_view_proj;
vec3 qrot(vec4 q, vec3 v) { return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v); }
void main() {
    gl_Position = u_view_proj * vec4(qrot(i_rot, a_pos * i_scale.xyz) + i_pos.xyz, 1.0);
}
)";

// Empty because the shadow framebuffers have no colour attachment; the depth is written without
// any help from the shader.
const char* kDepthFragment = R"(
void main() {}
)";

// The sky: a grid over the screen at the far plane, drawn after the solid world so that only
// the uncovered pixels are shaded. Deep blue above, pale at the horizon, the sun's glow.
// The gradient and the broad glow change slowly over the screen, so they are worked out at the
// corners of a grid of kSkyColumns x kSkyRows cells; per pixel only the sun's small bright disc.
constexpr int kSkyColumns = 16, kSkyRows = 12;
// How far from the sun's centre its disc shows (the fragment shader cuts it off at a cosine of
// 1 - 1/75, 9.4 degrees), with a degree to spare.
constexpr float kSunDiscDegrees = 10.4f;
// Needs no vertex buffer: the corner comes from gl_VertexID, six to a cell, with cells numbered
// row by row from the bottom left. Vertex 102 is corner 0 of cell 17, which with 16 columns is
// column 1 of row 1. The depth of 1.0 is exactly the cleared depth, so the sky passes a
// less-or-equal test where nothing else was drawn and fails it elsewhere.
const char* kSkyVertex = R"(
uniform vec3 u_right;  // camera axes scaled by the field of view
uniform vec3 u_up;
uniform vec3 u_forward;
uniform vec3 u_zenith;
uniform vec3 u_horizon;
uniform vec3 u_below;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform ivec2 u_cells;
out vec3 v_dir;
out vec3 v_color;
void main() {
    int cell = gl_VertexID / 6, corner = gl_VertexID - cell * 6;
    // Two triangles a cell: corners (0,0) (1,0) (1,1), (0,0) (1,1) (0,1).
    vec2 k = vec2(corner == 1 || corner == 2 || corner == 4 ? 1.0 : 0.0,
                  corner == 2 || corner == 4 || corner == 5 ? 1.0 : 0.0);
    vec2 at = vec2(float(cell - (cell / u_cells.x) * u_cells.x), float(cell / u_cells.x)) + k;
    vec2 p = at / vec2(u_cells) * 2.0 - 1.0;
    v_dir = u_forward + p.x * u_right + p.y * u_up;
    vec3 d = normalize(v_dir);
    vec3 c = d.y > 0.0 ? mix(u_horizon, u_zenith, pow(d.y, 0.6))
                       : mix(u_horizon, u_below, min(-d.y * 6.0, 1.0));
    float s = max(dot(d, u_light_dir), 0.0);
    v_color = c + u_light_color * (pow(s, 12.0) * 0.12);
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Three squarings raise x to the eighth power, and 8 times 75 gives the 600 of the comment below.
// The direction is interpolated without being normalised, so its length is divided out here per
// pixel. x reaches zero at a cosine of 1 - 1/75, which is what kSunDiscDegrees relies on.
const char* kSkyFragment = R"(
in vec3 v_dir;
in vec3 v_color;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
layout(location = 0) out vec4 o_color;
void main() {
    // The disc: about pow(s, 600) near the sun, nothing a few degrees off.
    float s = dot(v_dir, u_light_dir) * inversesqrt(dot(v_dir, v_dir));
    float x = max(1.0 - (1.0 - s) * 75.0, 0.0);
    x *= x;
    x *= x;
    x *= x;
    o_color = vec4(v_color + u_light_color * (x * 0.8), 1.0);
}
)";

// The sky away from the sun: its colour as the grid's corners give it, nothing per pixel.
const char* kSkyPlainFragment = R"(
in vec3 v_color;
layout(location = 0) out vec4 o_color;
void main() { o_color = vec4(v_color, 1.0); }
)";

// A lit lamp's glow: a soft disc facing the camera, added to what is behind it.
const char* kHaloVertex = R"(
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 i_pos;   // xyz, size
layout(location = 2) in vec4 i_color;
uniform mat4 u_view_proj;
uniform vec3 u_right;
uniform vec3 u_up;
uniform vec2 u_fog;
uniform vec3 u_camera;
out vec2 v_local;
out vec4 v_color;
void main() {
    // Moved a short way towards the camera, in world units, so that the lamp's own body does not
    // cover its glow while the housing behind a lamp still hides it from the back.
    vec3 to_camera = u_camera - i_pos.xyz;
    float d = length(to_camera);
    vec3 centre = i_pos.xyz + to_camera * (min(0.3, 0.5 * d) / max(d, 1e-4));
    vec3 w = centre + (a_corner.x * u_right + a_corner.y * u_up) * i_pos.w;
    v_local = a_corner * 2.0;
    float f = smoothstep(u_fog.x, u_fog.y, d);
    v_color = vec4(i_color.rgb, i_color.a * (1.0 - f));
    gl_Position = u_view_proj * vec4(w, 1.0);
}
)";

// The output is already multiplied by its alpha because draw_view() adds it with GL_ONE, GL_ONE.
// The falloff is (1 - r * r) squared: 1 in the middle, 0.5625 at half the radius, 0 at the rim, so
// the square's corners add nothing.
const char* kHaloFragment = R"(
in vec2 v_local;
in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() {
    float d = 1.0 - clamp(dot(v_local, v_local), 0.0, 1.0);
    o_color = vec4(v_color.rgb * v_color.a * d * d, 0.0);
}
)";

// Lays the unit quad flat at the height in i_pos.y and turns it by the yaw given as sine and
// cosine. The quad's second axis ends up along (sin, cos) in x and z, the object's forward
// direction as add_shadow() measured it.
const char* kShadowVertex = R"(
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 i_pos;    // xyz, alpha
layout(location = 2) in vec4 i_shape;  // size x, size z, sin yaw, cos yaw
uniform mat4 u_view_proj;
uniform vec2 u_fog;
uniform vec3 u_camera;
out vec2 v_local;
out float v_alpha;
void main() {
    vec2 c = a_corner * i_shape.xy;
    vec2 r = vec2(c.x * i_shape.w + c.y * i_shape.z, -c.x * i_shape.z + c.y * i_shape.w);
    vec3 w = vec3(i_pos.x + r.x, i_pos.y, i_pos.z + r.y);
    v_local = a_corner * 2.0;
    v_alpha = i_pos.w * (1.0 - smoothstep(u_fog.x, u_fog.y, distance(w, u_camera)));
    gl_Position = u_view_proj * vec4(w, 1.0);
}
)";

// Darkness stays full until d reaches 0.375, about 61% of the way from the middle to the rim, then
// fades to nothing at the rim. The colour is black, so the ordinary alpha blend darkens what lies
// below.
const char* kShadowFragment = R"(
in vec2 v_local;
in float v_alpha;
layout(location = 0) out vec4 o_color;
void main() {
    float d = dot(v_local, v_local);
    o_color = vec4(0.0, 0.0, 0.0, v_alpha * clamp(1.6 * (1.0 - d), 0.0, 1.0));
}
)";

// Takes positions that are already in world space, since draw_view() builds the line strips there.
// Fog is mixed in per vertex, like that of the plain lit program.
const char* kFlatVertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec4 a_color;
uniform mat4 u_view_proj;
uniform vec3 u_fog_color;
uniform vec2 u_fog;
uniform vec3 u_camera;
out vec4 v_color;
void main() {
    float f = smoothstep(u_fog.x, u_fog.y, distance(a_pos, u_camera));
    v_color = vec4(mix(a_color.rgb, u_fog_color, f), a_color.a);
    gl_Position = u_view_proj * vec4(a_pos, 1.0);
}
)";

const char* kFlatFragment = R"(
in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() { o_color = v_color; }
)";

// Matrices are stored column by column, so element (row, column) is at column * 4 + row. The
// result applies b first and then a, which is why callers pass the projection first and the view
// second.
Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    return r;
}

// The camera looks along its +Z with +Y up and +X to the right of the picture.
Mat4 view_matrix(const Transform& cam) {
    // The camera's axes become the rows of the matrix, which inverts a rotation by transposing it,
    // and the last column moves the eye to the origin. An unrotated camera at (0, 2, -10) sends
    // the world's origin to (0, -2, 10), ten units ahead. The camera's scale is not used.
    Vec3 r = cam.rotation.rotate({1, 0, 0});
    Vec3 u = cam.rotation.rotate({0, 1, 0});
    Vec3 f = cam.rotation.rotate({0, 0, 1});
    Vec3 p = cam.position;
    return {r.x, u.x, f.x, 0, r.y,        u.y,        f.y,        0,
            r.z, u.z, f.z, 0, -dot(r, p), -dot(u, p), -dot(f, p), 1};
}

// Depth grows along +Z and w takes the view's z, so things ahead have a positive w. With planes at
// 0.1 and 600, z = 0.1 comes out at -1 and z = 600 at +1 after the divide. A near plane of zero or
// less falls back to 0.1, and a far plane not beyond the near one to a thousand times the near
// one. The aspect has to be non-zero.
Mat4 projection(float fov_degrees, float aspect, float near_plane, float far_plane) {
    float fov = std::clamp(fov_degrees, 1.0f, 170.0f) * 3.14159265f / 180.0f;
    float n = near_plane > 1e-4f ? near_plane : 0.1f;
    float fa = far_plane > n * 1.001f ? far_plane : n * 1000;
    float t = 1.0f / std::tan(fov * 0.5f);
    Mat4 m{};
    m[0] = t / aspect;
    m[5] = t;
    m[10] = (fa + n) / (fa - n);
    m[11] = 1;
    m[14] = -2 * fa * n / (fa - n);
    return m;
}

// Refills the bound stream buffer with this frame's bytes. Its storage is orphaned each frame
// (so the driver need not wait for the last frame's draws) and grows by doubling, never shrinks.
void upload_stream(const void* data, std::size_t bytes, std::size_t& capacity) {
    // With 800 bytes of storage a request for 1000 grows it to 1600, and one for 5000 to 5000. The
    // caller keeps one capacity per buffer; a shared one would let glBufferSubData write past the
    // smaller buffer's end.
    if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

// Fog begins at 35% of the far plane's distance and is complete at 95%, for example from 210 to
// 570 with a far plane at 600. Things are therefore fully fogged before the far plane cuts them
// off. The uniforms go to the program in use, so p has to be current when this is called.
void set_fog_uniforms(const GlProgram& p, Color fog, const Camera& cam, Vec3 eye) {
    float far_plane = cam.far_plane > cam.near_plane ? cam.far_plane : 600.0f;
    glUniform3f(p.uniform("u_fog_color"), fog.r, fog.g, fog.b);
    glUniform2f(p.uniform("u_fog"), far_plane * 0.35f, far_plane * 0.95f);
    glUniform3f(p.uniform("u_camera"), eye.x, eye.y, eye.z);
}

// Planes of the view volume (Gribb and Hartmann), normalised so that the distance of a sphere's
// centre can be compared with its radius.
using Planes = SceneRenderer::Planes;

// Adds each of the first three rows of the matrix to the fourth, and subtracts it, which gives the
// left, right, bottom, top, near and far planes in that order. Normals point inwards: a point
// inside has a distance of zero or more from every plane. This works for perspective and for the
// sun's parallel view alike.
Planes frustum_planes(const Mat4& m) {
    auto row = [&](int r) { return std::array<float, 4>{m[r], m[4 + r], m[8 + r], m[12 + r]}; };
    auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    Planes p{};
    for (int i = 0; i < 4; ++i) {
        p[0][i] = r3[i] + r0[i];
        p[1][i] = r3[i] - r0[i];
        p[2][i] = r3[i] + r1[i];
        p[3][i] = r3[i] - r1[i];
        p[4][i] = r3[i] + r2[i];
        p[5][i] = r3[i] - r2[i];
    }
    // The offset is divided along with the normal, which turns the plane equation into a distance
    // in world units. A plane whose normal is nearly zero is left as it is rather than divided by
    // almost nothing.
    for (auto& q : p) {
        float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        if (l > 1e-8f)
            for (float& v : q)
                v /= l;
    }
    return p;
}

// Rejects a sphere only when it lies wholly behind one plane. A sphere outside near a corner of
// the volume can still pass, which costs a needless draw but never drops something visible. c
// points at three consecutive floats.
bool sphere_inside(const Planes& planes, const float* c, float r) {
    for (const auto& q : planes)
        if (q[0] * c[0] + q[1] * c[1] + q[2] * c[2] + q[3] < -r) return false;
    return true;
}

// Half the widest extent of a unit shape scaled: a sphere that holds it.
float bounding_radius(Shape shape, const float* scale) {
    // The radius is half the diagonal of the scaled box: a box of 2 x 1 x 2 gives 0.5 * sqrt(9) =
    // 1.5. A capsule's height counts double, and a plane's y scale has no effect on its extent.
    // Absolute values let negative scales through. Culling and the shadow map's rectangles both
    // rest on this, so a radius too small makes things vanish at the edges.
    float sx = std::abs(scale[0]), sy = std::abs(scale[1]), sz = std::abs(scale[2]);
    if (shape == Shape::Capsule) sy *= 2;
    if (shape == Shape::Plane) sy = 0;
    return 0.5f * std::sqrt(sx * sx + sy * sy + sz * sz);
}

// Builds a parallel view, a square of twice the radius across and depth metres either side of the
// centre along the sun's rays. to_sun has to be a unit vector, because the axes come straight from
// it.
Mat4 ortho_view(Vec3 centre, Vec3 to_sun, float radius, float depth) {
    // Looks from the sun towards the centre; +X and +Y across, +Z away from the sun.
    Vec3 f = -to_sun;
    // With the sun almost overhead the world's up is nearly parallel to the view and the cross
    // product would shrink to nothing, so Z takes its place. plan_shadows() picks its axes by the
    // same rule; if the two differed, its rounding to whole texels would no longer follow the
    // map's grid.
    Vec3 up = std::abs(f.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    Vec3 r = normalized(cross(up, f));
    Vec3 u = cross(f, r);
    Mat4 view = {r.x,
                 u.x,
                 f.x,
                 0,
                 r.y,
                 u.y,
                 f.y,
                 0,
                 r.z,
                 u.z,
                 f.z,
                 0,
                 -dot(r, centre),
                 -dot(u, centre),
                 -dot(f, centre),
                 1};
    Mat4 proj{};
    proj[0] = 1 / radius;
    proj[5] = 1 / radius;
    // Comes to 1 / depth, so the centre lies at depth 0 and the points 150 m nearer to and further
    // from the sun at -1 and +1. There is no perspective, hence the 1 in the last element.
    proj[10] = 2 / (2 * depth);
    proj[15] = 1;
    return multiply(proj, view);
}

// The sun's shadow map: the side of each half in texels; how deep it reaches either side of its
// centre along the sun (metres); how much larger the cached area is than what the view needs.
constexpr int kShadowHalf = 1024;
// A deeper range catches taller casters further towards the sun, but spreads the same depth values
// over more metres. texel_depth in plan_shadows() is derived from it, so the shader's bias follows
// a change here.
constexpr float kShadowDepth = 150.0f;
// With a needed radius of 8 m the cached area has 11.2 m, leaving 3.2 m for the view to move
// before the map is drawn again. A larger margin means fewer redraws and coarser texels.
constexpr float kShadowMargin = 1.4f;
// A caster that stood this many frames is taken for scenery when a cached map is drawn; one drawn
// each frame that has stood still this long is added to the cached map.
constexpr int kStillFrames = 10;
// Longer than kStillFrames because adding a caster to a map in use costs a mend, while during a
// full redraw it comes along at little extra cost.
constexpr int kSettledFrames = 60;

// Goes from a at t = 0 to b at t = 1, and gives an opaque colour whatever the alphas of the two
// were.
Color mix_colour(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// The vertex array remembers the index buffer and the three mesh attributes, so drawing needs to
// bind nothing else for them. Indices are 16 bits wide, which draw_list() relies on. The caller
// takes over the GL names, and ~SceneRenderer() deletes them.
SceneRenderer::GpuShape upload_shape(const MeshData& data) {
    SceneRenderer::GpuShape g;
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint16_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    g.count = static_cast<GLsizei>(data.indices.size());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, px)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, nx)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, u)));
    // Attributes 3 to 6 are the per-instance data: position, rotation, scale and colour. They
    // advance once per instance and have no buffer yet; draw_list() points them into the instance
    // buffer before each draw.
    for (GLuint a = 3; a <= 6; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    return g;
}

} // namespace

// Compiles the programs, uploads the meshes and lays out the vertex arrays; the shadow map waits
// until a frame needs it. The picture cache is kept by reference and has to outlive the renderer,
// while the log may be null. The environment variable is looked up once, here, so setting it later
// has no effect.
SceneRenderer::SceneRenderer(const GlFlavour& flavour, PictureCache& pictures, DiagnosticLog* log)
    : pictures_(pictures), log_(log), time_passes_(std::getenv("KERBSIDE_PASS_TIMES") != nullptr) {
    lit_ = GlProgram(build_program(flavour, kLitVertex, kLitFragment, "lit"));
    // The variants come from the same sources with define lines put in front. The same lines have
    // to go before both the vertex and the fragment shader of a program, or the values passed
    // between them would not match.
    const std::string textured = "#define TEXTURED 1\n";
    lit_textured_ = GlProgram(build_program(flavour, (textured + kLitVertex).c_str(),
                                            (textured + kLitFragment).c_str(), "lit"));
    pixel_ = GlProgram(build_program(flavour, kPixelVertex, kPixelFragment, "pixel lit"));
    pixel_textured_ = GlProgram(build_program(flavour, (textured + kPixelVertex).c_str(),
                                              (textured + kPixelFragment).c_str(), "pixel lit"));
    const std::string shiny = "#define SHINY 1\n";
    shiny_ = GlProgram(build_program(flavour, (shiny + kPixelVertex).c_str(),
                                     (shiny + kPixelFragment).c_str(), "shiny"));
    shiny_textured_ =
        GlProgram(build_program(flavour, (shiny + textured + kPixelVertex).c_str(),
                                (shiny + textured + kPixelFragment).c_str(), "shiny"));
    depth_ = GlProgram(build_program(flavour, kDepthVertex, kDepthFragment, "shadow map"));
    sky_ = GlProgram(build_program(flavour, kSkyVertex, kSkyFragment, "sky"));
    sky_plain_ = GlProgram(build_program(flavour, kSkyVertex, kSkyPlainFragment, "sky"));
    halo_ = GlProgram(build_program(flavour, kHaloVertex, kHaloFragment, "glow"));
    shadow_ = GlProgram(build_program(flavour, kShadowVertex, kShadowFragment, "shadow"));
    flat_ = GlProgram(build_program(flavour, kFlatVertex, kFlatFragment, "line"));

    glGenBuffers(1, &instance_vbo_);
    // Each shape has its fine mesh at index i and the one made with the flag set at i +
    // kShapeCount; the second serves small things on the screen and the shadow map. Shapes without
    // a middle mesh leave a zero vertex array in middle_shapes_, which is harmless because their
    // middle lists stay empty.
    for (std::size_t i = 0; i < kShapeCount; ++i) {
        auto s = static_cast<Shape>(i);
        shapes_[i] = upload_shape(make_shape(s));
        shapes_[i + kShapeCount] = upload_shape(make_shape(s, true));
        if (has_middle_shape(s)) middle_shapes_[i] = upload_shape(make_middle_shape(s));
    }

    // A square of side 1 around the origin as two triangles. The blobs and the glows share it, so
    // their shaders double the corner to get a local coordinate from -1 to 1.
    const float quad[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f,  0.5f,
                          -0.5f, -0.5f, 0.5f, 0.5f,  -0.5f, 0.5f};
    glGenVertexArrays(1, &shadow_vao_);
    glBindVertexArray(shadow_vao_);
    glGenBuffers(1, &shadow_quad_);
    glBindBuffer(GL_ARRAY_BUFFER, shadow_quad_);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &shadow_vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, shadow_vbo_);
    glEnableVertexAttribArray(1);
    // Four floats are read starting at pos, so the alpha has to follow the three coordinates
    // directly in Shadow. The same goes for the attribute below, which starts at size and runs on
    // over the sine and cosine of the yaw.
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Shadow),
                          reinterpret_cast<void*>(offsetof(Shadow, pos)));
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Shadow),
                          reinterpret_cast<void*>(offsetof(Shadow, size)));
    glVertexAttribDivisor(2, 1);

    glGenVertexArrays(1, &halo_vao_);
    glBindVertexArray(halo_vao_);
    // The quad's buffer belongs to both vertex arrays and is deleted once, in the destructor.
    glBindBuffer(GL_ARRAY_BUFFER, shadow_quad_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glGenBuffers(1, &halo_vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, halo_vbo_);
    glEnableVertexAttribArray(1);
    // Reads the glow's size as the fourth float after its position, so the order of the fields in
    // Halo is part of the shader's input.
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Halo),
                          reinterpret_cast<void*>(offsetof(Halo, pos)));
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Halo),
                          reinterpret_cast<void*>(offsetof(Halo, color)));
    glVertexAttribDivisor(2, 1);

    // Stays without attributes, since kSkyVertex makes its corners from the vertex number.
    glGenVertexArrays(1, &sky_vao_);

    glGenVertexArrays(1, &line_vao_);
    glBindVertexArray(line_vao_);
    glGenBuffers(1, &line_vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, line_vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<void*>(offsetof(LineVertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<void*>(offsetof(LineVertex, color)));
    glBindVertexArray(0);
}

// GL ignores the name 0 when deleting, so shadow framebuffers and textures that were never made,
// or that ensure_shadow_map() gave up, need no test here.
SceneRenderer::~SceneRenderer() {
    for (auto& g : middle_shapes_) {
        if (!g.vao) continue;
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    for (auto& g : shapes_) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    const GLuint arrays[] = {shadow_vao_, line_vao_, sky_vao_, halo_vao_};
    glDeleteVertexArrays(4, arrays);
    const GLuint buffers[] = {instance_vbo_, shadow_quad_, shadow_vbo_, line_vbo_, halo_vbo_};
    glDeleteBuffers(5, buffers);
    const GLuint fbos[] = {shadow_fbo_, still_fbo_};
    glDeleteFramebuffers(2, fbos);
    const GLuint textures[] = {shadow_tex_, still_tex_};
    glDeleteTextures(2, textures);
}

// Makes two depth textures of the same size on first use: one caches the still casters, the other
// is the map the shaders read. Each is 2048 x 1024 texels, the near half on the left and the far
// half on the right. A failure is remembered, so a GL that cannot do it is asked once and later
// frames go without shadows.
bool SceneRenderer::ensure_shadow_map() {
    if (shadow_failed_) return false;
    if (shadow_fbo_) return true;
    shadow_size_ = kShadowHalf;
    auto make = [&](GLuint& tex, GLuint& fbo) {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 2 * shadow_size_, shadow_size_, 0,
                     GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        // Linear filtering together with the compare mode makes one tap compare four texels and
        // return the blended result. The comparison gives 1 where the pixel is no further from the
        // sun than what the map holds, so 1 means lit.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
        // With no colour attachment the draw and read buffers have to be none, otherwise some GLs
        // call the framebuffer incomplete.
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    };
    // The scene may be going into a framebuffer other than the window's, and building the maps
    // binds others, so both bindings are saved here and put back below.
    GLint draw_fbo = 0, read_fbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    bool ok = make(shadow_tex_, shadow_fbo_);
    // The call stands before ok, so the second map is made even when the first was refused, and
    // the clean-up below deals with both in the same way.
    ok = make(still_tex_, still_fbo_) && ok;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fbo));
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!ok) {
        shadow_failed_ = true;
        if (log_) log_->write("renderer: no shadow map on this GL (shadows left out)");
        const GLuint fbos[] = {shadow_fbo_, still_fbo_};
        glDeleteFramebuffers(2, fbos);
        const GLuint textures[] = {shadow_tex_, still_tex_};
        glDeleteTextures(2, textures);
        // Zeroed so that the destructor does not delete the same names again, by which time GL may
        // have given them to something else.
        shadow_fbo_ = shadow_tex_ = still_fbo_ = still_tex_ = 0;
    }
    return ok;
}

// Runs on each main view without shadows. Casters are not followed in such frames, so a cached map
// kept across them could hold things that have since moved. The test at the start makes the call
// cheap once everything is already forgotten.
void SceneRenderer::forget_shadows() {
    if (still_casters_.frames() == 0 && !shadow_parts_[0].area.valid() &&
        !shadow_parts_[1].area.valid())
        return;
    still_casters_.forget();
    for (ShadowPart& p : shadow_parts_)
        p.area.invalidate();
}

// Built from the exact floats of position, rotation and scale, so the smallest movement makes a
// different key and counts as another caster. Colour and picture are left out because they do not
// change a shadow. The scale starts at index 7, after three floats of position and four of
// rotation, and plan_shadows() reads it back from there.
CasterKey SceneRenderer::key_of(Shape shape, const Instance& i) {
    return {static_cast<std::uint32_t>(shape),
            {i.pos[0], i.pos[1], i.pos[2], i.rot[0], i.rot[1], i.rot[2], i.rot[3], i.scale[0],
             i.scale[1], i.scale[2]}};
}

// Decides what goes into the shadow map this frame, without drawing. A first pass over the casters
// finds which of them the cached maps already hold; then each half is kept, mended or marked for a
// redraw; a last pass sorts the casters into the fixed and moving lists. It has to run before the
// instances are uploaded, and draw_shadow_map() has to follow in the same frame, since the areas'
// records already assume the drawing was done.
void SceneRenderer::plan_shadows(Vec3 eye, Vec3 forward, float tan_half, float aspect,
                                 float reach_limit, Vec3 to_sun) {
    // The map looks from the sun: its axes across.
    Vec3 f = -to_sun;
    Vec3 up = std::abs(f.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    Vec3 right = normalized(cross(up, f));
    Vec3 across = cross(f, right);

    // Shadows are seen in the near part of the view: each half of the map covers a slice of it,
    // the first few metres in fine texels and the rest of the first 45 m, as a sphere around it.
    struct Need {
        Vec3 centre;
        float radius;
    };
    // Finds a sphere around the slice of the view up to reach. With a reach of 10, tan_half 0.5
    // and a square picture, half_w is 5, the centre lies 5 ahead and the radius is sqrt(25 + 50) =
    // 8.66, the distance to the far corners. The height is taken to be as large as the width,
    // which is generous for a wide picture. A sphere keeps its size when the camera turns, so
    // turning alone does not change the scale of the texels.
    auto need = [&](float reach, float smallest) {
        reach = std::min(reach_limit, reach);
        float half_w = reach * tan_half * std::max(aspect, 1.0f);
        float mid = std::max(reach * 0.5f, (reach * reach + half_w * half_w) / (2 * reach) * 0.6f);
        mid = std::min(mid, reach);
        float radius = std::sqrt((reach - mid) * (reach - mid) + 2 * half_w * half_w);
        return Need{eye + forward * mid, std::max(radius, smallest)};
    };
    const std::array<Need, 2> needs = {need(10.0f, 6.0f), need(45.0f, 8.0f)};

    // What the cached maps hold, and what stands still.
    still_casters_.begin_frame();
    for (ShadowPart& p : shadow_parts_) {
        p.area.begin_frame();
        p.mend.clear();
    }
    // These two lists hold one entry per caster in the order of the batches. The last pass walks
    // the batches in the same order with a running index, so neither batches_ nor their items may
    // change in between.
    caster_still_.clear();
    caster_cached_.clear();
    for (const Batch& b : batches_) {
        if (!b.caster) continue;
        for (const Instance& i : b.items) {
            CasterKey key = key_of(b.shape, i);
            int still = still_casters_.note(key);
            // Bits 0 and 1 say that the near or far cached map holds this caster; bits 2 and 3
            // that it has settled and is to be added to that map. A value of 9 means held by the
            // near half and to be added to the far one.
            std::uint8_t cached = 0;
            float r = bounding_radius(b.shape, i.scale);
            for (std::size_t h = 0; h < 2; ++h) {
                ShadowPart& p = shadow_parts_[h];
                if (!p.area.valid() || !sphere_inside(p.planes, i.pos, r)) continue;
                if (p.area.take(key)) {
                    cached = static_cast<std::uint8_t>(cached | (1u << h));
                } else if (still >= kSettledFrames) {
                    cached = static_cast<std::uint8_t>(cached | (4u << h));
                    // The newcomer's texels are listed for mending, because a cached map is
                    // written only inside such rectangles or when it is drawn whole.
                    p.mend.push_back(texels_under(p.vp, i.pos, r, p.area.radius(), shadow_size_));
                }
            }
            caster_still_.push_back(still);
            caster_cached_.push_back(cached);
        }
    }

    // A half's cached map is drawn again when the view leaves its area or the sun moved; where
    // one of its casters moved or went, or one drawn each frame came to rest, it is mended (or
    // drawn again, when that is much of it).
    for (std::size_t h = 0; h < 2; ++h) {
        ShadowPart& p = shadow_parts_[h];
        p.drawn.clear();
        // After the cached area was dropped, the last centre may be from long ago, and a direction
        // taken from it would lead the new area the wrong way.
        p.has_last = p.has_last && p.area.valid();
        p.redraw =
            !p.area.covers(needs[h].centre, needs[h].radius, to_sun, right, across, kShadowDepth);
        // Members that were not met in the first pass have moved or gone, but their shadow is
        // still in the cached map. Their keys hold the old position and scale, enough to find the
        // texels that have to be cleared and drawn again.
        if (!p.redraw && !p.area.all_members_seen())
            for (const CasterKey& k : p.area.take_missing())
                p.mend.push_back(
                    texels_under(p.vp, k.place.data(),
                                 bounding_radius(static_cast<Shape>(k.shape), k.place.data() + 7),
                                 p.area.radius(), shadow_size_));
        merge_rects(p.mend, 2, 16);
        long mended = 0;
        for (const TexelRect& r : p.mend)
            mended += static_cast<long>(r.x1 - r.x0) * (r.y1 - r.y0);
        // The limit is a quarter of a half: 262144 texels of 1024 x 1024. A single rectangle of
        // 512 x 512 is just at the limit and is still mended, while anything more means drawing
        // the half again.
        p.redraw = p.redraw || mended > static_cast<long>(shadow_size_) * shadow_size_ / 4;
        if (!p.redraw) continue;
        // A half is either drawn again or mended, never both; the pass below and draw_shadow_map()
        // count on an empty list here.
        p.mend.clear();
        // A larger area than the view needs, so that it serves while the camera moves; its
        // centre on whole texels, so that edges do not crawl from one area to the next.
        float radius = needs[h].radius * kShadowMargin;
        // The size of a texel in metres: an area of 11.2 m radius across 1024 texels gives about
        // 2.2 cm.
        float texel = 2 * radius / static_cast<float>(shadow_size_);
        // Led the way the view has been going, so that it serves about twice as long.
        Vec3 c = needs[h].centre;
        // The step since the last frame, less its part along the sun's rays, which does not shift
        // the view across the map. The centre then moves ahead by three quarters of the spare
        // margin, 2.4 of 3.2 m, and the last quarter keeps the needed sphere inside with room for
        // the rounding below.
        Vec3 going = c - p.last_need;
        going = going - f * dot(going, f);
        if (p.has_last && length(going) > 1e-3f)
            c += normalized(going) * ((radius - needs[h].radius) * 0.75f);
        // Rounding comes after the lead, or the lead would take the centre off the grid again. The
        // part along the sun needs no rounding, as it does not move texels sideways.
        float cr = std::floor(dot(c, right) / texel) * texel;
        float cu = std::floor(dot(c, across) / texel) * texel;
        c = right * cr + across * cu + f * dot(c, f);
        p.area.reset(c, radius, to_sun);
        p.vp = ortho_view(c, to_sun, radius, kShadowDepth);
        // The depth of one texel's width in the map's 0 to 1 range, which spans twice
        // kShadowDepth: 2.2 cm out of 300 m is about 0.00007. The vertex shader multiplies its
        // bias by this, so a coarser half gets a larger one.
        p.texel_depth = texel * 0.5f / kShadowDepth;
        // The last pass tests casters against these planes, so they have to be renewed together
        // with vp.
        p.planes = frustum_planes(p.vp);
    }
    for (std::size_t h = 0; h < 2; ++h) {
        // Noted in frames without a redraw too, so that the direction of travel is taken from one
        // frame to the next and not from the last redraw.
        shadow_parts_[h].last_need = needs[h].centre;
        shadow_parts_[h].has_last = true;
    }

    // Each caster into the cached map of a half drawn again (when it stood still long enough to
    // be taken for scenery) or drawn over the map this frame (unless the cached map holds it);
    // where a cached map is mended, what it holds there is drawn into it again.
    const int still_enough = std::min(kStillFrames, still_casters_.frames());
    // Counts casters in the order of the first pass; a skipped or added caster would shift the
    // entries of those after it. In the first frames after a restart the limit above is lowered to
    // the number of frames followed, so scenery enters the cache at once instead of being drawn as
    // moving for ten frames.
    std::size_t n = 0;
    for (Batch& b : batches_) {
        if (!b.caster) continue;
        for (const Instance& i : b.items) {
            int still = caster_still_[n];
            std::uint8_t cached = caster_cached_[n];
            ++n;
            float r = bounding_radius(b.shape, i.scale);
            for (std::size_t h = 0; h < 2; ++h) {
                ShadowPart& p = shadow_parts_[h];
                if (!sphere_inside(p.planes, i.pos, r)) continue;
                // While a half is drawn again the cached bits are not looked at, since they
                // describe the area it had before. Casters that moved lately fall through to the
                // moving list at the end.
                if (p.redraw && still >= still_enough) {
                    p.area.add_member(key_of(b.shape, i));
                    b.fixed[h].push_back(i);
                } else if (!p.redraw && (cached & (1u << h))) {
                    // With nothing to mend the cached map already shows this caster. Otherwise it
                    // is drawn again when it touches a cleared rectangle, since the clearing
                    // removed its shadow there along with the one being replaced.
                    if (p.mend.empty()) continue;
                    TexelRect t = texels_under(p.vp, i.pos, r, p.area.radius(), shadow_size_);
                    if (std::any_of(p.mend.begin(), p.mend.end(), [&](const TexelRect& m) {
                            // The far edges are exclusive: rectangles ending and starting at texel
                            // 64 share no texel and do not meet.
                            return t.x0 < m.x1 && m.x0 < t.x1 && t.y0 < m.y1 && m.y0 < t.y1;
                        }))
                        b.fixed[h].push_back(i);
                } else if (!p.redraw && (cached & (4u << h))) {
                    // From the next frame on the cached map holds it and it no longer has to be
                    // drawn each frame.
                    p.area.add_member(key_of(b.shape, i));
                    b.fixed[h].push_back(i);
                } else {
                    // Drawn over the copy of the cached map this frame. Its rectangle is kept so
                    // that the next frame can restore the texels it covered.
                    b.moving[h].push_back(i);
                    p.drawn.push_back(texels_under(p.vp, i.pos, r, p.area.radius(), shadow_size_));
                }
            }
        }
    }
}

// Brings the cached map of still casters up to date, copies the changed parts into the map the
// shaders read, and draws the moving casters over them. plan_shadows() and the instance upload
// have to come first. Framebuffers, colour mask, culled side and scissor test are put back; the
// viewport is not, so the caller sets it again.
void SceneRenderer::draw_shadow_map(SceneStats& stats) {
    GLint draw_fbo = 0, read_fbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    const GLint s = shadow_size_;
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glUseProgram(depth_.id());
    // Only the faces turned away from the sun: every shape is closed, so they outline the same
    // shadow for half the texels, and the lit faces lie a body's thickness in front of them.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth a little away from the sun, more on steep faces, which together with
    // the shader's bias keeps surfaces from shadowing themselves.
    glPolygonOffset(1.5f, 2.0f);
    // Draws the coarse meshes, whose outline is enough for a shadow. The viewport puts a half in
    // its place in the map: with h = 1 it starts at texel 1024. Geometry is clipped to the view
    // volume and so cannot spill into the other half.
    auto draw_casters = [&](std::size_t h, bool moving) {
        glViewport(static_cast<GLint>(h) * s, 0, s, s);
        glUniformMatrix4fv(depth_.uniform("u_view_proj"), 1, GL_FALSE, shadow_parts_[h].vp.data());
        for (const Batch& b : batches_) {
            const auto& list = moving ? b.moving[h] : b.fixed[h];
            draw_list(shapes_[static_cast<std::size_t>(b.shape) + kShapeCount],
                      moving ? b.moving_at[h] : b.fixed_at[h], list.size(), stats);
        }
    };

    // The still casters, into the cached map of each half that is drawn again or mended. Each
    // clear is kept to its scissor box, with the viewport over the whole map around it.
    glBindFramebuffer(GL_FRAMEBUFFER, still_fbo_);
    for (std::size_t h = 0; h < 2; ++h) {
        const ShadowPart& p = shadow_parts_[h];
        const GLint x = static_cast<GLint>(h) * s;
        if (!p.redraw && p.mend.empty()) continue;
        // glClear takes no notice of the viewport but does keep to the scissor box, so without the
        // box it would wipe the other half's cached map.
        glEnable(GL_SCISSOR_TEST);
        if (p.redraw) {
            glScissor(x, 0, s, s);
            glViewport(0, 0, 2 * s, s);
            glClear(GL_DEPTH_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
            draw_casters(h, false);
            continue;
        }
        // The whole fixed list is drawn for each rectangle, with the scissor box keeping the
        // writes inside it. Texels outside keep what they held, which is right because nothing
        // changed there.
        for (const TexelRect& r : p.mend) {
            glScissor(x + r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
            glViewport(0, 0, 2 * s, s);
            glClear(GL_DEPTH_BUFFER_BIT);
            draw_casters(h, false);
        }
        glDisable(GL_SCISSOR_TEST);
    }

    // The cached map copied over what the moving casters covered last frame, or over all of a
    // half drawn again; then this frame's moving casters over it.
    glDisable(GL_SCISSOR_TEST);
    // The copy obeys the scissor test, which is why that is off by now. Copying depth also
    // requires nearest sampling and the same depth format on both sides, so the two textures have
    // to be made alike.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, still_fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadow_fbo_);
    for (std::size_t h = 0; h < 2; ++h) {
        ShadowPart& p = shadow_parts_[h];
        const GLint x = static_cast<GLint>(h) * s;
        if (p.redraw) {
            glBlitFramebuffer(x, 0, x + s, s, x, 0, x + s, s, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
            continue;
        }
        // Two things differ from the cached map: where last frame's moving casters were drawn, and
        // where the cache itself was mended. The remaining texels already match and need no
        // copying.
        for (const auto* rects : {&p.area.dirty(), &p.mend})
            for (const TexelRect& r : *rects)
                glBlitFramebuffer(x + r.x0, r.y0, x + r.x1, r.y1, x + r.x0, r.y0, x + r.x1, r.y1,
                                  GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
    for (std::size_t h = 0; h < 2; ++h) {
        ShadowPart& p = shadow_parts_[h];
        draw_casters(h, true);
        merge_rects(p.drawn, 4, 32);
        // What the moving casters covered now becomes what the next frame has to restore. The swap
        // also hands the old list's memory back to drawn, which plan_shadows() clears.
        std::swap(p.area.dirty(), p.drawn);
    }

    glDisable(GL_POLYGON_OFFSET_FILL);
    glCullFace(GL_BACK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fbo));
}

// Adds one instance to the batch that agrees in shape, picture, transparency, casting and shine,
// or opens a new batch. These are the things that need another mesh, program, texture or pass, so
// a batch can go out in one draw per mesh. Batches outlive the frame, and draw() empties just
// their lists.
void SceneRenderer::add_instance(Shape shape, GLuint texture, const Transform& t, Color c,
                                 bool emissive, float shine, bool caster) {
    bool transparent = c.a < 0.999f;
    // See-through things and planes cast nothing into the map. A plane has no thickness, and the
    // map is drawn from faces turned away from the sun, which counts on closed shapes.
    caster = caster && !transparent && shape != Shape::Plane;
    // A lamp that is on skips the shiny programs, as its own light outshines a highlight.
    bool shiny = shine > 0 && !emissive;
    Batch* batch = nullptr;
    for (auto& b : batches_)
        if (b.shape == shape && b.texture == texture && b.transparent == transparent &&
            b.caster == caster && b.shiny == shiny) {
            batch = &b;
            break;
        }
    if (!batch)
        batch = &batches_.emplace_back(Batch{shape, texture, transparent, caster, shiny, {}});
    // The order follows the shaders' vec4 inputs: position with the emissive flag, rotation, scale
    // with the shine, colour. draw_list() passes these fields by their offsets.
    batch->items.push_back({{t.position.x, t.position.y, t.position.z},
                            emissive ? 1.0f : 0.0f,
                            {t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w},
                            {t.scale.x, t.scale.y, t.scale.z},
                            shine,
                            {c.r, c.g, c.b, c.a}});
    if (emissive && quality_ == Quality::High) {
        // The glow is 2.2 times the widest side, so a lamp 0.2 wide gets one 0.44 across. The
        // limit of 6 shuts out things wider than about 2.7.
        float size =
            2.2f * std::max({std::abs(t.scale.x), std::abs(t.scale.y), std::abs(t.scale.z)});
        // Ground-hugging beams and the like are not lamps.
        if (std::abs(t.scale.y) > 0.03f && size < 6.0f)
            halos_.push_back(
                {{t.position.x, t.position.y, t.position.z}, size, {c.r, c.g, c.b, 0.55f * c.a}});
    }
}
// Records a blob without its height and strength, which place_blobs() fills in once the surfaces
// are known. The blob is 1.3 times as wide as the footprint, which leaves room for its soft rim.
void SceneRenderer::add_shadow(const Transform& world, float footprint_x, float footprint_z,
                               float bottom, int self) {
    float sx = std::abs(footprint_x * world.scale.x) * 1.3f;
    float sz = std::abs(footprint_z * world.scale.z) * 1.3f;
    // The ground itself and huge scenery cast no blob.
    if (sx > 40 || sz > 40 || sx * sz < 1e-4f) return;
    Vec3 f = world.rotation.rotate({0, 0, 1});
    // The length of the forward direction as seen from above. It is close to zero when the object
    // points straight up or down; the yaw is then taken as zero instead of dividing by it.
    float h = std::sqrt(f.x * f.x + f.z * f.z);
    float s = h > 1e-4f ? f.x / h : 0.0f, c = h > 1e-4f ? f.z / h : 1.0f;
    // The two lists are filled together and paired by index, so they have to grow in step.
    shadows_.push_back({{world.position.x, 0, world.position.z}, 0, {sx, sz}, s, c});
    blob_sources_.push_back({bottom, self});
}

// Turns a mesh into instances. A basic shape gives one, and may also serve as a surface for blobs
// to fall on; a named model gives one per part and a single blob for the whole. An unknown model
// is drawn as a box, so that it shows. A mesh without a material is white, matte and unlit by
// itself.
void SceneRenderer::add_mesh(const Mesh& mesh, const Transform& world) {
    ++objects_;
    const Material* mat = mesh.material;
    Color colour = mat ? mat->color : Color{1, 1, 1, 1};
    bool glow = mat && mat->emissive;
    float shine = mat ? mat->shine : 0.0f;
    GLuint tex =
        mat && !mat->picture.empty() ? pictures_.get(mat->picture.name).id : pictures_.white().id;
    if (mesh.shape != Shape::Model) {
        add_instance(mesh.shape, tex, world, colour, glow, shine, mesh.casts_shadow && !glow);
        bool plane = mesh.shape == Shape::Plane;
        // Roads, pavements, decks and the ground: what blob shadows fall on.
        int self = -1;
        if ((plane || mesh.shape == Shape::Box || mesh.shape == Shape::Bevel) &&
            colour.a >= 0.999f && is_flat_surface(plane, world.scale)) {
            // The number is kept in the surface as well as in the blob, because place_blobs()
            // closes up the list and positions in it then change. It tells the object's own top
            // apart from what it stands on.
            self = static_cast<int>(surfaces_.size());
            surfaces_.push_back({world.position,
                                 world.rotation,
                                 {world.scale.x, plane ? 0.0f : world.scale.y, world.scale.z},
                                 self});
        }
        if (!plane && mesh.casts_shadow && !glow) {
            add_shadow(world, 1, 1, world.position.y - 0.5f * std::abs(world.scale.y), self);
        }
        return;
    }
    const Model* model = find_model(mesh.model);
    if (!model) {
        // Each missing name is logged once, not on every frame.
        if (reported_models_.find(mesh.model) == reported_models_.end()) {
            reported_models_.insert(mesh.model);
            std::string msg = "renderer: no model named \"" + mesh.model + "\" (drawn as a box)";
            if (log_) log_->write(msg);
        }
        add_instance(Shape::Box, tex, world, colour, glow, shine, mesh.casts_shadow);
        if (mesh.casts_shadow)
            add_shadow(world, 1, 1, world.position.y - 0.5f * std::abs(world.scale.y));
        return;
    }
    for (const ModelPart& part : model->parts) {
        Transform t = world * part.local;
        // Parts marked use_material take the mesh's colour, so one model can come in many paints,
        // while its other parts keep their own. The picture follows the same rule below: unmarked
        // parts get the plain white one.
        Color c = part.use_material && mat ? mat->color : part.color;
        add_instance(part.shape, part.use_material ? tex : pictures_.white().id, t, c,
                     part.emissive || (part.use_material && glow),
                     part.use_material && mat && mat->shine > 0 ? mat->shine : part.shine,
                     mesh.casts_shadow && part.casts_shadow && !part.emissive);
    }
    // One blob for the whole model, with the model's origin taken as the height of its underside.
    if (mesh.casts_shadow)
        add_shadow(world, model->footprint_x, model->footprint_z, world.position.y);
}

// Gives each blob its height and strength and drops those that would not show. It shortens
// surfaces_ and shadows_ in place, which is why draw() saves both before the main view when insets
// follow.
void SceneRenderer::place_blobs(const Planes& view, Vec3 eye, float fog_end) {
    // Only surfaces in view can hold a blob in view.
    std::size_t seen = 0;
    for (const FlatSurface& f : surfaces_) {
        const float c[3] = {f.centre.x, f.centre.y, f.centre.z};
        const float scale[3] = {f.size.x, f.size.y, f.size.z};
        if (sphere_inside(view, c, bounding_radius(Shape::Box, scale))) surfaces_[seen++] = f;
    }
    surfaces_.resize(seen);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < shadows_.size(); ++i) {
        Shadow s = shadows_[i];
        float bottom = blob_sources_[i].bottom;
        const float c[3] = {s.pos[0], bottom, s.pos[2]};
        float r = 0.5f * std::max(s.size[0], s.size[1]);
        // The distance is compared squared, which saves a square root; the blob's radius is added
        // so that one partly short of the fog's end stays.
        float dx = c[0] - eye.x, dy = c[1] - eye.y, dz = c[2] - eye.z;
        if (dx * dx + dy * dy + dz * dz > (fog_end + r) * (fog_end + r) ||
            !sphere_inside(view, c, r))
            continue;
        // On what the object stands on, or what it hovers over; a blob fades as its object rises.
        std::optional<float> under =
            surface_under(surfaces_, {c[0], c[1], c[2]}, bottom, 0.25f, blob_sources_[i].self);
        // A blob on a roof above the eye lies on a top that cannot be seen.
        if (!under || *under > eye.y) continue;
        float height_above = std::max(0.0f, bottom - *under);
        // The strength is 0.5 on the surface, 0.25 at three metres above it and nothing from six
        // metres up.
        float a = 0.5f * std::clamp(1.0f - height_above / 6.0f, 0.0f, 1.0f);
        if (a <= 0.01f) continue;
        // Lifted two centimetres so that the blob does not flicker against the surface it lies on.
        s.pos[1] = *under + 0.02f;
        s.alpha = a;
        shadows_[kept++] = s;
    }
    // From here on the list no longer matches blob_sources_ by index, so it cannot be placed a
    // second time without the saved copy.
    shadows_.resize(kept);
}

// Draws the grid cells that the ground leaves open. It reads the near and far lists, so this
// view's culling has to be done, and the caller has to have bound the sky's vertex array and set
// the uniforms of both programs.
void SceneRenderer::draw_sky_cells(const SkyView& view, Vec3 to_sun, SceneStats& stats) {
    // Left out: the cells the solid ground planes hide whole. The rest goes in runs of cells,
    // the sun's disc worked out per pixel only in the cells it may reach.
    ground_planes_.clear();
    for (const Batch& b : batches_) {
        if (b.shape != Shape::Plane || b.transparent) continue;
        for (const auto* list : {&b.near, &b.far})
            for (const Instance& i : *list)
                ground_planes_.push_back({{i.pos[0], i.pos[1], i.pos[2]},
                                          {i.rot[0], i.rot[1], i.rot[2], i.rot[3]},
                                          i.scale[0],
                                          i.scale[2]});
    }
    covered_sky_cells(ground_planes_, view, kSkyColumns, kSkyRows, sky_covered_);
    sunny_sky_cells(view, to_sun, kSunDiscDegrees, kSkyColumns, kSkyRows, sky_sunny_);
    const int cells = kSkyColumns * kSkyRows;
    // Plain cells first, then those the sun's disc may touch, which changes the program just once.
    for (char sunny : {0, 1}) {
        glUseProgram(sunny ? sky_.id() : sky_plain_.id());
        auto wanted = [&](int c) {
            auto k = static_cast<std::size_t>(c);
            return !sky_covered_[k] && sky_sunny_[k] == sunny;
        };
        for (int c = 0; c < cells;) {
            if (!wanted(c)) {
                ++c;
                continue;
            }
            // Neighbouring cells go out in one draw, and since cells are numbered row after row a
            // run may go on into the next row. Cells 5 to 8 become 24 vertices starting at vertex
            // 30, from which the shader works the cell numbers back out.
            int end = c;
            while (end < cells && wanted(end))
                ++end;
            glDrawArrays(GL_TRIANGLES, 6 * c, 6 * (end - c));
            ++stats.draw_calls;
            c = end;
        }
    }
}

// Keeps a pointer to the object, so the scene must not change until the frame is drawn. The strip
// is built later, for each view, because it has to face that view's eye.
void SceneRenderer::add_line(const Object& obj, const Transform& world) {
    pending_lines_.push_back({&obj, world});
}

// Goes through the objects depth first, gathering what is to be drawn and picking the main camera
// and the light. The first light met is the one used. Leaving out an inactive child leaves out
// everything below it.
void SceneRenderer::walk(const Object& obj, const Transform& world, Pick& pick) {
    for (const auto& c : obj.components()) {
        const Component& comp = *c;
        // Compares the exact type, so a class derived from Mesh or Camera would not be recognised
        // here.
        const std::type_info& type = typeid(comp);
        if (type == typeid(Mesh)) {
            add_mesh(static_cast<const Mesh&>(comp), world);
        } else if (type == typeid(Camera)) {
            const auto& cam = static_cast<const Camera&>(comp);
            if (cam.is_inset()) {
                insets_.push_back({&cam, world, &obj});
            } else if (!pick.camera || cam.depth > pick.camera->depth) {
                // Highest depth wins; on a tie the first in scene order stays.
                pick.camera = &cam;
                pick.camera_world = world;
                pick.camera_object = &obj;
            }
        } else if (type == typeid(Light)) {
            if (!pick.light) {
                pick.light = &static_cast<const Light&>(comp);
                pick.light_world = world;
            }
        }
#ifdef KERBSIDE_HAVE_LINE
        else if (type == typeid(Line)) {
            add_line(obj, world);
        }
#endif
    }
    for (const Object* child : obj.children())
        if (child->active()) walk(*child, world * child->local(), pick);
}

namespace {
// A steady clock does not jump when the system's time is set, so differences between two readings
// hold.
double now_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

void SceneRenderer::pass_start() {
    if (!time_passes_) return;
    // What came between two frames: the game's update, the UI and the swap.
    if (pass_clock_ > 0) pass_end("outside the scene");
    // Waits for the GL to finish its queued work, so that none of it is charged to the first pass
    // timed.
    glFinish();
    pass_clock_ = now_ms();
}

// Adds the time since the last call to the named pass. The wait makes the drawing count towards
// the pass that asked for it, at the cost of a slower frame, so nothing happens here unless timing
// was switched on.
void SceneRenderer::pass_end(const char* name) {
    if (!time_passes_) return;
    glFinish();
    double now = now_ms();
    auto it = std::find_if(pass_times_.begin(), pass_times_.end(),
                           [&](const auto& p) { return std::string_view(p.first) == name; });
    if (it == pass_times_.end()) it = pass_times_.insert(pass_times_.end(), {name, 0.0});
    it->second += now - pass_clock_;
    pass_clock_ = now;
    // A frame is counted when its time outside the scene closes, as that name comes once a frame;
    // the count goes up only for that name. After 240 frames the averages are printed and the sums
    // start again from zero.
    if (std::string_view(name) != "outside the scene" || ++timed_frames_ < 240) return;
    std::fprintf(stderr, "scene passes, ms a frame over %d frames:", timed_frames_);
    double total = 0;
    for (auto& [pass, ms] : pass_times_) {
        std::fprintf(stderr, " %s %.2f;", pass, ms / timed_frames_);
        total += ms;
        ms = 0;
    }
    std::fprintf(stderr, " total %.2f\n", total / timed_frames_);
    timed_frames_ = 0;
}

// Draws count instances starting at index at of the uploaded buffer. The start is given by moving
// the attribute pointers: for at = 10 they begin ten instances into the buffer. An empty list
// returns before any state is touched, so a shape without a middle mesh is never bound.
void SceneRenderer::draw_list(const GpuShape& g, std::size_t at, std::size_t count,
                              SceneStats& stats) {
    if (!count) return;
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    auto base = at * sizeof(Instance);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(base + offsetof(Instance, pos)));
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(base + offsetof(Instance, rot)));
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(base + offsetof(Instance, scale)));
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(base + offsetof(Instance, color)));
    glDrawElementsInstanced(GL_TRIANGLES, g.count, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(count));
    ++stats.draw_calls;
}

namespace {
float plane_area(const float* scale) {
    return std::abs(scale[0] * scale[2]);
}
} // namespace

// Sorts one batch's near list and works out the keys draw_batches() compares. For a solid batch
// other than planes the list ends up with standing things first and the last near_slabs entries
// being slabs. It has to run before the list is copied for upload, since the draws address it by
// position. See-through batches keep the order of the scene.
void SceneRenderer::order_solid(Batch& b, Vec3 eye) {
    b.near_slabs = 0;
    b.nearest = b.slab_top = 0;
    if (b.transparent) return;
    // Planes lie on one another: the narrower first.
    if (b.shape == Shape::Plane) {
        std::sort(b.near.begin(), b.near.end(), [](const Instance& a, const Instance& c) {
            return plane_area(a.scale) < plane_area(c.scale);
        });
        return;
    }
    // What stands nearest first, so that what it hides fails the depth test before its pixels
    // are shaded; then the slabs, the highest first, so that the paint on a road is shaded and
    // the road under it is not.
    auto distance = [&](const Instance& i) {
        float dx = i.pos[0] - eye.x, dy = i.pos[1] - eye.y, dz = i.pos[2] - eye.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    auto top = [](const Instance& i) { return i.pos[1] + 0.5f * std::abs(i.scale[1]); };
    const bool boxes = b.shape == Shape::Box || b.shape == Shape::Bevel;
    auto slab = [&](const Instance& i) {
        return boxes && is_flat_surface(false, {i.scale[0], i.scale[1], i.scale[2]});
    };
    auto first_slab =
        std::partition(b.near.begin(), b.near.end(), [&](const Instance& i) { return !slab(i); });
    std::sort(b.near.begin(), first_slab,
              [&](const Instance& a, const Instance& c) { return distance(a) < distance(c); });
    std::sort(first_slab, b.near.end(),
              [&](const Instance& a, const Instance& c) { return top(a) > top(c); });
    b.near_slabs = static_cast<std::size_t>(b.near.end() - first_slab);
    // The slabs are sorted from the top down, so the first one has the batch's greatest height.
    if (b.near_slabs) b.slab_top = top(*first_slab);
    b.nearest = 1e30f;
    // Measured to the near side of the bounding sphere, so a large thing counts by its front and
    // the value is negative when the eye is inside the sphere. Slabs are left out, because they
    // are drawn in a layer of their own.
    for (auto it = b.near.begin(); it != first_slab; ++it)
        b.nearest = std::min(b.nearest, distance(*it) - bounding_radius(b.shape, it->scale));
    for (const auto* list : {&b.middle, &b.far})
        for (const Instance& i : *list)
            b.nearest = std::min(b.nearest, distance(i) - bounding_radius(b.shape, i.scale));
}

// Draws one layer of the solid or the see-through batches. It relies on order_solid(), the upload
// offsets, the uniforms of programs_ and texture unit 0 being active.
void SceneRenderer::draw_batches(bool transparent, Layer layer, SceneStats& stats) {
    // Solid things nearest batch first and slabs highest first, so that what is hidden fails the
    // depth test before it is shaded; see-through things plain colours first, then pictures,
    // matte then shiny. Planes go narrowest first: the wide ground that the others lie on then
    // shades only what they leave.
    const bool planes = layer == Layer::Planes;
    order_.clear();
    for (std::size_t k = 0; k < batches_.size(); ++k) {
        const Batch& b = batches_[k];
        if (b.transparent != transparent || (b.near.empty() && b.middle.empty() && b.far.empty()) ||
            (b.shape == Shape::Plane) != planes)
            continue;
        if (layer == Layer::Slabs && b.near_slabs == 0) continue;
        if (layer == Layer::Things && b.near_slabs == b.near.size() && b.middle.empty() &&
            b.far.empty())
            continue;
        // Bit 0 stands for a picture and bit 1 for shine, and the value indexes programs_: 0
        // plain, 1 picture, 2 shiny, 3 shiny with a picture. The order in which draw_view() fills
        // that array has to match.
        int kind = (b.texture != pictures_.white().id ? 1 : 0) | (b.shiny ? 2 : 0);
        float key = static_cast<float>(kind);
        if (planes) {
            key = 0;
            for (const auto* list : {&b.near, &b.far})
                for (const Instance& i : *list)
                    key = std::max(key, plane_area(i.scale));
        } else if (layer == Layer::Slabs) {
            // Negated, as the sort runs upwards and the highest slab has to come first.
            key = -b.slab_top;
        } else if (!transparent) {
            key = b.nearest;
        }
        order_.push_back({key, kind, k});
    }
    // Equal keys fall back on the batch's number, which keeps the order the same from frame to
    // frame and see-through things from flickering.
    std::sort(order_.begin(), order_.end(), [](const DrawOrder& a, const DrawOrder& c) {
        return a.key < c.key || (a.key == c.key && a.batch < c.batch);
    });
    const GlProgram* current = nullptr;
    for (const DrawOrder& o : order_) {
        const Batch& b = batches_[o.batch];
        const GlProgram* program = programs_[static_cast<std::size_t>(o.kind)];
        if (program != current) {
            glUseProgram(program->id());
            current = program;
        }
        // The programs without a picture do not sample one, so whatever texture is still bound
        // does no harm.
        if (o.kind & 1) glBindTexture(GL_TEXTURE_2D, b.texture);
        auto i = static_cast<std::size_t>(b.shape);
        // With 10 near instances of which 3 are slabs, the first 7 belong to the Things layer and
        // the slabs start at near_at + 7.
        std::size_t standing = b.near.size() - b.near_slabs;
        if (layer == Layer::Slabs) {
            draw_list(shapes_[i], b.near_at + standing, b.near_slabs, stats);
            continue;
        }
        draw_list(shapes_[i], b.near_at, planes ? b.near.size() : standing, stats);
        draw_list(middle_shapes_[i], b.middle_at, b.middle.size(), stats);
        draw_list(shapes_[i + kShapeCount], b.far_at, b.far.size(), stats);
    }
}

// Gathers the scene once and then draws the main view and the insets from it. Without a camera, or
// with an empty picture, the frame is just cleared and the stats come back with camera unset.
SceneStats SceneRenderer::draw(const Scene& scene, int width, int height) {
    SceneStats stats;
    pass_start();
    // The lists are emptied but the batches stay, so their memory is used again. A batch with
    // nothing in it this frame is passed over when drawing.
    for (auto& b : batches_) {
        b.items.clear();
        b.near.clear();
        b.far.clear();
        b.middle.clear();
        for (std::size_t h = 0; h < 2; ++h) {
            b.fixed[h].clear();
            b.moving[h].clear();
        }
    }
    shadows_.clear();
    blob_sources_.clear();
    surfaces_.clear();
    lines_.clear();
    pending_lines_.clear();
    halos_.clear();
    insets_.clear();
    objects_ = 0;

    Pick pick;
    for (const Object* root : scene.roots())
        if (root->active()) walk(*root, root->local(), pick);
    stats.objects = objects_;
    pass_end("scene walk");

    glViewport(0, 0, width, height);
    Color bg = pick.camera ? pick.camera->background : Color{0.08f, 0.09f, 0.11f, 1};
    // The sky: the camera's background is the colour at the horizon's height above it; the
    // horizon itself is paler, the zenith deeper. Fog fades to the horizon's colour.
    Color horizon = mix_colour(bg, Color{0.92f, 0.94f, 0.96f, 1}, 0.3f);
    glClearColor(horizon.r, horizon.g, horizon.b, 1);
    // A depth clear does nothing while depth writes are off.
    glDepthMask(GL_TRUE);
    // With a camera the sky fills whatever the world leaves uncovered, so only depth is cleared:
    // a software rasteriser writes every pixel once less.
    const bool viewed = pick.camera && width > 0 && height > 0;
    glClear(viewed ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!viewed) return stats;
    pass_end("clear");
    stats.camera = true;

    // The small views belong to the main camera's object (they sit under it); a cut-away
    // camera has none.
    std::size_t shown_insets = 0;
    // Keeps an inset when the main camera's object is found among the ancestors of its holder. The
    // search starts at the holder's parent, so an inset on the very object of the main camera does
    // not count.
    for (const InsetView& v : insets_) {
        const Object* up = v.holder->parent();
        while (up && up != pick.camera_object)
            up = up->parent();
        if (up) insets_[shown_insets++] = v;
    }
    insets_.resize(shown_insets);
    if (!insets_.empty()) {
        // The main view thins these out to what it sees; each small view starts from them all.
        saved_shadows_ = shadows_;
        saved_surfaces_ = surfaces_;
        saved_halos_ = halos_;
    }
    draw_view(pick, *pick.camera, pick.camera_world, {0, 0, width, height}, true, stats);

    const float frame_px = 3;
    for (const InsetView& v : insets_) {
        const Camera& c = *v.camera;
        // The inset's place is given in fractions of the window, from the bottom left corner as GL
        // counts it: 0.25 of 1280 is pixel 320. Below eight pixels a side it is skipped, which
        // also keeps the aspect from dividing by zero.
        int x = static_cast<int>(std::lround(c.inset_x * static_cast<float>(width)));
        int y = static_cast<int>(std::lround(c.inset_y * static_cast<float>(height)));
        int w = static_cast<int>(std::lround(c.inset_w * static_cast<float>(width)));
        int h = static_cast<int>(std::lround(c.inset_h * static_cast<float>(height)));
        if (w < 8 || h < 8) continue;
        // A dark frame round the view, then its own depth.
        glEnable(GL_SCISSOR_TEST);
        int f = static_cast<int>(frame_px);
        // The box is three pixels larger on each side than the view. Clearing it paints the frame
        // and removes the main view's depth underneath, which would otherwise hide the inset's
        // world.
        glScissor(x - f, y - f, w + 2 * f, h + 2 * f);
        glClearColor(0.08f, 0.09f, 0.1f, 1);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glScissor(x, y, w, h);
        // The views before this one dropped the blobs, surfaces and glows they could not see, so
        // the full lists are put back. Lines are emptied instead, as they are built anew for each
        // eye.
        shadows_ = saved_shadows_;
        surfaces_ = saved_surfaces_;
        halos_ = saved_halos_;
        lines_.clear();
        draw_view(pick, c, v.world, {x, y, w, h}, false, stats);
        glDisable(GL_SCISSOR_TEST);
    }
    glViewport(0, 0, width, height);
    return stats;
}

// Draws the gathered scene from one camera into a box of the window: cull, sort, upload, shadow
// map, solid things, sky, then blobs, see-through things, glows and lines. Solid things write
// depth first, so that the rest is hidden behind them. For an inset main is false: the shadow map
// is then read but neither planned nor drawn. The box must not be empty.
void SceneRenderer::draw_view(const Pick& pick, const Camera& cam, const Transform& camera_world,
                              ViewBox box, bool main, SceneStats& stats) {
    const bool high = quality_ == Quality::High;
    const int width = box.w, height = box.h;
    // Drops what the previous view selected, or it would be drawn again here. For the main view
    // draw() has already done so.
    if (!main) {
        for (auto& b : batches_) {
            b.near.clear();
            b.far.clear();
            b.middle.clear();
            for (std::size_t h = 0; h < 2; ++h) {
                b.fixed[h].clear();
                b.moving[h].clear();
            }
        }
    }
    glViewport(box.x, box.y, width, height);
    Color bg = cam.background;
    Color horizon = mix_colour(bg, Color{0.92f, 0.94f, 0.96f, 1}, 0.3f);
    Color zenith = mix_colour(bg, Color{0.18f, 0.36f, 0.72f, 1}, 0.45f);
    Color below = mix_colour(bg, Color{0.35f, 0.37f, 0.36f, 1}, 0.5f);

    float aspect = static_cast<float>(width) / static_cast<float>(height);
    Mat4 proj = projection(cam.fov_degrees, aspect, cam.near_plane, cam.far_plane);
    // A mirror swaps left and right: the picture's x turns over, and with it every face's
    // winding on the screen.
    if (cam.mirror) proj[0] = -proj[0];
    Mat4 vp = multiply(proj, view_matrix(camera_world));
    Vec3 eye = camera_world.position;
    const Planes view_planes = frustum_planes(vp);
    // Half the angle, hence 360 instead of 180. The clamp is the one projection() uses, so the
    // sky, the mesh sizes and the shadow area agree with the picture.
    float tan_half = std::tan(std::clamp(cam.fov_degrees, 1.0f, 170.0f) * 3.14159265f / 360.0f);
    // How many pixels a metre spans at unit distance: a thing's radius on the screen picks its
    // mesh (round things middling on the screen take the middle one, small things the coarse
    // one); one smaller than a quarter of a pixel is not drawn.
    const float pixels_per_unit = 0.5f * static_cast<float>(height) / tan_half;

    // The sun's direction and colours for a scene without a light.
    Vec3 to_sun{0.3f, 0.8f, -0.5f};
    Color sun{0.9f, 0.9f, 0.9f, 1}, ambient{0.4f, 0.4f, 0.45f, 1};
    if (pick.light) {
        // A light shines along its own +Z, so the way to the sun is the opposite. The intensity
        // scales the direct light but not the ambient.
        to_sun = -pick.light_world.rotation.rotate({0, 0, 1});
        float k = pick.light->intensity;
        sun = {pick.light->color.r * k, pick.light->color.g * k, pick.light->color.b * k, 1};
        ambient = pick.light->ambient;
    }
    to_sun = normalized(to_sun);

    // A small view reads the main view's shadow map as it stands.
    bool shadows = main ? high && to_sun.y > 0.05f && ensure_shadow_map() : main_shadows_;
    // Planning comes before the upload because it fills the fixed and moving lists that go into
    // the same buffer. The outcome is kept in main_shadows_, so the insets know whether there is a
    // map to read.
    if (main) {
        if (shadows)
            plan_shadows(eye, camera_world.rotation.rotate({0, 0, 1}), tan_half, aspect,
                         cam.far_plane > cam.near_plane ? cam.far_plane : 600.0f, to_sun);
        else
            forget_shadows();
        main_shadows_ = shadows;
    }

    // Left out what cannot be seen; coarse meshes where the detail would not show.
    for (auto& b : batches_) {
        for (const Instance& i : b.items) {
            // Works from all gathered instances, not from what the main view kept, so an inset can
            // look backwards.
            float r = bounding_radius(b.shape, i.scale);
            if (sphere_inside(view_planes, i.pos, r)) {
                float dx = i.pos[0] - eye.x, dy = i.pos[1] - eye.y, dz = i.pos[2] - eye.z;
                float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
                // The radius in pixels on the screen. In a picture 720 high with a 90 degree view
                // a metre at unit distance spans 360 pixels, so a radius of 0.5 at 10 m makes 18:
                // the middle mesh for a shape that has one. At 20 m it makes 9 and the coarse mesh
                // is taken. The lower bound on the distance avoids dividing by zero at the eye.
                float pixels = r * pixels_per_unit / std::max(dist, 1e-3f);
                // The empty branch drops the instance. Planes are kept however small they come
                // out, and boxes are never sent to the coarse list.
                if (pixels < 0.25f && b.shape != Shape::Plane) {
                } else if (pixels < 14.0f && b.shape != Shape::Box) {
                    b.far.push_back(i);
                } else if (has_middle_shape(b.shape) &&
                           pixels <
                               (b.shape == Shape::Tyre || b.shape == Shape::Rim ? 24.0f : 40.0f)) {
                    b.middle.push_back(i);
                } else {
                    b.near.push_back(i);
                }
            }
        }
    }

    // One upload for every instance of the frame, batch after batch.
    upload_.clear();
    // The offsets count instances, not bytes, and hold only for this view's upload. A caster may
    // be in the buffer more than once, as a thing seen and as one that casts. Sorting comes before
    // copying, as the draws go by position in the sorted list.
    for (auto& b : batches_) {
        order_solid(b, eye);
        b.near_at = upload_.size();
        upload_.insert(upload_.end(), b.near.begin(), b.near.end());
        b.middle_at = upload_.size();
        upload_.insert(upload_.end(), b.middle.begin(), b.middle.end());
        b.far_at = upload_.size();
        upload_.insert(upload_.end(), b.far.begin(), b.far.end());
        for (std::size_t h = 0; h < 2; ++h) {
            b.fixed_at[h] = upload_.size();
            upload_.insert(upload_.end(), b.fixed[h].begin(), b.fixed[h].end());
            b.moving_at[h] = upload_.size();
            upload_.insert(upload_.end(), b.moving[h].begin(), b.moving[h].end());
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    upload_stream(upload_.data(), upload_.size() * sizeof(Instance), instance_capacity_);
    pass_end("gathering");

    glEnable(GL_DEPTH_TEST);
    // Less-or-equal rather than less: the sky is drawn at exactly the depth the buffer was cleared
    // to and would otherwise fail everywhere.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Shapes are wound counter-clockwise about their outward normals in a left-handed world,
    // which the picture shows clockwise.
    glFrontFace(cam.mirror ? GL_CCW : GL_CW);
    glDisable(GL_BLEND);

    if (shadows && main) {
        draw_shadow_map(stats);
        glFrontFace(GL_CW);
        // The shadow map left the viewport set to one of its halves.
        glViewport(box.x, box.y, width, height);
    }
    pass_end("shadow map");

    Color sky_light = mix_colour(ambient, zenith, 0.25f);
    Color ground_light{ambient.r * 0.55f, ambient.g * 0.52f, ambient.b * 0.5f, 1};
    // Low quality has no highlight: shiny things take the plain programs.
    if (high)
        programs_ = {&pixel_, &pixel_textured_, &shiny_, &shiny_textured_};
    else
        programs_ = {&lit_, &lit_textured_, &lit_, &lit_textured_};
    // Uniforms belong to a program and are written to the one in use, so each program of the
    // chosen quality is bound in turn. They are set again for each view, since the matrix, the eye
    // and the fog change with the camera.
    for (const GlProgram* p : {&pixel_, &pixel_textured_, &shiny_, &shiny_textured_}) {
        if (!high) break;
        glUseProgram(p->id());
        glUniformMatrix4fv(p->uniform("u_view_proj"), 1, GL_FALSE, vp.data());
        glUniform3f(p->uniform("u_light_dir"), to_sun.x, to_sun.y, to_sun.z);
        glUniform3f(p->uniform("u_light_color"), sun.r, sun.g, sun.b);
        set_fog_uniforms(*p, horizon, cam, eye);
        glUniformMatrix4fv(p->uniform("u_shadow_near"), 1, GL_FALSE, shadow_parts_[0].vp.data());
        glUniformMatrix4fv(p->uniform("u_shadow_far"), 1, GL_FALSE, shadow_parts_[1].vp.data());
        glUniform3f(p->uniform("u_sky"), sky_light.r, sky_light.g, sky_light.b);
        glUniform3f(p->uniform("u_ground"), ground_light.r, ground_light.g, ground_light.b);
        glUniform2f(p->uniform("u_shadow_bias"), shadow_parts_[0].texel_depth,
                    shadow_parts_[1].texel_depth);
        // In full shadow 0.28 of the sun's light remains. At 0 the map has no effect, whatever the
        // tap returns.
        glUniform1f(p->uniform("u_shadow_strength"), shadows ? 0.72f : 0.0f);
        // Set even without shadows: two samplers of different types may not share a texture unit
        // when a program draws.
        glUniform1i(p->uniform("u_shadow"), 1);
        glUniform1i(p->uniform("u_tex"), 0);
    }
    for (const GlProgram* p : {&lit_, &lit_textured_}) {
        if (high) break;
        glUseProgram(p->id());
        glUniformMatrix4fv(p->uniform("u_view_proj"), 1, GL_FALSE, vp.data());
        glUniform3f(p->uniform("u_light_dir"), to_sun.x, to_sun.y, to_sun.z);
        glUniform3f(p->uniform("u_light_color"), sun.r, sun.g, sun.b);
        set_fog_uniforms(*p, horizon, cam, eye);
        glUniform3f(p->uniform("u_ambient"), ambient.r, ambient.g, ambient.b);
        glUniform1i(p->uniform("u_tex"), 0);
    }
    if (high) {
        // The shadow map goes on unit 1, and unit 0 is made active again afterwards because
        // draw_batches() binds the pictures on whichever unit is active.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadows ? shadow_tex_ : 0);
    }
    glActiveTexture(GL_TEXTURE0);
    // The ground goes last, so what stands on it hides its pixels before they are shaded.
    draw_batches(false, Layer::Things, stats);
    // Slabs follow the things that stand on them, so the covered parts of a road fail the depth
    // test.
    draw_batches(false, Layer::Slabs, stats);
    pass_end("solid");
    draw_batches(false, Layer::Planes, stats);
    pass_end("ground planes");

    // The sky where nothing stands.
    {
        Vec3 r =
            camera_world.rotation.rotate({cam.mirror ? -1.0f : 1.0f, 0, 0}) * (tan_half * aspect);
        // Up is scaled by the tangent of half the view's angle and right by that times the aspect,
        // so that screen positions of -1 and 1 meet the edges of the view. For a mirror the right
        // axis turns over along with the projection.
        Vec3 u = camera_world.rotation.rotate({0, 1, 0}) * tan_half;
        Vec3 f = camera_world.rotation.rotate({0, 0, 1});
        for (const GlProgram* p : {&sky_plain_, &sky_}) {
            glUseProgram(p->id());
            glUniform3f(p->uniform("u_right"), r.x, r.y, r.z);
            glUniform3f(p->uniform("u_up"), u.x, u.y, u.z);
            glUniform3f(p->uniform("u_forward"), f.x, f.y, f.z);
            glUniform3f(p->uniform("u_zenith"), zenith.r, zenith.g, zenith.b);
            glUniform3f(p->uniform("u_horizon"), horizon.r, horizon.g, horizon.b);
            glUniform3f(p->uniform("u_below"), below.r, below.g, below.b);
            glUniform3f(p->uniform("u_light_dir"), to_sun.x, to_sun.y, to_sun.z);
            glUniform3f(p->uniform("u_light_color"), sun.r, sun.g, sun.b);
            glUniform2i(p->uniform("u_cells"), kSkyColumns, kSkyRows);
        }
        // The sky's depth is the cleared value already, so writing it would be wasted work.
        // Culling is off because a mirror turns the grid's winding over.
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(sky_vao_);
        draw_sky_cells({eye, f, r, u, cam.near_plane, cam.far_plane}, to_sun, stats);
    }
    pass_end("sky");

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // See-through things are tested against the solid world but leave no depth, so one does not
    // cut holes into another behind it.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);

    if (!high)
        place_blobs(view_planes, eye,
                    (cam.far_plane > cam.near_plane ? cam.far_plane : 600.0f) * 0.95f);
    if (!high && !shadows_.empty()) {
        glBindVertexArray(shadow_vao_);
        glBindBuffer(GL_ARRAY_BUFFER, shadow_vbo_);
        upload_stream(shadows_.data(), shadows_.size() * sizeof(Shadow), shadow_capacity_);
        glUseProgram(shadow_.id());
        glUniformMatrix4fv(shadow_.uniform("u_view_proj"), 1, GL_FALSE, vp.data());
        set_fog_uniforms(shadow_, horizon, cam, eye);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Draws the blobs slightly nearer than they are, on top of their two centimetre lift,
        // which at a distance is too little for the depth buffer to tell apart.
        glPolygonOffset(-1, -4);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(shadows_.size()));
        glDisable(GL_POLYGON_OFFSET_FILL);
        ++stats.draw_calls;
    }
    pass_end("blobs");

    // Culling comes back so that the far sides of a see-through body do not show through its near
    // ones. There is no slab layer here, as order_solid() finds slabs in solid batches only.
    glEnable(GL_CULL_FACE);
    draw_batches(true, Layer::Things, stats);
    draw_batches(true, Layer::Planes, stats);
    glDisable(GL_CULL_FACE);
    pass_end("see-through");

    // Glows only where they can be seen: in view and short of where the fog swallows them.
    {
        float fog_end = (cam.far_plane > cam.near_plane ? cam.far_plane : 600.0f) * 0.95f;
        // The extra 0.3 allows for kHaloVertex, which moves the glow up to that far towards the
        // camera.
        auto hidden = [&](const Halo& h) {
            float dx = h.pos[0] - eye.x, dy = h.pos[1] - eye.y, dz = h.pos[2] - eye.z;
            float reach = fog_end + h.size;
            return dx * dx + dy * dy + dz * dz > reach * reach ||
                   !sphere_inside(view_planes, h.pos, h.size + 0.3f);
        };
        // Shortens the list for this view; the insets get theirs back from the saved copy.
        halos_.erase(std::remove_if(halos_.begin(), halos_.end(), hidden), halos_.end());
    }
    if (!halos_.empty()) {
        glBindVertexArray(halo_vao_);
        glBindBuffer(GL_ARRAY_BUFFER, halo_vbo_);
        upload_stream(halos_.data(), halos_.size() * sizeof(Halo), halo_capacity_);
        // Unlike the sky's axes these stay unit vectors, because the glow's size is in world
        // units. A mirror needs no change here, since culling is off and the disc is the same on
        // both sides.
        Vec3 r = camera_world.rotation.rotate({1, 0, 0});
        Vec3 u = camera_world.rotation.rotate({0, 1, 0});
        glUseProgram(halo_.id());
        glUniformMatrix4fv(halo_.uniform("u_view_proj"), 1, GL_FALSE, vp.data());
        glUniform3f(halo_.uniform("u_right"), r.x, r.y, r.z);
        glUniform3f(halo_.uniform("u_up"), u.x, u.y, u.z);
        set_fog_uniforms(halo_, horizon, cam, eye);
        // Glows add light, so overlapping ones need no sorting. The ordinary blend is put back
        // below for the lines.
        glBlendFunc(GL_ONE, GL_ONE);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(halos_.size()));
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        ++stats.draw_calls;
    }
    pass_end("glow");

#ifdef KERBSIDE_HAVE_LINE
    for (const PendingLine& pl : pending_lines_) {
        const Line* line = pl.obj->get<Line>();
        if (!line) continue;
        std::size_t n = line->point_count();
        float half = std::max(0.0f, line->width) * 0.5f;
        Color c = line->color;
        // Written as i + 1 < n because n is unsigned: with no points n - 1 would wrap round to a
        // huge number. Fewer than two points give no strip.
        for (std::size_t i = 0; i + 1 < n; ++i) {
            Vec3 a = line->point(i), b = line->point(i + 1);
            Vec3 along = b - a;
            // At right angles both to the segment and to the line of sight through its middle, so
            // the strip turns its full width to the eye. The points are taken as world positions.
            Vec3 side = normalized(cross(along, (a + b) * 0.5f - eye));
            if (length(side) < 1e-6f) continue;
            side = side * half;
            // Two triangles a segment, reaching half the width to either side. Culling is off by
            // now, so their winding does not matter.
            LineVertex v[6] = {{{a.x - side.x, a.y - side.y, a.z - side.z}, {c.r, c.g, c.b, c.a}},
                               {{a.x + side.x, a.y + side.y, a.z + side.z}, {c.r, c.g, c.b, c.a}},
                               {{b.x + side.x, b.y + side.y, b.z + side.z}, {c.r, c.g, c.b, c.a}},
                               {{a.x - side.x, a.y - side.y, a.z - side.z}, {c.r, c.g, c.b, c.a}},
                               {{b.x + side.x, b.y + side.y, b.z + side.z}, {c.r, c.g, c.b, c.a}},
                               {{b.x - side.x, b.y - side.y, b.z - side.z}, {c.r, c.g, c.b, c.a}}};
            lines_.insert(lines_.end(), v, v + 6);
        }
    }
#endif
    if (!lines_.empty()) {
        glBindVertexArray(line_vao_);
        glBindBuffer(GL_ARRAY_BUFFER, line_vbo_);
        upload_stream(lines_.data(), lines_.size() * sizeof(LineVertex), line_capacity_);
        glUseProgram(flat_.id());
        glUniformMatrix4fv(flat_.uniform("u_view_proj"), 1, GL_FALSE, vp.data());
        set_fog_uniforms(flat_, horizon, cam, eye);
        // Lines write depth, unlike the other blended things, so one behind another is hidden once
        // the nearer is drawn.
        glDepthMask(GL_TRUE);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(lines_.size()));
        ++stats.draw_calls;
    }
    pass_end("lines");

    // Depth writes have to be on for the next clear to work. Depth test and blending are left off
    // for whatever draws after the scene, and the winding goes back to the ordinary one after a
    // mirror.
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glFrontFace(GL_CW);
    glBindVertexArray(0);
}

} // namespace kerbside::render
