// Named scene assets that scene files refer to by name: pictures and materials.
#pragma once

#include "platform/runtime/math.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>

namespace kerbside {

// A picture by name. What it looks like is the renderer's business: a PNG under
// assets/pictures/, or a recipe in assets/pictures/pictures.json that it paints in code.
struct Picture {
    std::string name;
    bool empty() const { return name.empty(); }
    friend bool operator==(const Picture&, const Picture&) = default;
};

// Shared by every mesh that names it, so changing its picture repaints all of them.
struct Material {
    std::string name;
    Color color;
    Picture picture;
    bool emissive = false; // a lamp: shines at full colour whatever the light, and glows
    float shine = 0;       // 0 matte .. 1 glass: the sun's highlight on it
    // Metres of the face one copy of the picture covers, across and up; 0 stretches it over the
    // face that way. A tiled material's meshes each draw with a copy whose picture repeats as
    // often as the mesh's size holds the tile, to a tenth (see tiled_picture_name), so a long
    // wall and a short one show stripes of the same width.
    Vec2 tile;
};

// The picture `name` repeated `across` times side by side and `up` times on top of each other,
// as one picture: "name@AxU", each count to a tenth and from 1 to 512 ("band@3.4x1": three copies
// and four tenths of one). The renderer paints it from the picture of that name.
std::string tiled_picture_name(const std::string& name, float across, float up);
// Reads such a name back; false for a name that is not one.
bool parse_tiled_picture_name(const std::string& name, std::string& base, float& across, float& up);

// The pictures a scene may name: every PNG under assets/pictures/ and every recipe.
class PictureCatalog {
public:
    // Reads the folder; an unreadable recipes file is an error with its message in `error`.
    static PictureCatalog load(const std::filesystem::path& assets_dir, std::string& error);
    bool contains(const std::string& name) const { return entries_.count(name) != 0; }
    // The PNG file for a picture, or empty when it is painted from a recipe.
    std::filesystem::path file(const std::string& name) const;
    const nlohmann::json* recipe(const std::string& name) const;
    void add_recipe(const std::string& name, nlohmann::json recipe);
    const std::map<std::string, nlohmann::json>& entries() const { return entries_; }

private:
    // For a file: {"file": path}; for a recipe: the recipe object.
    std::map<std::string, nlohmann::json> entries_;
};

} // namespace kerbside
