// Draws a scene's 3D content: the shown meshes (primitive shapes and composed models) from the
// shown camera with the highest depth, lit by the first shown light, under a sky that fades to
// the horizon, with fog to the horizon's colour and lines. Everything is read from the scene
// graph each frame; the shapes live on the GPU once, what the camera cannot see is left out, and
// every instance of a frame goes up in one buffer, drawn one instanced call per batch.
//
// Two looks: low lights each vertex and lays a soft blob under each object; high adds sky and
// ground ambient, casts real sun shadows from a shadow map fitted to what the camera sees
// (looked up per pixel), lights paint and glass with a highlight per pixel, and puts a glow
// around lit lamps. What stands still is drawn into the shadow map once, in an area around the
// camera that is kept while the view stays in it; only what moves is drawn every frame.
#pragma once

#include "platform/runtime/components.hpp"
#include "platform/runtime/scene.hpp"
#include "render/blob_ground.hpp"
#include "render/gl.hpp"
#include "render/shadow_cache.hpp"
#include "render/shapes.hpp"
#include "render/sky_cover.hpp"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kerbside {
class DiagnosticLog;
}

namespace kerbside::render {

class PictureCache;

enum class Quality { Low, High };

struct SceneStats {
    int objects = 0; // meshes drawn (a model counts once)
    int draw_calls = 0;
    bool camera = false;
};

class SceneRenderer {
public:
    // Planes of a view volume, each {a, b, c, d} with a*x + b*y + c*z + d >= 0 inside.
    using Planes = std::array<std::array<float, 4>, 6>;

    SceneRenderer(const GlFlavour& flavour, PictureCache& pictures, DiagnosticLog* log);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Clears to the camera's background and draws into a viewport of width x height pixels.
    SceneStats draw(const Scene& scene, int width, int height);

    void set_quality(Quality q) { quality_ = q; }
    Quality quality() const { return quality_; }

    // A shape's vertices and triangles on the GPU.
    struct GpuShape {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
    };

private:
    struct Instance {
        float pos[3];
        float emissive;
        float rot[4];
        float scale[3];
        float shine; // 0 matte .. 1 glass: the strength and tightness of the sun's highlight
        float color[4];
    };
    struct Halo {
        float pos[3];
        float size;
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
        bool caster; // casts a shadow-map shadow
        bool shiny;  // has a highlight: drawn with the costlier program at high quality
        std::vector<Instance> items;
        // Of a frame: what the camera sees near and far (drawn with a coarser mesh), each with
        // its place in the frame's instance buffer.
        std::vector<Instance> near, far;
        std::size_t near_at = 0, far_at = 0;
        // Round shapes middling on the screen, drawn with the middle mesh.
        std::vector<Instance> middle;
        std::size_t middle_at = 0;
        // The last near_slabs of `near` are slabs lying on the ground (roads, paint, pavements),
        // drawn after everything else stands, the highest first; `nearest` is how close the
        // rest comes to the eye, `slab_top` the highest slab's top.
        std::size_t near_slabs = 0;
        float nearest = 0, slab_top = 0;
        // Per half of the shadow map: the still casters drawn into its cached map (only in a
        // frame that draws it again) and the casters drawn over it this frame.
        std::array<std::vector<Instance>, 2> fixed, moving;
        std::array<std::size_t, 2> fixed_at{}, moving_at{};
    };
    // A half of the sun's shadow map: near the eye in fine texels, or the rest further on.
    struct ShadowPart {
        CachedShadowArea area;
        Mat4 vp{};
        std::array<std::array<float, 4>, 6> planes{};
        float texel_depth = 0; // a texel's width in the map's depth units
        bool redraw = false;   // its cached map is drawn again this frame
        // Else the texels of its cached map drawn again this frame: where a cached caster moved
        // away from or went, and where one that came to rest is added.
        std::vector<TexelRect> mend;
        std::vector<TexelRect> drawn; // texels the moving casters cover this frame
        Vec3 last_need;               // the centre of what the view needed the frame before
        bool has_last = false;
    };
    struct Pick {
        const Camera* camera = nullptr;
        Transform camera_world;
        const Object* camera_object = nullptr;
        const Light* light = nullptr;
        Transform light_world;
    };

    struct InsetView {
        const Camera* camera;
        Transform world;
        const Object* holder; // the camera's object
    };
    struct ViewBox {
        int x, y, w, h;
    };

