// Small value types for positions, rotations and colours. Single precision, like the physics.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kerbside {

struct Vec2 {
    float x = 0, y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vec2, Vec2) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    // Multiplies component by component; Transform uses it to apply and combine scales.
    friend Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    friend Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }
    friend bool operator==(Vec3, Vec3) = default;
};

inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) {
    return std::sqrt(dot(a, a));
}
inline Vec3 normalized(Vec3 a) {
    float l = length(a);
    return l > 0 ? a * (1.0f / l) : Vec3{};
}
// `v` kept within [lo, hi]; a value that is no number (NaN, infinite) counts as 0, so that a broken
// input cannot reach the physics.
inline float clamp_finite(float v, float lo, float hi) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f;
}
inline float clamp_unit(float v) {
    return clamp_finite(v, 0, 1);
}

inline Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * t;
}

// Unit quaternion; identity by default.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    // Compares components exactly: q and -q turn a vector the same way but are unequal here.
    friend bool operator==(Quat, Quat) = default;

    // Hamilton product: the result rotates by b first, then by a. The order matters.
    friend Quat operator*(Quat a, Quat b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    // Expands q * v * conjugate(q) into two cross products, which holds only for unit length.
    // Example: 90 degrees around +Y has y = w = 0.707, so (0, 0, 1) gives t = (1.414, 0, 0) and
    // the result (1, 0, 0).
    Vec3 rotate(Vec3 v) const {
        Vec3 u{x, y, z};
        Vec3 t = cross(u, v) * 2.0f;
        return v + t * w + cross(u, t);
    }
    // Equals the inverse only while the quaternion has unit length; Object::set_world relies on
    // that to undo a parent's rotation.
    Quat conjugate() const { return {-x, -y, -z, w}; }

    static Quat axis_angle(Vec3 axis, float radians) {
        Vec3 a = normalized(axis);
        // A quaternion holds half the angle, because rotate() applies it from both sides.
        float s = std::sin(radians * 0.5f);
        return {a.x * s, a.y * s, a.z * s, std::cos(radians * 0.5f)};
    }
    // Euler angles in degrees, applied as Z, then X, then Y (yaw last), the usual order for scene
    // files.
    static Quat euler_degrees(Vec3 deg) {
        constexpr float k = 3.14159265358979f / 180.0f;
        return axis_angle({0, 1, 0}, deg.y * k) * axis_angle({1, 0, 0}, deg.x * k) *
               axis_angle({0, 0, 1}, deg.z * k);
    }
    // Heading around +Y in degrees, 0 looking down +Z.
    float yaw_degrees() const {
        // Turns the forward axis and measures where it lands, so roll around that axis has no
        // effect. A forward of (1, 0, 0) gives 90; results lie between -180 and 180.
        Vec3 f = rotate({0, 0, 1});
        return std::atan2(f.x, f.z) * 180.0f / 3.14159265358979f;
    }
};

Quat slerp(Quat a, Quat b, float t);

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(Color, Color) = default;
    static Color rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
};
inline Color lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// Axis-aligned rectangle in UI reference pixels: x right, y down.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    // Left and top edges count as inside, right and bottom do not, so rectangles that share an
    // edge never both claim a point on it.
    bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
    Vec2 centre() const { return {x + w * 0.5f, y + h * 0.5f}; }
    friend bool operator==(Rect, Rect) = default;
};

struct Transform {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};

    // Scale comes first, in the object's own axes, then rotation, then translation.
    Vec3 apply(Vec3 p) const { return position + rotation.rotate(p * scale); }
    // Matches applying child and then parent while the parent's scale is uniform. Uneven scale
    // over a rotated child would need shear, which these fields cannot hold.
    friend Transform operator*(const Transform& parent, const Transform& child) {
        return {parent.apply(child.position), parent.rotation * child.rotation,
                parent.scale * child.scale};
    }
};

} // namespace kerbside
