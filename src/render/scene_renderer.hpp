// Draws a scene's 3D content: the shown meshes (primitive shapes and composed models) from the
// shown camera with the highest depth, lit by the first shown light, with blob shadows on the
// ground, lines and fog towards the horizon. Everything is read from the scene graph each frame;
// the shapes live on the GPU once, and every instance of a frame goes up in one buffer, drawn
// one instanced call per (shape, picture) batch.
#pragma once

#include "platform/runtime/components.hpp"
#include "platform/runtime/scene.hpp"
#include "render/gl.hpp"
#include "render/shapes.hpp"

#include <array>
#include <set>
#include <string>
#include <vector>

namespace kerbside {
class DiagnosticLog;
}

namespace kerbside::render {

class PictureCache;

struct SceneStats {
    int objects = 0; // meshes drawn (a model counts once)
    int draw_calls = 0;
    bool camera = false;
};

class SceneRenderer {
public:
    SceneRenderer(const GlFlavour& flavour, PictureCache& pictures, DiagnosticLog* log);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Clears to the camera's background and draws into a viewport of width x height pixels.
    SceneStats draw(const Scene& scene, int width, int height);

private:
    struct Instance {
        float pos[3];
        float emissive;
        float rot[4];
        float scale[4];
        float color[4];
    };
    struct Shadow {
        float pos[3];
        float alpha;
        float size[2];
        float yaw_sin, yaw_cos;
    };
    struct LineVertex {
        float pos[3];
        float color[4];
    };
    struct Batch {
        Shape shape;
        GLuint texture;
        bool transparent;
        std::vector<Instance> items;
        std::size_t offset = 0;
    };
    struct GpuShape {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
    };
    struct Pick {
        const Camera* camera = nullptr;
        Transform camera_world;
        const Light* light = nullptr;
        Transform light_world;
        float ground_y = 0, ground_area = 0;
        bool has_ground = false;
    };

    void walk(const Object& obj, const Transform& world, Pick& pick);
    void add_mesh(const Mesh& mesh, const Transform& world, Pick& pick);
    void add_instance(Shape shape, GLuint texture, const Transform& t, Color c, bool emissive);
    void add_shadow(const Transform& world, float footprint_x, float footprint_z, float bottom);
    void add_line(const Object& obj, const Transform& world);
    void draw_batches(bool transparent, bool planes, SceneStats& stats);

    PictureCache& pictures_;
    DiagnosticLog* log_;
    GlProgram lit_, lit_textured_, shadow_, flat_;
    std::array<GpuShape, 6> shapes_{};
    GLuint instance_vbo_ = 0, shadow_vao_ = 0, shadow_quad_ = 0, shadow_vbo_ = 0;
    GLuint line_vao_ = 0, line_vbo_ = 0;
    std::size_t instance_capacity_ = 0, shadow_capacity_ = 0, line_capacity_ = 0;

    std::vector<Batch> batches_;
    std::vector<Instance> upload_;
    std::vector<Shadow> shadows_;
    std::vector<float> shadow_bottoms_;
    std::vector<LineVertex> lines_;
    struct PendingLine {
        const Object* obj;
        Transform world;
    };
    std::vector<PendingLine> pending_lines_;
    std::set<std::string, std::less<>> reported_models_;
    int objects_ = 0;
};

} // namespace kerbside::render
