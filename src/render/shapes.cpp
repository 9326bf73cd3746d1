#include "render/shapes.hpp"

#include "render/models_cars.hpp"
#include "render/models_scenery.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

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
    // A flat convex polygon, its normal turned to face `outward`, pictures laid on it the way
    // box() lays them on the face it mostly faces.
    void flat(std::initializer_list<Vec3> corners, Vec3 outward) {
        std::vector<Vec3> p(corners);
        Vec3 n{};
        for (std::size_t i = 0; i < p.size(); ++i) // Newell: robust for any corner order
            n += cross(p[i], p[(i + 1) % p.size()]);
        n = normalized(n);
        if (dot(n, outward) < 0) n = -n;
        if (dot(n, n) < 0.5f) return;
        auto first = static_cast<std::uint16_t>(data_.vertices.size());
        for (Vec3 c : p) {
            auto [u, v] = box_uv(c, n);
            vertex(c, n, u, v);
        }
        for (std::size_t i = 1; i + 1 < p.size(); ++i)
            triangle(first, static_cast<std::uint16_t>(first + i),
                     static_cast<std::uint16_t>(first + i + 1));
    }
    // A surface turned about the X axis: `profile` is (x, radius) pairs; each piece between two
    // points is shaded smooth with its neighbour where they meet at less than 50 degrees.
    void lathe_x(const std::vector<std::pair<float, float>>& profile, int segments) {
        std::vector<Vec3> seg_n; // per piece, in (x, r) as (nx, nr, 0)
        for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
            float dx = profile[i + 1].first - profile[i].first;
            float dr = profile[i + 1].second - profile[i].second;
            seg_n.push_back(normalized(Vec3{dr, -dx, 0}));
        }
        // Outward: the piece's normal points away from the axis on the tread.
        for (std::size_t i = 0; i < seg_n.size(); ++i) {
            float mid_r = 0.5f * (profile[i].second + profile[i + 1].second);
            float mid_x = 0.5f * (profile[i].first + profile[i + 1].first);
            if (seg_n[i].y * mid_r + seg_n[i].x * mid_x < 0) seg_n[i] = -seg_n[i];
        }
        auto blend = [&](std::size_t piece, std::size_t other) {
            if (other >= seg_n.size() || dot(seg_n[piece], seg_n[other]) < 0.64f)
                return seg_n[piece];
            return normalized(seg_n[piece] + seg_n[other]);
        };
        for (std::size_t i = 0; i < seg_n.size(); ++i) {
            Vec3 n0 = blend(i, i - 1), n1 = blend(i, i + 1);
            auto [x0, r0] = profile[i];
            auto [x1, r1] = profile[i + 1];
            grid(segments, 1, [&](float u, float v) {
                float a = 2 * kPi * u;
                float x = v < 0.5f ? x0 : x1, r = v < 0.5f ? r0 : r1;
                Vec3 n = v < 0.5f ? n0 : n1;
                return std::pair{Vec3{x, r * std::cos(a), r * std::sin(a)},
                                 normalized(Vec3{n.x, n.y * std::cos(a), n.y * std::sin(a)})};
            });
        }
    }
    MeshData take() { return std::move(data_); }

    static std::pair<float, float> box_uv(Vec3 p, Vec3 n) {
        float ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
        if (ay >= ax && ay >= az) return {p.x + 0.5f, n.y > 0 ? 0.5f - p.z : 0.5f + p.z};
        if (ax >= az) return {n.x > 0 ? p.z + 0.5f : 0.5f - p.z, 0.5f - p.y};
        return {n.z > 0 ? 0.5f - p.x : p.x + 0.5f, 0.5f - p.y};
    }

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

// A box with its twelve edges cut off at `c` (of the unit size) and its corners with them.
MeshData bevel_box(float c) {
    Builder b;
    const float h = 0.5f, k = 0.5f - c;
    auto at = [](int axis, float a, int axis2, float b2, float rest_a, float rest_b) {
        // Puts a on `axis`, b2 on `axis2` and the rest on the third axis (rest_a, then rest_b
        // for the two ends of an edge).
        float v[3];
        int third = 3 - axis - axis2;
        v[axis] = a;
        v[axis2] = b2;
        v[third] = rest_a + rest_b;
        return Vec3{v[0], v[1], v[2]};
    };
    for (int axis = 0; axis < 3; ++axis)
        for (float s : {-1.0f, 1.0f}) {
            int u = (axis + 1) % 3, w = (axis + 2) % 3;
            auto p = [&](float a, float bb) {
                float v[3];
                v[axis] = s * h;
                v[u] = a;
                v[w] = bb;
                return Vec3{v[0], v[1], v[2]};
            };
            b.flat({p(-k, -k), p(k, -k), p(k, k), p(-k, k)}, p(0, 0));
            // The edge between this face and the next axis's faces.
            for (float t : {-1.0f, 1.0f}) {
                Vec3 a0 = at(axis, s * h, u, t * k, -k, 0), a1 = at(axis, s * h, u, t * k, k, 0);
                Vec3 b0 = at(axis, s * k, u, t * h, -k, 0), b1 = at(axis, s * k, u, t * h, k, 0);
                b.flat({a0, a1, b1, b0}, (a0 + b1) * 0.5f);
            }
        }
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f}) {
                Vec3 a{sx * h, sy * k, sz * k}, bb{sx * k, sy * h, sz * k},
                    cc{sx * k, sy * k, sz * h};
                b.flat({a, bb, cc}, Vec3{sx, sy, sz});
            }
    return b.take();
}

