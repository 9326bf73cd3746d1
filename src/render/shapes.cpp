#include "render/shapes.hpp"

#include <cmath>
#include <map>
#include <string>

namespace kerbside::render {

namespace {

constexpr float kPi = 3.14159265358979f;

class Builder {
public:
    std::uint16_t vertex(Vec3 p, Vec3 n, float u, float v) {
        data_.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, u, v});
        return static_cast<std::uint16_t>(data_.vertices.size() - 1);
    }
    // Orders the corners so the triangle faces the way its vertex normals point.
    void triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
        const auto& va = data_.vertices[a];
        const auto& vb = data_.vertices[b];
        const auto& vc = data_.vertices[c];
        Vec3 e1{vb.px - va.px, vb.py - va.py, vb.pz - va.pz};
        Vec3 e2{vc.px - va.px, vc.py - va.py, vc.pz - va.pz};
        Vec3 n{va.nx + vb.nx + vc.nx, va.ny + vb.ny + vc.ny, va.nz + vb.nz + vc.nz};
        Vec3 f = cross(e1, e2);
        if (dot(f, f) < 1e-14f) return; // the pole of a sphere: nothing to draw
        if (dot(f, n) < 0) std::swap(b, c);
        data_.indices.insert(data_.indices.end(), {a, b, c});
    }
    void quad(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
    // A surface of (rows x cols) quads from f(u, v) -> {position, normal}, u around, v along.
    template <class F>
    void grid(int cols, int rows, F&& f) {
        auto base = static_cast<std::uint16_t>(data_.vertices.size());
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c) {
                float u = static_cast<float>(c) / static_cast<float>(cols);
                float v = static_cast<float>(r) / static_cast<float>(rows);
                auto [p, n] = f(u, v);
                vertex(p, n, u, v);
            }
        auto at = [&](int r, int c) {
            return static_cast<std::uint16_t>(base + r * (cols + 1) + c);
        };
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                quad(at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c));
    }
    // A flat disc at height y facing `up` (+1) or down (-1).
    void disc(float y, float radius, float up, int segments) {
        auto centre = vertex({0, y, 0}, {0, up, 0}, 0.5f, 0.5f);
        auto first = static_cast<std::uint16_t>(data_.vertices.size());
        for (int i = 0; i <= segments; ++i) {
            float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
            vertex({radius * std::cos(a), y, radius * std::sin(a)}, {0, up, 0},
                   0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
        }
        for (int i = 0; i < segments; ++i)
            triangle(centre, static_cast<std::uint16_t>(first + i),
                     static_cast<std::uint16_t>(first + i + 1));
    }
    MeshData take() { return std::move(data_); }

private:
    MeshData data_;
};

Vec3 around(float u, float radius, float y) {
    float a = 2 * kPi * u;
    return {radius * std::cos(a), y, radius * std::sin(a)};
}

MeshData box() {
    Builder b;
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (Vec3 n : normals) {
        // A picture reads upright from outside: up is +Y on the sides and +Z on top, and right
        // is the viewer's right in our left-handed world.
        Vec3 up = std::abs(n.y) > 0.5f ? Vec3{0, 0, n.y > 0 ? 1.0f : -1.0f} : Vec3{0, 1, 0};
        Vec3 right = cross(up, -n);
        Vec3 c = n * 0.5f;
        auto v0 = b.vertex(c - right * 0.5f + up * 0.5f, n, 0, 0);
        auto v1 = b.vertex(c + right * 0.5f + up * 0.5f, n, 1, 0);
        auto v2 = b.vertex(c + right * 0.5f - up * 0.5f, n, 1, 1);
        auto v3 = b.vertex(c - right * 0.5f - up * 0.5f, n, 0, 1);
        b.quad(v0, v1, v2, v3);
    }
    return b.take();
}

MeshData plane(int n) {
    Builder b;
    // A grid, not two triangles: fog is worked out at the corners, and the ground is wide.
    b.grid(n, n, [](float u, float v) {
        return std::pair{Vec3{u - 0.5f, 0, 0.5f - v}, Vec3{0, 1, 0}};
    });
    return b.take();
}

MeshData cylinder(int n) {
    Builder b;
    b.grid(n, 1, [](float u, float v) {
        Vec3 p = around(u, 0.5f, 0.5f - v);
        return std::pair{p, normalized({p.x, 0, p.z})};
    });
    b.disc(0.5f, 0.5f, 1, n);
    b.disc(-0.5f, 0.5f, -1, n);
    return b.take();
}

