#include "platform/runtime/assets.hpp"

#include "platform/runtime/json_text.hpp"

namespace kerbside {

namespace fs = std::filesystem;

std::string tiled_picture_name(const std::string& name, int across, int up) {
    return name + "@" + std::to_string(across) + "x" + std::to_string(up);
}

bool parse_tiled_picture_name(const std::string& name, std::string& base, int& across, int& up) {
    auto at = name.rfind('@');
    if (at == std::string::npos || at == 0) return false;
    auto number = [&](std::size_t& pos, int& out) {
        std::size_t start = pos;
        long long v = 0;
        while (pos < name.size() && name[pos] >= '0' && name[pos] <= '9' && pos - start < 4)
            v = v * 10 + (name[pos++] - '0');
        out = static_cast<int>(v);
        return pos > start && v >= 1 && v <= 512;
    };
    std::size_t pos = at + 1;
    if (!number(pos, across) || pos >= name.size() || name[pos] != 'x') return false;
    ++pos;
    if (!number(pos, up) || pos != name.size()) return false;
    base = name.substr(0, at);
    return true;
}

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
