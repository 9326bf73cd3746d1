// The car and figure models: lamps that sit on every body, five bodies that differ, wheels where
// the model says, limbs that hang from their joints, a driver seated in each car.
#include "render/models_cars.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kerbside::render {
namespace {

using nlohmann::json;

struct Triangle {
    Vec3 a, b, c;
};

std::vector<Triangle> triangles_of(const Model& m) {
    std::vector<Triangle> out;
    for (const ModelPart& p : m.parts) {
        MeshData mesh = make_shape(p.shape);
        auto at = [&](std::uint16_t i) {
            const Vertex& v = mesh.vertices.at(i);
            return p.local.apply({v.px, v.py, v.pz});
        };
        for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
            out.push_back({at(mesh.indices[i]), at(mesh.indices[i + 1]), at(mesh.indices[i + 2])});
    }
    return out;
}

// The nearest distance along `dir` (unit) from `from` at which the ray meets a triangle.
std::optional<float> cast(const std::vector<Triangle>& tris, Vec3 from, Vec3 dir) {
    std::optional<float> best;
    for (const Triangle& t : tris) {
        Vec3 e1 = t.b - t.a, e2 = t.c - t.a, p = cross(dir, e2);
        float det = dot(e1, p);
        if (std::abs(det) < 1e-9f) continue;
        Vec3 s = from - t.a;
        float u = dot(s, p) / det;
        if (u < 0 || u > 1) continue;
        Vec3 q = cross(s, e1);
        float v = dot(dir, q) / det;
        if (v < 0 || u + v > 1) continue;
        float d = dot(e2, q) / det;
        if (d >= 0 && (!best || d < *best)) best = d;
    }
    return best;
}

json read_template(const std::string& name) {
    std::ifstream in(std::string(KERBSIDE_ASSETS) + "/templates/" + name + ".json");
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str(), nullptr, true, true);
}

const json& child(const json& obj, const std::string& name) {
    for (const json& c : obj.at("children"))
        if (c.value("name", "") == name) return c;
    throw std::runtime_error("no child " + name);
}

