// Scene files: JSON (comments allowed) describing objects, their components and behaviours.
//
//   { "materials": { "Red": { "color": "#d02020" } },
//     "templates": { "Cone": { "mesh": { "shape": "cone", "material": "Red" } } },
//     "objects": [
//       { "name": "UI", "ui": { "anchor": "stretch" }, "children": [
//         { "name": "Play", "ui": { "anchor": "center", "rect": [0, 0, 200, 80] },
//           "button": { "target": "/Menu", "call": "play" } } ] },
//       { "name": "Menu", "behaviours": [ { "type": "MAINMENU", "fields": { ... } } ] },
//       { "template": "Cone", "name": "Cone1", "position": [2, 0, 5] },
//       { "name": "Level1", "level": "lesson_1" } ] }
//
// A template may carry "materials" it uses (the scene's own of the same name win). An object with
// "level" gets the pieces, route, start and end of that level file as its children (level.hpp).
//
// Everything is checked before the scene starts; a LoadError names the file, the object path,
// the behaviour and the field, and what was expected.
#pragma once

#include "platform/runtime/scene.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace kerbside {

class Registry;
class PictureCatalog;

struct SceneSource {
    std::string label;               // file name for messages
    std::string text;                // the JSON
    std::filesystem::path templates; // folder of shared templates (<name>.json), may be empty
    std::filesystem::path levels;    // folder of level files (<name>.json), may be empty
    // File of named lists that behaviour fields take as {"list": name} or {"list": name, "take":
    // key} (every entry's key), so that scenes share one copy; may be empty.
    std::filesystem::path lists;
};

// Builds the scene's objects; the caller calls scene.begin() afterwards. Throws LoadError.
void load_scene(Scene& scene, const SceneSource& source, const Registry& registry,
                const PictureCatalog& pictures);

} // namespace kerbside