// A tyre about the X axis: 1 across, 1 wide, with rounded shoulders and closed sides.
MeshData tyre(int n) {
    Builder b;
    b.lathe_x({{0.5f, 0.0f},
               {0.5f, 0.36f},
               {0.46f, 0.45f},
               {0.36f, 0.5f},
               {-0.36f, 0.5f},
               {-0.46f, 0.45f},
               {-0.5f, 0.36f},
               {-0.5f, 0.0f}},
              n);
    return b.take();
}

// A wheel rim about the X axis, 1 across and 1 wide: an outer ring, five spokes and a hub; the
// tyre's dark side shows between the spokes, so a turning wheel reads as turning.
MeshData rim(int n, int spokes) {
    Builder b;
    b.lathe_x({{0.5f, 0.36f}, {0.5f, 0.5f}, {-0.5f, 0.5f}, {-0.5f, 0.36f}, {0.5f, 0.36f}}, n);
    b.lathe_x({{0.5f, 0.0f}, {0.5f, 0.12f}, {-0.5f, 0.12f}}, std::max(n / 2, 6));
    for (int i = 0; i < spokes; ++i) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(spokes);
        Vec3 out{0, std::cos(a), std::sin(a)}, side{0, -std::sin(a), std::cos(a)};
        auto p = [&](float x, float r, float s) { return Vec3{x, 0, 0} + out * r + side * s; };
        const float r0 = 0.1f, r1 = 0.4f, w0 = 0.07f, w1 = 0.045f, x0 = -0.3f, x1 = 0.3f;
        Vec3 c = p(0, 0.25f, 0);
        b.flat({p(x1, r0, -w0), p(x1, r1, -w1), p(x1, r1, w1), p(x1, r0, w0)}, {1, 0, 0});
        b.flat({p(x0, r0, -w0), p(x0, r1, -w1), p(x0, r1, w1), p(x0, r0, w0)}, {-1, 0, 0});
        b.flat({p(x0, r0, w0), p(x1, r0, w0), p(x1, r1, w1), p(x0, r1, w1)}, p(0, 0.25f, 1) - c);
        b.flat({p(x0, r0, -w0), p(x1, r0, -w0), p(x1, r1, -w1), p(x0, r1, -w1)},
               p(0, 0.25f, -1) - c);
    }
    return b.take();
}

