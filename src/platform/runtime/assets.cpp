/*
 * Writes a pair of repeat counts into a picture name and reads it back, and builds the catalog
 * that maps picture names to a PNG path or a JSON recipe. Writer and reader share one range, 10 to
 * 5120 tenths, so a name made from a non-empty base parses again. The catalog keeps both kinds in
 * one map and tells them apart by the key "file", so file() and recipe() never both answer for the
 * same name.
 */
#include "platform/runtime/assets.hpp"

#include "platform/runtime/json_text.hpp"

#include <cmath>

namespace kerbside {

namespace fs = std::filesystem;

namespace {
// A count in tenths, 1 to 512.
int tenths(float v) {
    // The negated test also catches NaN, which fails every comparison, so it counts as one copy
    // and never reaches lround().
    if (!(v >= 1)) return 10;
    if (v >= 512) return 5120;
    return static_cast<int>(std::lround(v * 10));
}
std::string count_text(int t) {
    std::string s = std::to_string(t / 10);
    // Whole counts carry no decimal: 30 tenths gives "3", 34 gives "3.4".
    if (t % 10) {
        s.push_back('.');
        s.push_back(static_cast<char>('0' + t % 10));
    }
    return s;
}
} // namespace

std::string tiled_picture_name(const std::string& name, float across, float up) {
    return name + "@" + count_text(tenths(across)) + "x" + count_text(tenths(up));
}

bool parse_tiled_picture_name(const std::string& name, std::string& base, float& across,
                              float& up) {
    // The last '@' splits the name, so the base may contain one itself; at position 0 there would
    // be no base.
    auto at = name.rfind('@');
    if (at == std::string::npos || at == 0) return false;
    // Whole numbers of up to three digits, with at most one decimal: "12", "3.4".
    auto number = [&](std::size_t& pos, float& out) {
        int t = 0, digits = 0;
        while (pos < name.size() && name[pos] >= '0' && name[pos] <= '9' && digits < 3) {
            t = t * 10 + (name[pos++] - '0');
            ++digits;
        }
        if (digits == 0) return false;
        t *= 10;
        // A dot counts only with a digit after it: "3.4" goes 3, 30, 34, while "3.x1" stops at the
        // dot and fails the 'x' test.
        if (pos + 1 < name.size() && name[pos] == '.' && name[pos + 1] >= '0' &&
            name[pos + 1] <= '9') {
            t += name[pos + 1] - '0';
            pos += 2;
        }
        out = static_cast<float>(t) / 10;
        return t >= 10 && t <= 5120;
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
        // The name is the stem alone, so equal stems in different subfolders share one entry.
        if (entry.path().extension() == ".png")
            cat.entries_[entry.path().stem().string()] = {{"file", entry.path().string()}};
    }
    fs::path recipes = dir / "pictures.json";
    // Recipes come after the PNGs, so a recipe replaces a PNG of the same name. A LoadError leaves
    // the PNG entries in place and only fills `error`.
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
    // Points into the map: a later add_recipe() with this name overwrites what the caller sees.
    return &it->second;
}

void PictureCatalog::add_recipe(const std::string& name, nlohmann::json recipe) {
    entries_[name] = std::move(recipe);
}

} // namespace kerbside