Vec3 position(const json& obj) {
    const json& p = obj.at("position");
    return {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
}

const char* const kCars[] = {"car_1", "car_2", "car_3", "car_4", "car_5"};

TEST(CarModels, EveryLampOfTheCarSitsOnItsBodyNeitherFloatingNorBuried) {
    const json lights = read_template("car_lights");
    struct Lamp {
        std::string what;
        Vec3 at;
        Vec3 into; // towards the body
    };
    std::vector<Lamp> shared;
    for (const char* side : {"LampL", "LampR"}) {
        shared.push_back({std::string("head ") + side,
                          position(child(child(lights, "HeadLight"), side)),
                          {0, 0, -1}});
        shared.push_back({std::string("brake ") + side,
                          position(child(child(lights, "BrakeLights"), side)),
                          {0, 0, 1}});
    }
    for (const char* name : kCars) {
        const json car = read_template(name);
        // The driven car draws its wheels apart, so that they turn.
        const std::string model = car.at("mesh").at("model");
        ASSERT_EQ(model, std::string(name) + "_body");
        std::vector<Lamp> lamps = shared;
        for (const json& c : car.at("children"))
            if (c.value("template", "") == "car_lights")
                lamps.push_back(
                    {"high brake", position(child(child(c, "BrakeLights"), "High")), {0, 0, 1}});
        ASSERT_EQ(lamps.size(), 5u) << name << ": its high brake light is placed for its body";
        const auto tris = triangles_of(*find_car_model(model));
        for (const Lamp& l : lamps) {
            auto in = cast(tris, l.at, l.into);
            ASSERT_TRUE(in) << name << " " << l.what << " faces no body";
            EXPECT_LT(*in, 0.12f) << name << " " << l.what << " floats off the body";
            EXPECT_FALSE(cast(tris, l.at, -l.into)) << name << " " << l.what << " is buried";
        }
    }
}

// The roof line seen from the side: the body's top at x = 0 every 20 cm along it.
std::vector<float> roof_line(const Model& m) {
    const auto tris = triangles_of(m);
    std::vector<float> line;
    for (float z = -2.0f; z <= 2.0f; z += 0.2f) {
        auto d = cast(tris, {0, 5, z}, {0, -1, 0});
        line.push_back(d ? 5 - *d : 0);
    }
    return line;
}

TEST(CarModels, TheFiveCarsHaveOutlinesOfTheirOwnAndWheelsWhereTheySay) {
    std::vector<std::vector<float>> lines;
    for (const char* name : kCars) {
        const Model* m = find_car_model(name);
        ASSERT_NE(m, nullptr) << name;
        lines.push_back(roof_line(*m));
        // The wheels stand on the ground under the body, inside its width and length.
        const WheelPlacement* w = car_wheels(name);
        ASSERT_NE(w, nullptr) << name;
        const auto tris = triangles_of(*m);
        for (const Vec3& c : w->centre) {
            EXPECT_NEAR(c.y, w->radius, 1e-4f) << name;
            EXPECT_LT(std::abs(c.x), 0.9f) << name;
            EXPECT_LT(std::abs(c.z), 2.1f) << name;
            // Straight down from the wheel's centre the tyre ends at the ground.
            auto d = cast(tris, c, {0, -1, 0});
            ASSERT_TRUE(d) << name;
            // From the side the rim is the first thing seen, not the arch in front of it.
            const float side = c.x < 0 ? -1.0f : 1.0f;
            auto seen = cast(tris, {side * 3, c.y + 0.5f * w->radius, c.z}, {-side, 0, 0});
            ASSERT_TRUE(seen) << name;
            EXPECT_GT(3 - *seen, 0.91f) << name << ": the rim is hidden";
        }
        // The driven car's vehicle turns its wheels where the model draws them, at their size.
        const json car = read_template(name);
        const json& vehicle = car.at("vehicle");
        EXPECT_NEAR(vehicle.value("wheel_radius", 0.35f), w->radius, 1e-4f) << name;
        const char* const objects[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
        for (int i = 0; i < 4; ++i) {
            const json& hard_point = vehicle.at("wheels").at(i);
            EXPECT_NEAR(hard_point[0].get<float>(), w->centre[i].x, 1e-4f) << name;
            EXPECT_NEAR(hard_point[2].get<float>(), w->centre[i].z, 1e-4f) << name;
            EXPECT_EQ(vehicle.at("wheel_objects").at(i), objects[i]) << name;
            Vec3 drawn = position(child(car, objects[i]));
            EXPECT_NEAR(length(drawn - w->centre[i]), 0, 1e-4f) << name << " " << objects[i];
        }
        EXPECT_NE(find_car_model(std::string(name) + "_body"), nullptr);
        EXPECT_NE(find_car_model(std::string(name) + "_wheel_left"), nullptr);
        EXPECT_NE(find_car_model(std::string(name) + "_wheel_right"), nullptr);
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            float most = 0;
            for (std::size_t k = 0; k < lines[i].size(); ++k)
                most = std::max(most, std::abs(lines[i][k] - lines[j][k]));
            EXPECT_GT(most, 0.15f) << kCars[i] << " and " << kCars[j] << " share a roof line";
        }
    // The garage shows each car as it drives: the same body on the same spot's number.
    const json hall = read_template("garage_hall");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(child(hall, "Car" + std::to_string(i + 1)).at("mesh").at("model"), kCars[i]);
    EXPECT_EQ(car_wheels("figure_arm"), nullptr);
    EXPECT_EQ(find_car_model("car_6"), nullptr);
}

TEST(CarModels, TheFigureStandsOnItsFeetAndItsLimbsHangFromTheirJoints) {
    struct Case {
        const char* name;
        float top, bottom; // highest and lowest point, model space
    };
    // Each limb in two pieces: the upper one ends at its joint (elbow 0.3 m below the shoulder,
    // knee 0.45 m below the hip), the lower one hangs from the joint, a roller filling the bend.
    const Case cases[] = {{"figure_arm", 0.03f, -0.3f},  {"figure_forearm", 0.045f, -0.36f},
                          {"figure_leg", 0.01f, -0.45f}, {"figure_shin", 0.075f, -0.42f},
                          {"figure_male", 1.84f, 0.8f},  {"figure_female", 1.85f, 0.8f},
                          {"character", 1.84f, 0.0f}};
    for (const Case& c : cases) {
        const Model* m = find_car_model(c.name);
        ASSERT_NE(m, nullptr) << c.name;
        float lo = 1e9f, hi = -1e9f;
        for (const Triangle& t : triangles_of(*m))
            for (Vec3 p : {t.a, t.b, t.c}) {
                lo = std::min(lo, p.y);
                hi = std::max(hi, p.y);
            }
        EXPECT_NEAR(hi, c.top, 0.03f) << c.name;
        EXPECT_NEAR(lo, c.bottom, 0.03f) << c.name;
    }
    // A face: something in front of the head at eye height, left and right of the nose.
    for (const char* name : {"figure_male", "figure_female"}) {
        const auto tris = triangles_of(*find_car_model(name));
        for (float x : {-0.048f, 0.048f}) {
            auto d = cast(tris, {x, 1.68f, 1}, {0, 0, -1});
            ASSERT_TRUE(d) << name;
            EXPECT_GT(1 - *d, 0.115f) << name << ": an eye stands out of the head";
        }
    }
}

TEST(CarModels, EachCarSeatsADriverWhoseHeadShowsThroughTheGlassUnderTheRoof) {
    for (int n = 1; n <= 5; ++n) {
        const std::string car = "car_" + std::to_string(n);
        const Model* body = find_car_model(car + "_body");
        ASSERT_NE(body, nullptr) << car;
        Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (const Triangle& t : triangles_of(*body))
            for (Vec3 p : {t.a, t.b, t.c}) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
        // The glass is see-through; it stands on the waist line.
        bool see_through = false;
        float waist = 0;
        for (const ModelPart& p : body->parts)
            if (p.shape == Shape::Cabin || p.shape == Shape::CabinSquare) {
                see_through = see_through || p.color.a < 0.8f;
                waist = p.local.position.y - 0.5f * p.local.scale.y;
            }
        EXPECT_TRUE(see_through) << car;
        for (const char* who : {"_driver_male", "_driver_female"}) {
            const Model* d = find_car_model(car + who);
            ASSERT_NE(d, nullptr) << car << who;
            const auto tris = triangles_of(*d);
            EXPECT_LT(tris.size(), 400u) << car << who << ": cheap enough for every car";
            float top = -1e9f, left = 1e9f, right = -1e9f;
            for (const Triangle& t : tris)
                for (Vec3 p : {t.a, t.b, t.c}) {
                    top = std::max(top, p.y);
                    left = std::min(left, p.x);
                    right = std::max(right, p.x);
                    EXPECT_GT(p.z, lo.z + 1.0f) << car << who << ": behind the bonnet";
                    EXPECT_LT(p.z, hi.z - 1.0f) << car << who << ": ahead of the boot";
                }
            // On the left seat, the head under the roof and well up in the glass.
            EXPECT_LT(right, 0.1f) << car << who;
            EXPECT_GT(left, lo.x + 0.2f) << car << who;
            EXPECT_LT(top, hi.y - 0.04f) << car << who;
            EXPECT_GT(top, waist + 0.5f * (hi.y - waist)) << car << who << ": up in the glass";
        }
    }
    EXPECT_EQ(find_car_model("car_6_driver_male"), nullptr);
}

} // namespace
} // namespace kerbside::render