// A body drawn across X from its side outline (z, y points going round, convex), the long
// edges cut off by `cut` and the sides leaning in by `lean` (of the width, over the height).
MeshData prism(std::initializer_list<std::pair<float, float>> outline, float cut, float lean) {
    Builder b;
    std::vector<std::pair<float, float>> p(outline);
    const std::size_t n = p.size();
    float cz = 0, cy = 0;
    for (auto [z, y] : p) {
        cz += z / static_cast<float>(n);
        cy += y / static_cast<float>(n);
    }
    // The outline drawn in by `cut` for the flat sides.
    std::vector<std::pair<float, float>> q(n);
    auto inward = [&](std::size_t i) {
        auto [z0, y0] = p[i];
        auto [z1, y1] = p[(i + 1) % n];
        float nz = -(y1 - y0), ny = z1 - z0;
        float l = std::sqrt(nz * nz + ny * ny);
        nz /= l;
        ny /= l;
        if (nz * (cz - z0) + ny * (cy - y0) < 0) nz = -nz, ny = -ny;
        return std::pair{nz, ny};
    };
    for (std::size_t i = 0; i < n; ++i) {
        auto [az, ay] = inward((i + n - 1) % n);
        auto [bz, by] = inward(i);
        float mz = az + bz, my = ay + by;
        float ml = std::sqrt(mz * mz + my * my);
        mz /= ml;
        my /= ml;
        float d = cut / std::max(mz * az + my * ay, 0.3f);
        q[i] = {p[i].first + mz * d, p[i].second + my * d};
    }
    auto half = [&](float y) { return 0.5f - lean * (y + 0.5f); };
    Vec3 centre{0, cy, cz};
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t j = (i + 1) % n;
        auto [pz0, py0] = p[i];
        auto [pz1, py1] = p[j];
        auto [qz0, qy0] = q[i];
        auto [qz1, qy1] = q[j];
        float w0 = half(py0) - cut, w1 = half(py1) - cut;
        Vec3 mid{0, 0.5f * (py0 + py1), 0.5f * (pz0 + pz1)};
        b.flat({{-w0, py0, pz0}, {w0, py0, pz0}, {w1, py1, pz1}, {-w1, py1, pz1}}, mid - centre);
        for (float s : {-1.0f, 1.0f}) {
            Vec3 a0{s * w0, py0, pz0}, a1{s * w1, py1, pz1};
            Vec3 b0{s * half(qy0), qy0, qz0}, b1{s * half(qy1), qy1, qz1};
            b.flat({a0, a1, b1, b0}, mid + Vec3{s * 0.5f, 0, 0} - centre);
        }
    }
    for (float s : {-1.0f, 1.0f}) {
        // The flat sides: fans over the drawn-in outline.
        for (std::size_t i = 1; i + 1 < n; ++i) {
            Vec3 a{s * half(q[0].second), q[0].second, q[0].first};
            Vec3 bb{s * half(q[i].second), q[i].second, q[i].first};
            Vec3 c{s * half(q[i + 1].second), q[i + 1].second, q[i + 1].first};
            b.flat({a, bb, c}, {s, 0, 0});
        }
    }
    return b.take();
}

// The lower body of a car: a flat floor, an upright nose and tail where the lamps sit, the
// bonnet falling to the nose.
MeshData hull() {
    return prism({{-0.47f, -0.5f},
                  {0.47f, -0.5f},
                  {0.5f, -0.38f},
                  {0.5f, 0.3f},
                  {0.44f, 0.42f},
                  {0.2f, 0.5f},
                  {-0.42f, 0.5f},
                  {-0.49f, 0.42f},
                  {-0.5f, 0.3f},
                  {-0.5f, -0.38f}},
                 0.05f, 0.02f);
}

// The glass house of a car: a raked windscreen at +Z and a sloping rear window (`square`: an
// upright tail, for hatch doors and estates), its sides leaning in.
MeshData cabin(bool square) {
    if (square)
        return prism({{-0.5f, -0.5f},
                      {0.5f, -0.5f},
                      {0.16f, 0.42f},
                      {0.08f, 0.5f},
                      {-0.43f, 0.5f},
                      {-0.48f, 0.42f}},
                     0.04f, 0.16f);
    return prism({{-0.5f, -0.5f},
                  {0.5f, -0.5f},
                  {0.16f, 0.42f},
                  {0.08f, 0.5f},
                  {-0.22f, 0.5f},
                  {-0.3f, 0.42f}},
                 0.04f, 0.16f);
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
    case Shape::Bevel:
        return coarse ? box() : bevel_box(0.12f);
    case Shape::Tyre:
        return tyre(coarse ? 8 : 16);
    case Shape::Rim:
        return rim(coarse ? 8 : 16, coarse ? 0 : 5);
    case Shape::Hull:
        return hull();
    case Shape::Cabin:
        return cabin(false);
    case Shape::CabinSquare:
        return cabin(true);
    case Shape::Model:
        break;
    }
    return {};
}

bool has_middle_shape(Shape shape) {
    switch (shape) {
    case Shape::Cylinder:
    case Shape::Sphere:
    case Shape::Capsule:
    case Shape::Cone:
    case Shape::Tyre:
    case Shape::Rim:
        return true;
    default:
        return false;
    }
}

MeshData make_middle_shape(Shape shape) {
    switch (shape) {
    case Shape::Cylinder:
        return cylinder(12);
    case Shape::Sphere:
        return sphere(16);
    case Shape::Capsule:
        return capsule(16);
    case Shape::Cone:
        return cone(12);
    case Shape::Tyre:
        return tyre(12);
    case Shape::Rim:
        return rim(12, 5);
    default:
        return make_shape(shape);
    }
}

const Model* find_model(std::string_view name) {
    if (const Model* car = find_car_model(name)) return car;
    return find_scenery_model(name);
}

ModelPart make_part(const PartRecipe& r) {
    ModelPart p;
    p.shape = r.shape;
    p.local.position = r.pos;
    p.local.rotation = r.rot;
    p.local.scale = r.scale;
    p.color = r.color;
    p.use_material = r.material;
    p.shine = r.shine;
    p.casts_shadow = r.shadow;
    return p;
}

} // namespace kerbside::render
