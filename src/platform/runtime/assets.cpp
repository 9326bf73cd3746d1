#include "platform/runtime/assets.hpp"

#include "platform/runtime/json_text.hpp"

namespace kerbside {

namespace fs = std::filesystem;

PictureCatalog PictureCatalog::load(const fs::path& assets_dir, std::string& error) {
    PictureCatalog cat;
    fs::path dir = assets_dir / "pictures";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return cat;
    for (auto& entry : fs::recursive_directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".png")
            cat.entries_[entry.path().stem().string()] = {{"file", entry.path().string()}};
    }
    fs::path recipes = dir / "pictures.json";
    if (fs::exists(recipes, ec)) {
        try {
            auto doc = read_json_file(recipes, recipes.string());
            if (!doc.is_object())
                throw LoadError(recipes.string() + ": expected an object of named recipes");
            for (auto& [name, recipe] : doc.items())
                cat.entries_[name] = recipe;
        } catch (const LoadError& e) {
            error = e.what();
        }
    }
    return cat;
}

fs::path PictureCatalog::file(const std::string& name) const {
    auto it = entries_.find(name);
    if (it == entries_.end() || !it->second.contains("file")) return {};
    return it->second["file"].get<std::string>();
}

const nlohmann::json* PictureCatalog::recipe(const std::string& name) const {
    auto it = entries_.find(name);
    if (it == entries_.end() || it->second.contains("file")) return nullptr;
    return &it->second;
}

void PictureCatalog::add_recipe(const std::string& name, nlohmann::json recipe) {
    entries_[name] = std::move(recipe);
}

} // namespace kerbside