    void walk(const Object& obj, const Transform& world, Pick& pick);
    // One view of the frame's gathered scene into its box: the main one plans and draws the
    // shadow map, a small one reads it.
    void draw_view(const Pick& pick, const Camera& cam, const Transform& camera_world, ViewBox box,
                   bool main, SceneStats& stats);
    void add_mesh(const Mesh& mesh, const Transform& world);
    void add_instance(Shape shape, GLuint texture, const Transform& t, Color c, bool emissive,
                      float shine, bool caster);
    void add_shadow(const Transform& world, float footprint_x, float footprint_z, float bottom,
                    int self = -1);
    void add_line(const Object& obj, const Transform& world);
    // Lays each blob on the surface its object stands on; leaves out those out of view or faded.
    void place_blobs(const Planes& view, Vec3 eye, float fog_end);
    void draw_sky_cells(const SkyView& view, Vec3 to_sun, SceneStats& stats);
    // What stands (nearest batch first when solid), the slabs that lie on the ground (highest
    // first), and the planes (narrowest first).
    enum class Layer { Things, Slabs, Planes };
    // Orders a batch's near instances for drawing and notes its slabs.
    void order_solid(Batch& b, Vec3 eye);
    void draw_batches(bool transparent, Layer layer, SceneStats& stats);
    void draw_list(const GpuShape& g, std::size_t at, std::size_t count, SceneStats& stats);
    bool ensure_shadow_map();
    void plan_shadows(Vec3 eye, Vec3 forward, float tan_half, float aspect, float reach_limit,
                      Vec3 to_sun);
    void draw_shadow_map(SceneStats& stats);
    void forget_shadows();
    static CasterKey key_of(Shape shape, const Instance& i);
    // With KERBSIDE_PASS_TIMES in the environment every pass is finished and timed, and the
    // averages go to standard error every 240 frames: a measuring aid, since it stalls the GL.
    void pass_start();
    void pass_end(const char* name);

    PictureCache& pictures_;
    DiagnosticLog* log_;
    Quality quality_ = Quality::High;
    GlProgram lit_, lit_textured_, shadow_, flat_;
    GlProgram pixel_, pixel_textured_, shiny_, shiny_textured_, depth_, sky_, sky_plain_, halo_;
    // The shapes, then coarser copies for far away (index + kShapeCount).
    static constexpr std::size_t kShapeCount = static_cast<std::size_t>(Shape::Model);
    std::array<GpuShape, 2 * kShapeCount> shapes_{};
    // The middle meshes of round shapes (the others' stay empty).
    std::array<GpuShape, kShapeCount> middle_shapes_{};
    GLuint sky_vao_ = 0, halo_vao_ = 0, halo_vbo_ = 0;
    std::size_t halo_capacity_ = 0;
    std::vector<Halo> halos_;
    // The map the pixels read (still and moving casters), and the cached one of the still
    // casters alone it is restored from; each two squares of shadow_size_ side by side.
    GLuint shadow_fbo_ = 0, shadow_tex_ = 0, still_fbo_ = 0, still_tex_ = 0;
    int shadow_size_ = 0;
    bool shadow_failed_ = false;
    std::array<ShadowPart, 2> shadow_parts_;
    StillCasters still_casters_;
    std::vector<int> caster_still_;           // of the frame's casters, in batch order
    std::vector<std::uint8_t> caster_cached_; // a bit per half: held by its cached map
    // Of the pass being drawn: plain and textured, matte and shiny.
    std::array<const GlProgram*, 4> programs_{};
    GLuint instance_vbo_ = 0, shadow_vao_ = 0, shadow_quad_ = 0, shadow_vbo_ = 0;
    GLuint line_vao_ = 0, line_vbo_ = 0;
    std::size_t instance_capacity_ = 0, shadow_capacity_ = 0, line_capacity_ = 0;

    std::vector<InsetView> insets_;
    std::vector<Shadow> saved_shadows_;
    std::vector<FlatSurface> saved_surfaces_;
    std::vector<Halo> saved_halos_;
    bool main_shadows_ = false;

    std::vector<Batch> batches_;
    struct DrawOrder {
        float key;
        int kind; // bit 0 pictured, bit 1 shiny
        std::size_t batch;
    };
    std::vector<DrawOrder> order_;
    std::vector<Instance> upload_;
    std::vector<Shadow> shadows_;
    // Of each blob: its object's bottom, and the surface the object is itself (or -1).
    struct BlobSource {
        float bottom;
        int self;
    };
    std::vector<BlobSource> blob_sources_;
    std::vector<FlatSurface> surfaces_;
    std::vector<GroundPlane> ground_planes_;
    std::vector<char> sky_covered_, sky_sunny_;
    std::vector<LineVertex> lines_;
    struct PendingLine {
        const Object* obj;
        Transform world;
    };
    std::vector<PendingLine> pending_lines_;
    std::set<std::string, std::less<>> reported_models_;
    int objects_ = 0;
    bool time_passes_ = false;
    int timed_frames_ = 0;
    double pass_clock_ = 0;
    std::vector<std::pair<const char*, double>> pass_times_;
};

} // namespace kerbside::render
