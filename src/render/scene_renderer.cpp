#include "render/scene_renderer.hpp"

#include "platform/services/diagnostic_log.hpp"
#include "render/picture_cache.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <typeinfo>

#if __has_include("platform/runtime/line.hpp")
#include "platform/runtime/line.hpp"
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

const char* kShadowFragment = R"(
in vec2 v_local;
in float v_alpha;
layout(location = 0) out vec4 o_color;
void main() {
    float d = dot(v_local, v_local);
    o_color = vec4(0.0, 0.0, 0.0, v_alpha * clamp(1.6 * (1.0 - d), 0.0, 1.0));
}
)";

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
    Vec3 r = cam.rotation.rotate({1, 0, 0});
    Vec3 u = cam.rotation.rotate({0, 1, 0});
    Vec3 f = cam.rotation.rotate({0, 0, 1});
    Vec3 p = cam.position;
    return {r.x, u.x, f.x, 0, r.y,        u.y,        f.y,        0,
            r.z, u.z, f.z, 0, -dot(r, p), -dot(u, p), -dot(f, p), 1};
}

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

void set_fog_uniforms(const GlProgram& p, Color fog, const Camera& cam, Vec3 eye) {
    float far_plane = cam.far_plane > cam.near_plane ? cam.far_plane : 600.0f;
    glUniform3f(p.uniform("u_fog_color"), fog.r, fog.g, fog.b);
    glUniform2f(p.uniform("u_fog"), far_plane * 0.35f, far_plane * 0.95f);
    glUniform3f(p.uniform("u_camera"), eye.x, eye.y, eye.z);
}

} // namespace

SceneRenderer::SceneRenderer(const GlFlavour& flavour, PictureCache& pictures, DiagnosticLog* log)
    : pictures_(pictures), log_(log) {
    lit_ = GlProgram(build_program(flavour, kLitVertex, kLitFragment, "lit"));
    const std::string textured = "#define TEXTURED 1\n";
    lit_textured_ = GlProgram(build_program(flavour, (textured + kLitVertex).c_str(),
                                            (textured + kLitFragment).c_str(), "lit"));
    shadow_ = GlProgram(build_program(flavour, kShadowVertex, kShadowFragment, "shadow"));
    flat_ = GlProgram(build_program(flavour, kFlatVertex, kFlatFragment, "line"));

    glGenBuffers(1, &instance_vbo_);
    const Shape kinds[] = {Shape::Box,    Shape::Plane,   Shape::Cylinder,
                           Shape::Sphere, Shape::Capsule, Shape::Cone};
    for (Shape s : kinds) {
        MeshData data = make_shape(s);
        GpuShape& g = shapes_[static_cast<std::size_t>(s)];
        glGenVertexArrays(1, &g.vao);
        glBindVertexArray(g.vao);
        glGenBuffers(1, &g.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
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
        for (GLuint a = 3; a <= 6; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
    }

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
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Shadow),
                          reinterpret_cast<void*>(offsetof(Shadow, pos)));
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Shadow),
                          reinterpret_cast<void*>(offsetof(Shadow, size)));
    glVertexAttribDivisor(2, 1);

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

SceneRenderer::~SceneRenderer() {
    for (auto& g : shapes_) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    glDeleteVertexArrays(1, &shadow_vao_);
    glDeleteVertexArrays(1, &line_vao_);
    const GLuint buffers[] = {instance_vbo_, shadow_quad_, shadow_vbo_, line_vbo_};
    glDeleteBuffers(4, buffers);
}

void SceneRenderer::add_instance(Shape shape, GLuint texture, const Transform& t, Color c,
                                 bool emissive) {
    bool transparent = c.a < 0.999f;
    Batch* batch = nullptr;
    for (auto& b : batches_)
        if (b.shape == shape && b.texture == texture && b.transparent == transparent) {
            batch = &b;
            break;
        }
    if (!batch) batch = &batches_.emplace_back(Batch{shape, texture, transparent, {}, 0});
    batch->items.push_back({{t.position.x, t.position.y, t.position.z},
                            emissive ? 1.0f : 0.0f,
                            {t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w},
                            {t.scale.x, t.scale.y, t.scale.z, 0},
                            {c.r, c.g, c.b, c.a}});
}

void SceneRenderer::add_shadow(const Transform& world, float footprint_x, float footprint_z,
                               float bottom) {
    float sx = std::abs(footprint_x * world.scale.x) * 1.3f;
    float sz = std::abs(footprint_z * world.scale.z) * 1.3f;
    // The ground itself and huge scenery cast no blob.
    if (sx > 40 || sz > 40 || sx * sz < 1e-4f) return;
    Vec3 f = world.rotation.rotate({0, 0, 1});
    float h = std::sqrt(f.x * f.x + f.z * f.z);
    float s = h > 1e-4f ? f.x / h : 0.0f, c = h > 1e-4f ? f.z / h : 1.0f;
    shadows_.push_back({{world.position.x, 0, world.position.z}, 0, {sx, sz}, s, c});
    shadow_bottoms_.push_back(bottom);
}

