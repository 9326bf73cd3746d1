/*
 * Builds the street furniture and trees as lists of primitive parts and hands them out by name.
 * Each builder passes recipes to model(), which turns them into parts, and builders with repeated
 * pieces then append more in loops. The first call of find_scenery_model() runs the builders
 * through build_models(), and later calls read the same map. In a recipe the position is the
 * part's centre and the scale its full size, with Y up and the ground at y = 0. The flag after the
 * colour marks the parts that the mesh's material paints.
 */
#include "render/models_scenery.hpp"

#include <cmath>
#include <map>
#include <string>

namespace kerbside::render {

namespace {

constexpr float kPi = 3.14159265358979f;

// The footprint is given by hand, not measured from the parts, so a resized model needs its
// numbers looked at too: tree_round() has a crown 3.0 across but passes 2.6. Parts appended to the
// result later leave the footprint as it is.
Model model(std::initializer_list<PartRecipe> parts, float footprint_x, float footprint_z) {
    Model m;
    for (const PartRecipe& s : parts)
        m.parts.push_back(make_part(s));
    m.footprint_x = footprint_x;
    m.footprint_z = footprint_z;
    return m;
}

// A positive angle lifts the +X end towards +Y, as for the brace in lamp_post().
Quat about_z(float degrees) {
    return Quat::axis_angle({0, 0, 1}, degrees * kPi / 180);
}

const Color kPost = Color::rgba8(138, 144, 153);
const Color kPostDark = Color::rgba8(58, 62, 68);
const Color kSignBack = Color::rgba8(150, 156, 164);
const Color kWhite = Color::rgba8(240, 240, 236);
const Color kSignRed = Color::rgba8(200, 30, 30);
const Color kTrunk = Color::rgba8(107, 74, 47);

// A disc facing +Z whose cap shows a picture upright: the cylinder's lower cap turned to face
// +Z, then half a turn about Z so that the picture's right is the viewer's right.
const Quat kDiscFacingZ = about_z(180) * Quat::axis_angle({1, 0, 0}, -kPi / 2);

Model traffic_light() {
    const Color housing = Color::rgba8(30, 32, 36);
    const Color board = Color::rgba8(16, 17, 19);
    const Quat lens_turn = Quat::axis_angle({1, 0, 0}, kPi / 2);
    Model m = model(
        {
            {Shape::Cylinder, {0, 0.1f, 0}, {0.3f, 0.2f, 0.3f}, kPostDark},
            {Shape::Cylinder, {0, 1.7f, 0}, {0.16f, 3.4f, 0.16f}, kPost, true},
            {Shape::Box, {0, 3.9f, 0}, {0.5f, 1.45f, 0.36f}, housing},
            {Shape::Box, {0, 4.66f, 0}, {0.56f, 0.06f, 0.42f}, housing},
            // The backboard with its white edge, behind the lenses; from behind, the board's
            // back hides all of the edge but its rim.
            {Shape::Box, {0, 3.9f, 0.22f}, {0.84f, 1.7f, 0.08f}, board},
            {Shape::Box, {0, 3.9f, 0.215f}, {0.92f, 1.78f, 0.03f}, kWhite},
        },
        0.6f, 0.6f);
    // These heights are the ones the header promises to the junction, which lays the lit lamps
    // over the lenses; move them only together with it.
    const struct {
        float y;
        Color dark;
    } lamps[] = {{4.35f, Color::rgba8(74, 20, 16)},
                 {3.9f, Color::rgba8(74, 58, 16)},
                 {3.45f, Color::rgba8(15, 58, 28)}};
    for (const auto& l : lamps) {
        // The housing's front is at z = -0.18 and the lens reaches from -0.17 to -0.21, so it is
        // rooted in the housing and stands 0.03 out of it.
        m.parts.push_back(make_part({Shape::Cylinder,
                                     {0, l.y, -0.19f},
                                     {0.3f, 0.04f, 0.3f},
                                     l.dark,
                                     false,
                                     0.7f,
                                     lens_turn}));
        // The visor: a hood over the lens and down its sides.
        m.parts.push_back(
            make_part({Shape::Box, {0, l.y + 0.19f, -0.33f}, {0.4f, 0.03f, 0.3f}, housing}));
        // Each side runs from 0.09 below the lens's centre to 0.19 above it, where it meets the
        // hood. The lens's radius is 0.15, so its lowest part stays uncovered.
        for (float x : {-0.19f, 0.19f})
            m.parts.push_back(
                make_part({Shape::Box, {x, l.y + 0.05f, -0.33f}, {0.03f, 0.28f, 0.3f}, housing}));
    }
    return m;
}

// The grey back is 0.02 larger than the face and leaves a rim of 0.01 all round. The two overlap
// in depth (0.005 to 0.035 and 0.03 to 0.07), so no gap opens between them.
Model square_sign() {
    return model(
        {
            {Shape::Cylinder, {0, 1.15f, 0}, {0.08f, 2.3f, 0.08f}, kPost},
            {Shape::Box, {0, 2.3f, 0.02f}, {0.92f, 0.92f, 0.03f}, kSignBack},
            {Shape::Box, {0, 2.3f, 0.05f}, {0.9f, 0.9f, 0.04f}, kWhite, true},
        },
        0.5f, 0.5f);
}

Model stop_sign() {
    // A regular octagon is four bars as wide as the octagon and as high as its side, turned by
    // an eighth of a turn each. The level one carries the lettering, a little in front.
    const float across = 0.76f, edge = 0.04f;
    // A regular octagon's side is its width across the flats times tan(22.5 degrees): 0.76 gives
    // about 0.315, and the 0.84 of the white edge about 0.348. Each bar supplies two opposite
    // sides, so four make all eight.
    const float side = across * std::tan(kPi / 8);
    const float side_b = (across + 2 * edge) * std::tan(kPi / 8);
    Model m = model({{Shape::Cylinder, {0, 1.1f, 0}, {0.08f, 2.2f, 0.08f}, kPost}}, 0.5f, 0.5f);
    for (float turn : {0.0f, 45.0f, 90.0f, 135.0f}) {
        m.parts.push_back(make_part({Shape::Box,
                                     {0, 2.3f, 0.03f},
                                     {across + 2 * edge, side_b, 0.02f},
                                     kWhite,
                                     false,
                                     0,
                                     about_z(turn)}));
        // The exact comparison holds because turn comes straight from the list above. The level
        // bar's front is at z = 0.065 against 0.06 for the red ones, which keeps their surfaces
        // from fighting where they cross.
        bool face = turn == 0.0f;
        m.parts.push_back(make_part({Shape::Box,
                                     {0, 2.3f, face ? 0.055f : 0.05f},
                                     {across, side, 0.02f},
                                     face ? kWhite : kSignRed,
                                     face,
                                     0,
                                     about_z(turn)}));
    }
    return m;
}

Model round_sign() {
    return model(
        {
            {Shape::Cylinder, {0, 1.1f, 0}, {0.08f, 2.2f, 0.08f}, kPost},
            {Shape::Cylinder,
             {0, 2.3f, 0.0325f},
             {0.71f, 0.035f, 0.71f},
             kSignBack,
             false,
             0,
             kDiscFacingZ},
            {Shape::Cylinder,
             {0, 2.3f, 0.06f},
             {0.72f, 0.03f, 0.72f},
             kWhite,
             true,
             0,
             kDiscFacingZ},
        },
        0.5f, 0.5f);
}

Model barrier() {
    const Color metal = Color::rgba8(120, 125, 132);
    Model m = model(
        {
            {Shape::Box, {-1.0f, 0.5f, 0}, {0.12f, 1.0f, 0.12f}, metal},
            {Shape::Box, {1.0f, 0.5f, 0}, {0.12f, 1.0f, 0.12f}, metal},
            {Shape::Box, {-1.0f, 0.03f, 0}, {0.5f, 0.06f, 0.3f}, kPostDark},
            {Shape::Box, {1.0f, 0.03f, 0}, {0.5f, 0.06f, 0.3f}, kPostDark},
        },
        2.3f, 0.4f);
    // Two boards, each four stripes of the material's colour and reflective white.
    for (float y : {0.85f, 0.45f})
        for (int i = 0; i < 4; ++i) {
            // The lower board starts one stripe later, so colours alternate down as well as along:
            // stripes 0 and 2 are coloured above, 1 and 3 below. The 0.6 only has to lie between
            // the two heights.
            bool coloured = (i + (y > 0.6f ? 0 : 1)) % 2 == 0;
            m.parts.push_back(make_part({Shape::Box,
                                         {-0.825f + 0.55f * static_cast<float>(i), y, 0},
                                         {0.55f, 0.16f, 0.08f},
                                         kWhite,
                                         coloured,
                                         coloured ? 0.2f : 0.5f}));
        }
    return m;
}

// For a cone tapering straight to its tip at 0.76, the width at the upper band's middle (0.5) is
// 0.4 * 0.26 / 0.72, about 0.144, against the band's 0.175. Changing the cone's size means working
// out both bands again.
Model cone() {
    // The bands stand a little proud of the cone's side at their height.
    return model(
        {
            {Shape::Box, {0, 0.02f, 0}, {0.5f, 0.04f, 0.5f}, kWhite, true},
            {Shape::Cone, {0, 0.4f, 0}, {0.4f, 0.72f, 0.4f}, kWhite, true, 0.2f},
            {Shape::Cylinder, {0, 0.295f, 0}, {0.275f, 0.06f, 0.275f}, kWhite, false, 0.8f},
            {Shape::Cylinder, {0, 0.5f, 0}, {0.175f, 0.05f, 0.175f}, kWhite, false, 0.8f},
        },
        0.5f, 0.5f);
}

Model tree_round() {
    return model(
        {
            {Shape::Cylinder, {0, 1.3f, 0}, {0.3f, 2.6f, 0.3f}, kTrunk},
            // A small second crown: far off it takes the coarse sphere early, so the city's
            // hundreds of trees stay cheap.
            {Shape::Sphere, {0, 3.6f, 0}, {3.0f, 2.8f, 3.0f}, kWhite, true},
            {Shape::Sphere, {0.45f, 4.85f, -0.3f}, {1.5f, 1.3f, 1.5f}, kWhite, true},
        },
        2.6f, 2.6f);
}

Model tree_tall() {
    return model(
        {
            {Shape::Cylinder, {0, 1.1f, 0}, {0.26f, 2.2f, 0.26f}, kTrunk},
            {Shape::Sphere, {0, 4.4f, 0}, {1.9f, 5.2f, 1.9f}, kWhite, true},
        },
        1.8f, 1.8f);
}

Model tree_pine() {
    return model(
        {
            {Shape::Cylinder, {0, 0.9f, 0}, {0.28f, 1.8f, 0.28f}, kTrunk},
            {Shape::Cone, {0, 2.5f, 0}, {2.8f, 2.4f, 2.8f}, kWhite, true},
            {Shape::Cone, {0, 3.7f, 0}, {2.2f, 2.2f, 2.2f}, kWhite, true},
            {Shape::Cone, {0, 4.8f, 0}, {1.5f, 2.0f, 1.5f}, kWhite, true},
        },
        2.4f, 2.4f);
}

// The brace, turned by 35 degrees, climbs from about (0.05, 5.53) in the pole to (0.59, 5.91) at
// the arm's underside. The glass hangs 0.045 below its housing, so its lower face stays visible.
Model lamp_post() {
    const Color pole = Color::rgba8(74, 79, 87);
    return model(
        {
            {Shape::Cylinder, {0, 0.3f, 0}, {0.3f, 0.6f, 0.3f}, kPostDark},
            {Shape::Cylinder, {0, 3.0f, 0}, {0.14f, 6.0f, 0.14f}, pole},
            {Shape::Box, {0.75f, 5.95f, 0}, {1.6f, 0.08f, 0.1f}, pole},
            {Shape::Box, {0.32f, 5.72f, 0}, {0.66f, 0.05f, 0.06f}, pole, false, 0, about_z(35)},
            {Shape::Box, {1.45f, 5.92f, 0}, {0.72f, 0.16f, 0.34f}, kPostDark},
            {Shape::Box, {1.45f, 5.82f, 0}, {0.58f, 0.05f, 0.26f}, kWhite, true},
        },
        0.5f, 0.5f);
}

// The keys are the names callers look up, so a new builder can be found only once it is entered
// here. std::less<> lets find() take a string_view without making a string.
std::map<std::string, Model, std::less<>> build_models() {
    std::map<std::string, Model, std::less<>> m;
    m["traffic_light"] = traffic_light();
    m["sign"] = square_sign();
    m["stop_sign"] = stop_sign();
    m["round_sign"] = round_sign();
    m["barrier"] = barrier();
    m["cone"] = cone();
    m["tree_round"] = tree_round();
    m["tree_tall"] = tree_tall();
    m["tree_pine"] = tree_pine();
    m["lamp_post"] = lamp_post();
    return m;
}

} // namespace

const Model* find_scenery_model(std::string_view name) {
    // Built once, on the first call, and const from then on, so the returned pointers stay valid
    // until the program's statics are destroyed.
    static const auto models = build_models();
    auto it = models.find(name);
    return it == models.end() ? nullptr : &it->second;
}

} // namespace kerbside::render
