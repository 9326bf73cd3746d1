#include "render/models_cars.hpp"

#include <map>
#include <string>

namespace kerbside::render {

namespace {

constexpr float kPi = 3.14159265358979f;

// See-through, so that the driver shows; dark enough to read as glass.
const Color kGlass = Color::rgba8(34, 48, 66, 125);
const Color kTrim = Color::rgba8(34, 35, 38);
const Color kWell = Color::rgba8(20, 20, 22);
const Color kTyre = Color::rgba8(30, 30, 33);
const Color kHeadLens = Color::rgba8(228, 230, 222);
const Color kTailLens = Color::rgba8(150, 22, 24);
const Color kSkin = Color::rgba8(232, 190, 155);
const Color kTrousers = Color::rgba8(44, 56, 92);
const Color kShoe = Color::rgba8(32, 30, 30);
const Color kEye = Color::rgba8(30, 28, 36);
const Color kMouth = Color::rgba8(164, 72, 72);

// What tells the five bodies apart; everything else is shared.
struct CarShape {
    const char* name;
    float hull_bottom, hull_top; // the lower body, floor to waist
    Shape cabin;                 // Cabin or CabinSquare
    float cabin_rear, cabin_front, roof, cabin_width;
    float wheel_radius, axle_z; // axles at +-axle_z
    Color rim;
    bool rails = false, spoiler = false, cladding = false;
};

// Where each cabin's flat top runs, in its unit length (see shapes.cpp).
void roof_span(Shape cabin, float& rear, float& front) {
    rear = cabin == Shape::CabinSquare ? -0.43f : -0.22f;
    front = 0.08f;
}

struct CarModels {
    Model whole, body, wheel_left, wheel_right;
    WheelPlacement wheels;
    Vec3 seat;          // the driver's hip point, on the left under the roof's front
    float driver_scale; // a low roof takes a smaller driver
};

CarModels build_car(const CarShape& c) {
    const float width = 1.8f, length = 4.2f, nose = 0.5f * length;
    const Quat across = Quat::axis_angle({0, 0, 1}, kPi / 2); // a cylinder's axis along X
    std::vector<PartRecipe> body;
    // Details inside the body's outline: no shadow-map work of their own.
    auto no_shadows_from = [&](std::size_t first) {
        for (std::size_t i = first; i < body.size(); ++i)
            body[i].shadow = false;
    };
    const float hull_h = c.hull_top - c.hull_bottom;
    body.push_back({Shape::Hull,
                    {0, 0.5f * (c.hull_bottom + c.hull_top), 0},
                    {width, hull_h, length},
                    {1, 1, 1, 1},
                    true,
                    0.55f});

    // The glass house, its roof and the pillar between the doors.
    const float cab_len = c.cabin_front - c.cabin_rear, cab_h = c.roof - c.hull_top;
    const float cab_z = 0.5f * (c.cabin_front + c.cabin_rear);
    const float cab_y = c.hull_top + 0.5f * cab_h - 0.01f;
    body.push_back(
        {c.cabin, {0, cab_y, cab_z}, {c.cabin_width, cab_h + 0.02f, cab_len}, kGlass, false, 0.9f});
    float top_rear, top_front;
    roof_span(c.cabin, top_rear, top_front);
    const float roof_rear = cab_z + top_rear * cab_len, roof_front = cab_z + top_front * cab_len;
    const float roof_w = 0.72f * c.cabin_width;
    body.push_back({Shape::Bevel,
                    {0, c.roof + 0.01f, 0.5f * (roof_rear + roof_front)},
                    {roof_w, 0.06f, roof_front - roof_rear + 0.1f},
                    {1, 1, 1, 1},
                    true,
                    0.55f});
    // The pillars between the doors: a post up each side, leaning in with the glass, so that the
    // inside stays open to view.
    const float pillar_z = 0.5f * (roof_rear + roof_front) + 0.05f;
    const std::size_t pillars = body.size();
    const float inset = 0.16f * c.cabin_width; // the glass's lean over its height
    const float post_len = std::sqrt(cab_h * cab_h + inset * inset);
    const float tilt = std::atan2(inset, cab_h);
    for (float z : {pillar_z, roof_rear + 0.28f}) {
        if (z != pillar_z && c.cabin != Shape::CabinSquare) continue;
        for (float sx : {-1.0f, 1.0f})
            body.push_back({Shape::Box,
                            {sx * (0.5f * c.cabin_width - 0.5f * inset + 0.005f), cab_y, z},
                            {0.05f, post_len, z == pillar_z ? 0.13f : 0.12f},
                            kTrim,
                            false,
                            0.3f,
                            Quat::axis_angle({0, 0, 1}, sx * tilt)});
    }

    // The dark inside under the glass: dashboard, seats and floor at the waist line.
    body.push_back({Shape::Box,
                    {0, c.hull_top + 0.05f, cab_z},
                    {c.cabin_width * 0.92f, 0.1f, cab_len * 0.9f},
                    kWell,
                    false,
                    0.1f});

    no_shadows_from(pillars);

    // Bumpers, grille and the lamp lenses on the lamp line.
    const float bumper_h = c.cladding ? 0.26f : 0.2f;
    const float bumper_y = c.hull_bottom + 0.5f * bumper_h + 0.02f;
    for (float s : {1.0f, -1.0f})
        body.push_back({Shape::Bevel,
                        {0, bumper_y, s * (nose - 0.05f)},
                        {width + 0.04f, bumper_h, 0.18f},
                        kTrim,
                        false,
                        0.2f});
    const std::size_t lenses = body.size();
    body.push_back({Shape::Box, {0, 0.76f, nose}, {0.7f, 0.12f, 0.03f}, kWell, false, 0.2f});
    for (float x : {-0.6f, 0.6f}) {
        body.push_back(
            {Shape::Bevel, {x, 0.78f, nose}, {0.36f, 0.14f, 0.04f}, kHeadLens, false, 0.9f});
        body.push_back({Shape::Bevel,
                        {x * 1.03f, 0.78f, -nose},
                        {0.34f, 0.14f, 0.04f},
                        kTailLens,
                        false,
                        0.7f});
    }

    // Mirrors at the foot of the windscreen.
    for (float s : {-1.0f, 1.0f})
        body.push_back(
            {Shape::Bevel,
             {s * (0.5f * c.cabin_width + 0.07f), c.hull_top + 0.06f, c.cabin_front - 0.3f},
             {0.16f, 0.14f, 0.1f},
             {1, 1, 1, 1},
             true,
             0.55f});

    // Dark wheel arches: one drum across the car per axle, only its ends show on the sides. It
    // stands on the ground, so it rises a little above the wheel's centre.
    const float arch_r = c.wheel_radius + (c.cladding ? 0.05f : 0.03f);
    for (float s : {1.0f, -1.0f})
        body.push_back({Shape::Cylinder,
                        {0, arch_r, s * c.axle_z},
                        {2 * arch_r, width + 0.012f, 2 * arch_r},
                        c.cladding ? kTrim : kWell,
                        false,
                        0.0f,
                        across});

    no_shadows_from(lenses);

    if (c.rails)
        for (float s : {-1.0f, 1.0f})
            body.push_back(
                {Shape::Bevel,
                 {s * (0.5f * roof_w - 0.06f), c.roof + 0.07f, 0.5f * (roof_rear + roof_front)},
                 {0.05f, 0.05f, 0.92f * (roof_front - roof_rear)},
                 kTrim,
                 false,
                 0.3f});
    if (c.spoiler) {
        body.push_back({Shape::Bevel,
                        {0, c.hull_top + 0.17f, -nose + 0.2f},
                        {1.56f, 0.05f, 0.3f},
                        {1, 1, 1, 1},
                        true,
                        0.55f});
        const std::size_t posts = body.size();
        for (float x : {-0.55f, 0.55f})
            body.push_back(
                {Shape::Box, {x, c.hull_top + 0.08f, -nose + 0.2f}, {0.05f, 0.16f, 0.1f}, kTrim});
        no_shadows_from(posts);
    }

    CarModels m;
    for (const PartRecipe& s : body)
        m.body.parts.push_back(make_part(s));

    // A wheel: the tyre and the rim on its outer face (-X on the left of the car), the rim
    // standing out past the arch's dark side so that it shows.
    const float tyre_w = 0.28f, d = 2 * c.wheel_radius, rim_d = 0.62f * d, rim_w = 0.07f;
    for (float s : {-1.0f, 1.0f}) {
        Model& w = s < 0 ? m.wheel_left : m.wheel_right;
        w.parts = {make_part({Shape::Tyre, {0, 0, 0}, {tyre_w, d, d}, kTyre, false, 0.1f}),
                   make_part({Shape::Rim,
                              {s * (0.5f * tyre_w + 0.03f - 0.5f * rim_w), 0, 0},
                              {rim_w, rim_d, rim_d},
                              c.rim,
                              false,
                              0.8f,
                              {},
                              false})};
        w.footprint_x = w.footprint_z = 0.3f;
    }
    const float wheel_x = 0.75f; // a little inside the body's side
    const Vec3 centres[4] = {{-wheel_x, c.wheel_radius, c.axle_z},
                             {wheel_x, c.wheel_radius, c.axle_z},
                             {-wheel_x, c.wheel_radius, -c.axle_z},
                             {wheel_x, c.wheel_radius, -c.axle_z}};
    m.whole.parts = m.body.parts;
    for (int i = 0; i < 4; ++i) {
        m.wheels.centre[i] = centres[i];
        for (ModelPart p : (centres[i].x < 0 ? m.wheel_left : m.wheel_right).parts) {
            p.local.position = p.local.position + centres[i];
            m.whole.parts.push_back(p);
        }
    }
    m.wheels.radius = c.wheel_radius;
    // The head's top (0.93 m above the hip at scale 1) stays a hand below the roof.
    const float headroom = c.roof - 0.1f - (c.hull_top - 0.5f);
    m.driver_scale = std::min(1.0f, headroom / 0.93f);
    m.seat = {-0.36f, c.hull_top - 0.5f, roof_front - 0.3f};
    for (Model* model : {&m.whole, &m.body}) {
        model->footprint_x = 2.0f;
        model->footprint_z = 4.6f;
    }
    return m;
}

const CarShape kCars[] = {
    // name, hull, cabin, rear..front, roof, width, wheels, rim
    {"car_1", 0.30f, 1.0f, Shape::Cabin, -2.06f, 0.72f, 1.56f, 1.64f, 0.35f, 1.4f,
     Color::rgba8(196, 200, 206)},
    {"car_2", 0.30f, 0.98f, Shape::Cabin, -1.42f, 1.02f, 1.47f, 1.64f, 0.35f, 1.4f,
     Color::rgba8(196, 200, 206)},
    {"car_3", 0.30f, 0.98f, Shape::CabinSquare, -2.04f, 0.92f, 1.53f, 1.64f, 0.35f, 1.4f,
     Color::rgba8(170, 174, 180), true},
    {"car_4", 0.44f, 1.14f, Shape::CabinSquare, -1.98f, 0.82f, 1.76f, 1.68f, 0.42f, 1.4f,
     Color::rgba8(150, 153, 160), true, false, true},
    {"car_5", 0.30f, 0.98f, Shape::Cabin, -1.72f, 0.72f, 1.3f, 1.58f, 0.35f, 1.4f,
     Color::rgba8(210, 212, 216), false, true},
};

// The figure's trunk and head; `female` changes the build, the hair and the mouth.
Model figure_body(bool female) {
    const Color hair = female ? Color::rgba8(118, 60, 30) : Color::rgba8(58, 40, 28);
    const float torso_w = female ? 0.4f : 0.46f;
    std::vector<PartRecipe> s = {
        {Shape::Bevel, {0, 0.9f, 0}, {torso_w - 0.06f, 0.2f, 0.22f}, kTrousers},
        {Shape::Bevel, {0, 1.2f, 0}, {torso_w, 0.56f, female ? 0.23f : 0.26f}, {1, 1, 1, 1}, true},
        {Shape::Cylinder, {0, 1.52f, 0}, {0.11f, 0.1f, 0.11f}, kSkin},
        {Shape::Sphere, {0, 1.665f, 0}, {0.23f, 0.27f, 0.25f}, kSkin, false, 0.15f},
        {Shape::Box, {0, 1.607f, 0.11f}, {0.065f, 0.016f, 0.016f}, kMouth},
    };
    for (float x : {-0.048f, 0.048f}) {
        s.push_back({Shape::Bevel, {x, 1.68f, 0.113f}, {0.032f, 0.038f, 0.02f}, kEye, false, 0.8f});
        s.push_back({Shape::Box, {x, 1.712f, 0.108f}, {0.06f, 0.014f, 0.016f}, hair});
    }
    if (female) {
        s.push_back(
            {Shape::Sphere, {0, 1.75f, -0.015f}, {0.255f, 0.19f, 0.275f}, hair, false, 0.3f});
        s.push_back({Shape::Bevel, {0, 1.6f, -0.085f}, {0.25f, 0.32f, 0.1f}, hair, false, 0.3f});
        s.push_back({Shape::Sphere, {0, 1.46f, -0.09f}, {0.2f, 0.08f, 0.09f}, hair, false, 0.3f});
    } else {
        s.push_back(
            {Shape::Sphere, {0, 1.75f, -0.012f}, {0.245f, 0.17f, 0.265f}, hair, false, 0.3f});
    }
    Model m;
    for (PartRecipe& p : s) {
        p.shadow = p.scale.y > 0.05f; // the eyes, brows and mouth cast nothing
        m.parts.push_back(make_part(p));
    }
    m.footprint_x = 0.5f;
    m.footprint_z = 0.35f;
    return m;
}

// The limbs come in two pieces each, jointed at the elbow and the knee: the upper piece hangs
// from its origin at the shoulder or the hip, the lower from its origin at the joint, where a
// short roller across the limb fills the bend.
constexpr float kElbowDrop = 0.3f, kKneeDrop = 0.45f;

Model figure_arm() {
    Model m;
    m.parts = {
        make_part({Shape::Bevel, {0, -0.13f, 0}, {0.12f, 0.32f, 0.13f}, {1, 1, 1, 1}, true}),
    };
    m.footprint_x = m.footprint_z = 0.12f;
    return m;
}

Model figure_forearm() {
    const Quat across = Quat::axis_angle({0, 0, 1}, kPi / 2);
    Model m;
    m.parts = {
        make_part({Shape::Cylinder, {0, 0, 0}, {0.09f, 0.085f, 0.09f}, kSkin, false, 0.1f, across}),
        make_part({Shape::Bevel, {0, -0.12f, 0}, {0.09f, 0.26f, 0.09f}, kSkin}),
        make_part({Shape::Bevel, {0, -0.3f, 0.005f}, {0.08f, 0.12f, 0.095f}, kSkin}),
    };
    m.parts[0].casts_shadow = false;
    m.footprint_x = m.footprint_z = 0.1f;
    return m;
}

Model figure_leg() {
    Model m;
    m.parts = {
        make_part({Shape::Bevel, {0, -0.22f, 0}, {0.16f, 0.46f, 0.18f}, kTrousers}),
    };
    m.footprint_x = 0.15f;
    m.footprint_z = 0.18f;
    return m;
}

Model figure_shin() {
    const Quat across = Quat::axis_angle({0, 0, 1}, kPi / 2);
    Model m;
    m.parts = {
        make_part({Shape::Cylinder, {0, 0, 0}, {0.15f, 0.14f, 0.15f}, kTrousers, false, 0, across}),
        make_part({Shape::Bevel, {0, -0.17f, 0}, {0.13f, 0.36f, 0.14f}, kTrousers}),
        make_part({Shape::Bevel, {0, -0.375f, 0.045f}, {0.13f, 0.09f, 0.27f}, kShoe, false, 0.4f}),
    };
    m.parts[0].casts_shadow = false;
    m.footprint_x = 0.15f;
    m.footprint_z = 0.3f;
    return m;
}

// The joints the templates place the limbs at, as a standing figure puts them.
constexpr float kShoulderY = 1.42f, kHipY = 0.87f, kHipX = 0.1f;

Model standing(const Model& body, float shoulder_x) {
    Model m = body;
    auto add = [&](const Model& limb, Vec3 at) {
        for (ModelPart p : limb.parts) {
            p.local.position = p.local.position + at;
            m.parts.push_back(p);
        }
    };
    for (float s : {-1.0f, 1.0f}) {
        add(figure_arm(), {s * shoulder_x, kShoulderY, 0});
        add(figure_forearm(), {s * shoulder_x, kShoulderY - kElbowDrop, 0});
        add(figure_leg(), {s * kHipX, kHipY, 0});
        add(figure_shin(), {s * kHipX, kHipY - kKneeDrop, 0});
    }
    m.footprint_x = 0.7f;
    m.footprint_z = 0.5f;
    return m;
}

// The driver seen through a car's glass: a seated trunk with arms reaching forward to the wheel,
// neck, head and hair, in front of the seat's back (as high as the shoulders). Origin at the hip
// point on the seat, facing +Z; the head's top is 0.93 m above it. A few hundred triangles
// (bevelled boxes): every car on the road may carry one.
Model driver(bool female) {
    const Color hair = female ? Color::rgba8(118, 60, 30) : Color::rgba8(58, 40, 28);
    const Color seat = Color::rgba8(40, 42, 46);
    const float reach = 1.25f; // radians the arms lean forward from hanging, to the wheel
    std::vector<PartRecipe> s = {
        {Shape::Bevel, {0, 0.32f, -0.24f}, {0.48f, 0.6f, 0.12f}, seat, false, 0.1f},
        {Shape::Bevel,
         {0, 0.33f, -0.07f},
         {female ? 0.37f : 0.42f, 0.55f, 0.23f},
         {1, 1, 1, 1},
         true},
        {Shape::Box, {0, 0.64f, -0.04f}, {0.1f, 0.1f, 0.1f}, kSkin},
        {Shape::Bevel, {0, 0.8f, -0.02f}, {0.2f, 0.25f, 0.23f}, kSkin, false, 0.15f},
        {Shape::Bevel, {0, 0.9f, -0.04f}, {0.215f, 0.07f, 0.25f}, hair, false, 0.3f},
    };
    // The back of the head: short hair, or long hair down to the shoulders.
    if (female)
        s.push_back({Shape::Bevel, {0, 0.74f, -0.12f}, {0.23f, 0.34f, 0.08f}, hair, false, 0.3f});
    else
        s.push_back({Shape::Bevel, {0, 0.83f, -0.12f}, {0.21f, 0.16f, 0.05f}, hair, false, 0.3f});
    const Quat lean = Quat::axis_angle({1, 0, 0}, -reach);
    for (float x : {-1.0f, 1.0f})
        s.push_back({Shape::Bevel,
                     {x * (female ? 0.19f : 0.21f), 0.47f, 0.15f},
                     {0.1f, 0.44f, 0.1f},
                     {1, 1, 1, 1},
                     true,
                     0,
                     lean});
    Model m;
    for (PartRecipe& p : s) {
        p.shadow = false; // inside the car's own shadow
        m.parts.push_back(make_part(p));
    }
    m.footprint_x = m.footprint_z = 0.5f;
    return m;
}

struct Catalogue {
    std::map<std::string, Model, std::less<>> models;
    std::map<std::string, WheelPlacement, std::less<>> wheels;
};

Catalogue build() {
    Catalogue c;
    for (const CarShape& shape : kCars) {
        CarModels m = build_car(shape);
        std::string name = shape.name;
        c.models[name] = m.whole;
        c.models[name + "_body"] = m.body;
        c.models[name + "_wheel_left"] = m.wheel_left;
        c.models[name + "_wheel_right"] = m.wheel_right;
        c.wheels[name] = m.wheels;
        for (bool female : {false, true}) {
            Model d = driver(female);
            for (ModelPart& p : d.parts) {
                p.local.position = p.local.position * m.driver_scale + m.seat;
                p.local.scale = p.local.scale * m.driver_scale;
            }
            c.models[name + (female ? "_driver_female" : "_driver_male")] = d;
        }
    }
    c.models["car"] = c.models["car_2"];
    c.models["figure_male"] = figure_body(false);
    c.models["figure_female"] = figure_body(true);
    c.models["figure_arm"] = figure_arm();
    c.models["figure_forearm"] = figure_forearm();
    c.models["figure_leg"] = figure_leg();
    c.models["figure_shin"] = figure_shin();
    c.models["character"] = standing(c.models["figure_male"], 0.29f);
    return c;
}

const Catalogue& catalogue() {
    static const Catalogue c = build();
    return c;
}

} // namespace

const Model* find_car_model(std::string_view name) {
    const auto& m = catalogue().models;
    auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
}

const WheelPlacement* car_wheels(std::string_view name) {
    const auto& w = catalogue().wheels;
    auto it = w.find(name);
    return it == w.end() ? nullptr : &it->second;
}

} // namespace kerbside::render