MeshData cone(int n) {
    Builder b;
    // The side's normal leans up by the slope: 1 across, 1 high.
    const float lean = 0.5f / std::sqrt(1.25f);
    const float out = 1.0f / std::sqrt(1.25f);
    b.grid(n, 1, [&](float u, float v) {
        Vec3 p = around(u, 0.5f * v, 0.5f - v);
        Vec3 dir = around(u, 1, 0);
        return std::pair{p, normalized(Vec3{dir.x * out, lean, dir.z * out})};
    });
    b.disc(-0.5f, 0.5f, -1, n);
    return b.take();
}

MeshData sphere(int segments) {
    Builder b;
    b.grid(segments, segments * 2 / 3, [](float u, float v) {
        float lat = kPi * v;
        Vec3 n = around(u, std::sin(lat), std::cos(lat));
        return std::pair{n * 0.5f, n};
    });
    return b.take();
}

MeshData capsule(int segments) {
    Builder b;
    // Top cap, side, bottom cap: a sphere split at its equator and pulled 1 apart.
    b.grid(segments, segments / 3, [](float u, float v) {
        float lat = 0.5f * kPi * v;
        Vec3 n = around(u, std::sin(lat), std::cos(lat));
        return std::pair{n * 0.5f + Vec3{0, 0.5f, 0}, n};
    });
    b.grid(segments, 1, [](float u, float v) {
        Vec3 p = around(u, 0.5f, 0.5f - v);
        return std::pair{p, normalized({p.x, 0, p.z})};
    });
    b.grid(segments, segments / 3, [](float u, float v) {
        float lat = 0.5f * kPi + 0.5f * kPi * v;
        Vec3 n = around(u, std::sin(lat), std::cos(lat));
        return std::pair{n * 0.5f - Vec3{0, 0.5f, 0}, n};
    });
    return b.take();
}

ModelPart part(Shape s, Vec3 pos, Vec3 scale, Color c, bool material = false, bool emissive = false,
               Quat rot = {}) {
    ModelPart p;
    p.shape = s;
    p.local.position = pos;
    p.local.rotation = rot;
    p.local.scale = scale;
    p.color = c;
    p.use_material = material;
    p.emissive = emissive;
    return p;
}