void SceneRenderer::add_mesh(const Mesh& mesh, const Transform& world, Pick& pick) {
    ++objects_;
    const Material* mat = mesh.material;
    Color colour = mat ? mat->color : Color{1, 1, 1, 1};
    GLuint tex =
        mat && !mat->picture.empty() ? pictures_.get(mat->picture.name).id : pictures_.white().id;
    if (mesh.shape != Shape::Model) {
        add_instance(mesh.shape, tex, world, colour, false);
        if (mesh.shape == Shape::Plane) {
            // The widest plane is the ground that blob shadows fall on.
            float area = std::abs(world.scale.x * world.scale.z);
            if (!pick.has_ground || area > pick.ground_area) {
                pick.has_ground = true;
                pick.ground_area = area;
                pick.ground_y = world.position.y;
            }
        } else if (mesh.casts_shadow) {
            add_shadow(world, 1, 1, world.position.y - 0.5f * std::abs(world.scale.y));
        }
        return;
    }
    const Model* model = find_model(mesh.model);
    if (!model) {
        if (reported_models_.find(mesh.model) == reported_models_.end()) {
            reported_models_.insert(mesh.model);
            std::string msg = "renderer: no model named \"" + mesh.model + "\" (drawn as a box)";
            if (log_) log_->write(msg);
        }
        add_instance(Shape::Box, tex, world, colour, false);
        if (mesh.casts_shadow)
            add_shadow(world, 1, 1, world.position.y - 0.5f * std::abs(world.scale.y));
        return;
    }
    for (const ModelPart& part : model->parts) {
        Transform t = world * part.local;
        Color c = part.use_material && mat ? mat->color : part.color;
        add_instance(part.shape, part.use_material ? tex : pictures_.white().id, t, c,
                     part.emissive);
    }
    if (mesh.casts_shadow)
        add_shadow(world, model->footprint_x, model->footprint_z, world.position.y);
}

void SceneRenderer::add_line(const Object& obj, const Transform& world) {
    pending_lines_.push_back({&obj, world});
}

void SceneRenderer::walk(const Object& obj, const Transform& world, Pick& pick) {
    for (const auto& c : obj.components()) {
        const Component& comp = *c;
        const std::type_info& type = typeid(comp);
        if (type == typeid(Mesh)) {
            add_mesh(static_cast<const Mesh&>(comp), world, pick);
        } else if (type == typeid(Camera)) {
            const auto& cam = static_cast<const Camera&>(comp);
            // Highest depth wins; on a tie the first in scene order stays.
            if (!pick.camera || cam.depth > pick.camera->depth) {
                pick.camera = &cam;
                pick.camera_world = world;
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

void SceneRenderer::draw_batches(bool transparent, bool planes, SceneStats& stats) {
    // Plain colours first, then pictures, each with its own program.
    for (int textured = 0; textured < 2; ++textured) {
        const GlProgram& program = textured ? lit_textured_ : lit_;
        bool used = false;
        for (const Batch& b : batches_) {
            if (b.transparent != transparent || b.items.empty() ||
                (b.shape == Shape::Plane) != planes ||
                (b.texture != pictures_.white().id) != (textured == 1))
                continue;
            if (!used) {
                glUseProgram(program.id());
                used = true;
            }
            const GpuShape& g = shapes_[static_cast<std::size_t>(b.shape)];
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
            auto base = b.offset * sizeof(Instance);
            glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(base + offsetof(Instance, pos)));
            glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(base + offsetof(Instance, rot)));
            glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(base + offsetof(Instance, scale)));
            glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(base + offsetof(Instance, color)));
            if (textured) glBindTexture(GL_TEXTURE_2D, b.texture);
            glDrawElementsInstanced(GL_TRIANGLES, g.count, GL_UNSIGNED_SHORT, nullptr,
                                    static_cast<GLsizei>(b.items.size()));
            ++stats.draw_calls;
        }
    }
}

