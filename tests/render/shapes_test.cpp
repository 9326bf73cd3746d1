#include "render/shapes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kerbside::render {
namespace {

Vec3 at(const Vertex& v) {
    return {v.px, v.py, v.pz};
}

TEST(Shapes, PrimitivesAreUnitSizedWithOutwardTrianglesAndUnitNormals) {
    struct Case {
        Shape shape;
        Vec3 half; // half extents
    };
    const Case cases[] = {
        {Shape::Box, {0.5f, 0.5f, 0.5f}},           {Shape::Plane, {0.5f, 0, 0.5f}},
        {Shape::Cylinder, {0.5f, 0.5f, 0.5f}},      {Shape::Sphere, {0.5f, 0.5f, 0.5f}},
        {Shape::Capsule, {0.5f, 1.0f, 0.5f}},       {Shape::Cone, {0.5f, 0.5f, 0.5f}},
        {Shape::Bevel, {0.5f, 0.5f, 0.5f}},         {Shape::Tyre, {0.5f, 0.5f, 0.5f}},
        {Shape::Hull, {0.499f, 0.5f, 0.5f}},        {Shape::Cabin, {0.4936f, 0.5f, 0.5f}},
        {Shape::CabinSquare, {0.4936f, 0.5f, 0.5f}}};
    for (const Case& c : cases) {
        MeshData m = make_shape(c.shape);
        ASSERT_FALSE(m.indices.empty());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (const Vertex& v : m.vertices) {
            lo = {std::min(lo.x, v.px), std::min(lo.y, v.py), std::min(lo.z, v.pz)};
            hi = {std::max(hi.x, v.px), std::max(hi.y, v.py), std::max(hi.z, v.pz)};
            EXPECT_NEAR(length({v.nx, v.ny, v.nz}), 1.0f, 1e-3f);
        }
        EXPECT_NEAR(hi.x, c.half.x, 1e-3f);
        EXPECT_NEAR(-lo.x, c.half.x, 1e-3f);
        EXPECT_NEAR(hi.y, c.half.y, 1e-3f);
        EXPECT_NEAR(-lo.y, c.half.y, 1e-3f);
        EXPECT_NEAR(hi.z, c.half.z, 1e-3f);
        // Every triangle faces away from the middle of its (convex) shape: culling keeps the
        // outside.
        int inward = 0;
        for (std::size_t i = 0; i < m.indices.size(); i += 3) {
            Vec3 a = at(m.vertices.at(m.indices[i])), b = at(m.vertices.at(m.indices[i + 1])),
                 d = at(m.vertices.at(m.indices[i + 2]));
            Vec3 face = cross(b - a, d - a);
            Vec3 middle = (a + b + d) * (1.0f / 3);
            Vec3 out = c.shape == Shape::Plane ? Vec3{0, 1, 0} : middle;
            if (dot(face, out) <= 0) ++inward;
        }
        EXPECT_EQ(inward, 0) << "shape " << static_cast<int>(c.shape);
    }
    EXPECT_TRUE(make_shape(Shape::Model).vertices.empty());
    // The rim is not convex (spokes in a ring), but fills the same unit and has unit normals.
    MeshData rim = make_shape(Shape::Rim);
    ASSERT_FALSE(rim.indices.empty());
    float reach = 0;
    for (const Vertex& v : rim.vertices) {
        reach = std::max({reach, std::abs(v.px), std::hypot(v.py, v.pz)});
        EXPECT_NEAR(length({v.nx, v.ny, v.nz}), 1.0f, 1e-3f);
    }
    EXPECT_NEAR(reach, 0.5f, 1e-3f);
}

TEST(Shapes, MiddleMeshesFillTheSameUnitWithFewerTrianglesThanTheFullOnes) {
    auto extents = [](const MeshData& m) {
        Vec3 hi{0, 0, 0};
        for (const Vertex& v : m.vertices)
            hi = {std::max(hi.x, std::abs(v.px)), std::max(hi.y, std::abs(v.py)),
                  std::max(hi.z, std::abs(v.pz))};
        return hi;
    };
    for (Shape s :
         {Shape::Cylinder, Shape::Sphere, Shape::Capsule, Shape::Cone, Shape::Tyre, Shape::Rim}) {
        ASSERT_TRUE(has_middle_shape(s));
        MeshData full = make_shape(s), middle = make_middle_shape(s), coarse = make_shape(s, true);
        EXPECT_LT(middle.indices.size(), full.indices.size()) << static_cast<int>(s);
        EXPECT_GT(middle.indices.size(), coarse.indices.size()) << static_cast<int>(s);
        Vec3 a = extents(full), b = extents(middle);
        EXPECT_NEAR(a.x, b.x, 1e-3f) << static_cast<int>(s);
        EXPECT_NEAR(a.y, b.y, 1e-3f) << static_cast<int>(s);
        EXPECT_NEAR(a.z, b.z, 1e-3f) << static_cast<int>(s);
        for (const Vertex& v : middle.vertices)
            EXPECT_NEAR(length({v.nx, v.ny, v.nz}), 1.0f, 1e-3f);
    }
    EXPECT_FALSE(has_middle_shape(Shape::Box));
    EXPECT_FALSE(has_middle_shape(Shape::Plane));
}

TEST(Shapes, APictureOnABoxReadsUprightFromOutside) {
    MeshData m = make_shape(Shape::Box);
    // The face towards a camera looking down +Z: the picture's left column is at -X, its top row
    // at +Y. The right-hand face (+X): its left column is nearer the camera (-Z).
    int checked = 0;
    for (const Vertex& v : m.vertices) {
        if (v.nz < -0.5f) {
            EXPECT_EQ(v.u, v.px < 0 ? 0.0f : 1.0f);
            EXPECT_EQ(v.v, v.py > 0 ? 0.0f : 1.0f);
            ++checked;
        } else if (v.nx > 0.5f) {
            EXPECT_EQ(v.u, v.pz < 0 ? 0.0f : 1.0f);
            EXPECT_EQ(v.v, v.py > 0 ? 0.0f : 1.0f);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 8);
}

TEST(Shapes, ModelsStandOnTheirOriginAndUnknownNamesAreNotFound) {
    for (const char* name :
         {"car", "traffic_light", "sign", "character", "barrier", "cone", "stop_sign", "round_sign",
          "tree_round", "tree_tall", "tree_pine", "lamp_post"}) {
        const Model* m = find_model(name);
        ASSERT_NE(m, nullptr) << name;
        ASSERT_FALSE(m->parts.empty()) << name;
        float lowest = 1e9f;
        for (const ModelPart& p : m->parts)
            for (const Vertex& v : make_shape(p.shape).vertices)
                lowest = std::min(lowest, p.local.apply(at(v)).y);
        EXPECT_NEAR(lowest, 0.0f, 0.02f) << name;
        EXPECT_GT(m->footprint_x, 0) << name;
    }
    EXPECT_EQ(find_model("spaceship"), nullptr);
}

// The faces that carry a material's picture on the signs: seen from in front (+Z), the picture's
// right runs to the viewer's right (-X in our left-handed world) and its top is up.
TEST(Shapes, ASignsPictureReadsUprightFromTheRoad) {
    for (const char* name : {"sign", "stop_sign", "round_sign"}) {
        const Model* m = find_model(name);
        ASSERT_NE(m, nullptr) << name;
        int faces = 0;
        for (const ModelPart& p : m->parts) {
            if (!p.use_material) continue;
            MeshData mesh = make_shape(p.shape);
            // The front: the vertices whose normal turns towards +Z once the part is placed.
            std::vector<std::pair<Vec3, Vertex>> front;
            for (const Vertex& v : mesh.vertices) {
                Vec3 n = p.local.rotation.rotate({v.nx, v.ny, v.nz});
                if (n.z > 0.99f) front.push_back({p.local.apply(at(v)), v});
            }
            ASSERT_GE(front.size(), 3u) << name;
            ++faces;
            // Across the face, u grows towards -X and v grows downwards.
            for (const auto& [a, va] : front)
                for (const auto& [b, vb] : front) {
                    if (a.x - b.x > 0.05f) {
                        EXPECT_LT(va.u, vb.u) << name;
                    }
                    if (a.y - b.y > 0.05f) {
                        EXPECT_LT(va.v, vb.v) << name;
                    }
                }
        }
        EXPECT_EQ(faces, 1) << name << ": one face carries the picture";
    }
}

} // namespace
} // namespace kerbside::render