std::map<std::string, Model, std::less<>> build_models() {
    const Color white{1, 1, 1, 1};
    const Color tyre = Color::rgba8(30, 30, 34);
    const Color dark = Color::rgba8(45, 48, 55);
    const Color glass = Color::rgba8(40, 55, 75);
    const Color metal = Color::rgba8(120, 125, 132);
    const Quat wheel_turn = Quat::axis_angle({0, 0, 1}, kPi / 2);
    std::map<std::string, Model, std::less<>> m;

    Model car;
    const Color paint = Color::rgba8(196, 44, 40);
    car.parts = {
        part(Shape::Box, {0, 0.65f, 0}, {1.8f, 0.6f, 4.2f}, paint, true),
        part(Shape::Box, {0, 1.2f, -0.3f}, {1.62f, 0.5f, 2.1f}, glass),
        part(Shape::Box, {0, 1.2f, -0.3f}, {1.5f, 0.56f, 1.9f}, paint, true),
        part(Shape::Box, {0, 1.5f, -0.3f}, {1.56f, 0.08f, 2.0f}, paint, true),
        part(Shape::Box, {0, 0.42f, 2.12f}, {1.84f, 0.18f, 0.16f}, dark),
        part(Shape::Box, {0, 0.42f, -2.12f}, {1.84f, 0.18f, 0.16f}, dark),
        part(Shape::Box, {-0.6f, 0.78f, 2.11f}, {0.36f, 0.14f, 0.04f}, Color::rgba8(255, 246, 200),
             false, false),
        part(Shape::Box, {0.6f, 0.78f, 2.11f}, {0.36f, 0.14f, 0.04f}, Color::rgba8(255, 246, 200),
             false, false),
        part(Shape::Box, {-0.62f, 0.78f, -2.11f}, {0.32f, 0.14f, 0.04f}, Color::rgba8(210, 30, 30),
             false, false),
        part(Shape::Box, {0.62f, 0.78f, -2.11f}, {0.32f, 0.14f, 0.04f}, Color::rgba8(210, 30, 30),
             false, false),
    };
    for (float x : {-0.86f, 0.86f})
        for (float z : {-1.35f, 1.35f}) {
            car.parts.push_back(part(Shape::Cylinder, {x, 0.36f, z}, {0.72f, 0.28f, 0.72f}, tyre,
                                     false, false, wheel_turn));
            car.parts.push_back(part(Shape::Cylinder, {x * 1.01f, 0.36f, z}, {0.4f, 0.28f, 0.4f},
                                     metal, false, false, wheel_turn));
        }
    car.footprint_x = 2.0f;
    car.footprint_z = 4.6f;
    m["car"] = car;

    Model light;
    light.parts = {
        part(Shape::Cylinder, {0, 1.5f, 0}, {0.14f, 3.0f, 0.14f}, dark),
        part(Shape::Box, {0, 3.4f, 0}, {0.5f, 1.3f, 0.4f}, Color::rgba8(30, 32, 36)),
        part(Shape::Sphere, {0, 3.8f, 0.2f}, {0.3f, 0.3f, 0.1f}, Color::rgba8(200, 40, 30), false,
             true),
        part(Shape::Sphere, {0, 3.4f, 0.2f}, {0.3f, 0.3f, 0.1f}, Color::rgba8(230, 160, 30), false,
             true),
        part(Shape::Sphere, {0, 3.0f, 0.2f}, {0.3f, 0.3f, 0.1f}, Color::rgba8(40, 190, 80), false,
             true),
    };
    light.footprint_x = light.footprint_z = 0.6f;
    m["traffic_light"] = light;

    Model sign;
    sign.parts = {
        part(Shape::Cylinder, {0, 1.1f, 0}, {0.08f, 2.2f, 0.08f}, metal),
        part(Shape::Box, {0, 2.3f, 0.05f}, {0.9f, 0.9f, 0.05f}, white, true),
        part(Shape::Box, {0, 2.3f, 0.02f}, {0.92f, 0.92f, 0.03f}, metal),
    };
    sign.footprint_x = sign.footprint_z = 0.5f;
    m["sign"] = sign;

    Model person;
    const Color skin = Color::rgba8(236, 196, 160);
    const Color trousers = Color::rgba8(40, 52, 90);
    const Color shirt = Color::rgba8(60, 120, 200);
    person.parts = {
        part(Shape::Box, {-0.12f, 0.42f, 0}, {0.18f, 0.84f, 0.22f}, trousers),
        part(Shape::Box, {0.12f, 0.42f, 0}, {0.18f, 0.84f, 0.22f}, trousers),
        part(Shape::Box, {0, 1.17f, 0}, {0.5f, 0.68f, 0.28f}, shirt, true),
        part(Shape::Box, {-0.33f, 1.15f, 0}, {0.14f, 0.64f, 0.16f}, shirt, true),
        part(Shape::Box, {0.33f, 1.15f, 0}, {0.14f, 0.64f, 0.16f}, shirt, true),
        part(Shape::Sphere, {0, 1.7f, 0}, {0.32f, 0.34f, 0.32f}, skin),
    };
    person.footprint_x = 0.7f;
    person.footprint_z = 0.5f;
    m["character"] = person;

    Model barrier;
    barrier.parts = {
        part(Shape::Box, {-1.0f, 0.5f, 0}, {0.12f, 1.0f, 0.12f}, metal),
        part(Shape::Box, {1.0f, 0.5f, 0}, {0.12f, 1.0f, 0.12f}, metal),
        part(Shape::Box, {0, 0.85f, 0}, {2.2f, 0.16f, 0.08f}, Color::rgba8(210, 40, 40), true),
        part(Shape::Box, {0, 0.45f, 0}, {2.2f, 0.16f, 0.08f}, Color::rgba8(210, 40, 40), true),
    };
    barrier.footprint_x = 2.3f;
    barrier.footprint_z = 0.4f;
    m["barrier"] = barrier;

    Model cone;
    const Color orange = Color::rgba8(240, 110, 20);
    cone.parts = {
        part(Shape::Box, {0, 0.025f, 0}, {0.5f, 0.05f, 0.5f}, orange),
        part(Shape::Cone, {0, 0.4f, 0}, {0.4f, 0.7f, 0.4f}, orange, true),
        part(Shape::Cylinder, {0, 0.4f, 0}, {0.21f, 0.1f, 0.21f}, white),
    };
    cone.footprint_x = cone.footprint_z = 0.5f;
    m["cone"] = cone;
    return m;
}

} // namespace

MeshData make_shape(Shape shape, bool coarse) {
    switch (shape) {
    case Shape::Box:
        return box();
    case Shape::Plane:
        return plane(coarse ? 4 : 12);
    case Shape::Cylinder:
        return cylinder(coarse ? 8 : 24);
    case Shape::Sphere:
        return sphere(coarse ? 9 : 24);
    case Shape::Capsule:
        return capsule(coarse ? 9 : 24);
    case Shape::Cone:
        return cone(coarse ? 8 : 24);
    case Shape::Model:
        break;
    }
    return {};
}

const Model* find_model(std::string_view name) {
    static const auto models = build_models();
    auto it = models.find(name);
    return it == models.end() ? nullptr : &it->second;
}

} // namespace kerbside::render