SceneStats SceneRenderer::draw(const Scene& scene, int width, int height) {
    SceneStats stats;
    for (auto& b : batches_)
        b.items.clear();
    shadows_.clear();
    shadow_bottoms_.clear();
    lines_.clear();
    pending_lines_.clear();
    objects_ = 0;

    Pick pick;
    for (const Object* root : scene.roots())
        if (root->active()) walk(*root, root->local(), pick);
    stats.objects = objects_;

    glViewport(0, 0, width, height);
    Color bg = pick.camera ? pick.camera->background : Color{0.08f, 0.09f, 0.11f, 1};
    glClearColor(bg.r, bg.g, bg.b, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!pick.camera || width <= 0 || height <= 0) return stats;
    stats.camera = true;
    const Camera& cam = *pick.camera;

    float aspect = static_cast<float>(width) / static_cast<float>(height);
    Mat4 vp = multiply(projection(cam.fov_degrees, aspect, cam.near_plane, cam.far_plane),
                       view_matrix(pick.camera_world));
    Vec3 eye = pick.camera_world.position;

    // One upload for every instance of the frame, batch after batch.
    upload_.clear();
    for (auto& b : batches_) {
        // Solid things nearest first: what stands behind them then fails the depth test before
        // its pixels are shaded.
        if (!b.transparent && b.items.size() > 1) {
            auto far = [&](const Instance& i) {
                float dx = i.pos[0] - eye.x, dy = i.pos[1] - eye.y, dz = i.pos[2] - eye.z;
                return dx * dx + dy * dy + dz * dz;
            };
            std::sort(b.items.begin(), b.items.end(),
                      [&](const Instance& a, const Instance& c) { return far(a) < far(c); });
        }
        b.offset = upload_.size();
        upload_.insert(upload_.end(), b.items.begin(), b.items.end());
    }
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    std::size_t bytes = upload_.size() * sizeof(Instance);
    if (bytes > instance_capacity_) instance_capacity_ = std::max(bytes, instance_capacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity_), nullptr,
                 GL_STREAM_DRAW);
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), upload_.data());

    Vec3 to_sun{0.3f, 0.8f, -0.5f};
    Color sun{0.9f, 0.9f, 0.9f, 1}, ambient{0.4f, 0.4f, 0.45f, 1};
    if (pick.light) {
        to_sun = -pick.light_world.rotation.rotate({0, 0, 1});
        float k = pick.light->intensity;
        sun = {pick.light->color.r * k, pick.light->color.g * k, pick.light->color.b * k, 1};
        ambient = pick.light->ambient;
    }
    to_sun = normalized(to_sun);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Shapes are wound counter-clockwise about their outward normals in a left-handed world,
    // which the picture shows clockwise.
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);

    for (const GlProgram* p : {&lit_, &lit_textured_}) {
        glUseProgram(p->id());
        glUniformMatrix4fv(p->uniform("u_view_proj"), 1, GL_FALSE, vp.data());
        glUniform3f(p->uniform("u_light_dir"), to_sun.x, to_sun.y, to_sun.z);
        glUniform3f(p->uniform("u_light_color"), sun.r, sun.g, sun.b);
        glUniform3f(p->uniform("u_ambient"), ambient.r, ambient.g, ambient.b);
        set_fog_uniforms(*p, bg, cam, eye);
    }
    glUseProgram(lit_textured_.id());
    glUniform1i(lit_textured_.uniform("u_tex"), 0);
    glActiveTexture(GL_TEXTURE0);
    // The ground goes last, so what stands on it hides its pixels before they are shaded.
    draw_batches(false, false, stats);
    draw_batches(false, true, stats);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);

    if (pick.has_ground && !shadows_.empty()) {
        // A blob fades as its object rises off the ground.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < shadows_.size(); ++i) {
            float height_above = shadow_bottoms_[i] - pick.ground_y;
            if (height_above < -0.25f) continue;
            float a = 0.38f * std::clamp(1.0f - height_above / 6.0f, 0.0f, 1.0f);
            if (a <= 0.01f) continue;
            Shadow s = shadows_[i];
            s.pos[1] = pick.ground_y + 0.02f;
            s.alpha = a;
            shadows_[kept++] = s;
        }
        shadows_.resize(kept);
        if (kept) {
            glBindVertexArray(shadow_vao_);
            glBindBuffer(GL_ARRAY_BUFFER, shadow_vbo_);
            std::size_t sb = kept * sizeof(Shadow);
            if (sb > shadow_capacity_) shadow_capacity_ = std::max(sb, shadow_capacity_ * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shadow_capacity_), nullptr,
                         GL_STREAM_DRAW);
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(sb), shadows_.data());
            glUseProgram(shadow_.id());
            glUniformMatrix4fv(shadow_.uniform("u_view_proj"), 1, GL_FALSE, vp.data());
            set_fog_uniforms(shadow_, bg, cam, eye);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(-1, -4);
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(kept));
            glDisable(GL_POLYGON_OFFSET_FILL);
            ++stats.draw_calls;
        }
    }

    glEnable(GL_CULL_FACE);
    draw_batches(true, false, stats);
    draw_batches(true, true, stats);
    glDisable(GL_CULL_FACE);

#ifdef KERBSIDE_HAVE_LINE
    for (const PendingLine& pl : pending_lines_) {
        const Line* line = pl.obj->get<Line>();
        if (!line) continue;
        std::size_t n = line->point_count();
        float half = std::max(0.0f, line->width) * 0.5f;
        Color c = line->color;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            Vec3 a = line->point(i), b = line->point(i + 1);
            Vec3 along = b - a;
            Vec3 side = normalized(cross(along, (a + b) * 0.5f - eye));
            if (length(side) < 1e-6f) continue;
            side = side * half;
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
        std::size_t lb = lines_.size() * sizeof(LineVertex);
        if (lb > line_capacity_) line_capacity_ = std::max(lb, line_capacity_ * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(line_capacity_), nullptr,
                     GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(lb), lines_.data());
        glUseProgram(flat_.id());
        glUniformMatrix4fv(flat_.uniform("u_view_proj"), 1, GL_FALSE, vp.data());
        set_fog_uniforms(flat_, bg, cam, eye);
        glDepthMask(GL_TRUE);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(lines_.size()));
        ++stats.draw_calls;
    }

    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(0);
    return stats;
}

} // namespace kerbside::render
