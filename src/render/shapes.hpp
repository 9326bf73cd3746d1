// The meshes the renderer draws: the primitive shapes, unit sized, and the models composed of
// them. CPU data only; the GPU copy lives in the scene renderer.
#pragma once

#include "platform/runtime/components.hpp"
#include "platform/runtime/math.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kerbside::render {

struct Vertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices; // triangles, wound so that (b-a)x(c-a) points outward
};

// Unit sized and centred on the origin: box 1x1x1, plane 1x1 in XZ facing +Y, cylinder and cone
// 1 across and 1 high along Y (the cone's tip up), sphere 1 across, capsule 1 across and 2 high
// like a standing character's collider; for models: a box with bevelled edges, a tyre and a rim
// 1 across and 1 wide about X, a car's lower body and its glass house (sloping or square tail),
// each filling the unit box with its nose at +Z. Shape::Model gives an empty mesh. `coarse`: fewer
// segments around, for far away and for the shadow map.
MeshData make_shape(Shape shape, bool coarse = false);

// Between the two: for round shapes that are middling on the screen, about half the segments
// around of the full mesh (the other shapes as make_shape gives them).
MeshData make_middle_shape(Shape shape);

// Whether the shape has a middle mesh of its own.
bool has_middle_shape(Shape shape);

// One piece of a composed model, placed in the model's space (the object's local space).
struct ModelPart {
    Shape shape = Shape::Box;
    Transform local;
    Color color{1, 1, 1, 1};
    // Takes the mesh's material (colour and picture); `color` is the colour without a material.
    bool use_material = false;
    bool emissive = false; // lamps: drawn at full brightness whatever the light
    float shine = 0;       // 0 matte .. 1 glass
    // Small details inside the outline of bigger parts leave the shadow map to those.
    bool casts_shadow = true;
};

// A part as the model recipes write it, in one brace list: shape, position, scale and colour,
// then the rarer choices (the mesh's material, shine, a turn, no shadow).
struct PartRecipe {
    Shape shape;
    Vec3 pos, scale;
    Color color;
    bool material = false;
    float shine = 0;
    Quat rot{};
    bool shadow = true;
};

ModelPart make_part(const PartRecipe& s);

struct Model {
    std::vector<ModelPart> parts;
    // The footprint on the ground (x and z across, in model space) for the blob shadow.
    float footprint_x = 1, footprint_z = 1;
};

// The cars and the figure (models_cars.hpp) and the scenery (models_scenery.hpp); null for any
// other name.
// Models stand on their origin (y = 0 is the ground under them) and face +Z.
const Model* find_model(std::string_view name);

} // namespace kerbside::render
