// GPU textures for the pictures scenes name: PNG files read with SDL2_image, recipes painted by
// picture_painter, and tiled copies of either ("name@AxU"). Each picture is made once, on first
// use; a missing or broken one is drawn magenta and reported to the log once.
#pragma once

#include "render/gl.hpp"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kerbside {
class PictureCatalog;
class DiagnosticLog;
} // namespace kerbside

namespace kerbside::render {

struct Texture {
    GLuint id = 0;
    int width = 0, height = 0;
};

// Straight-alpha RGBA rows, top row first.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

// Repeats a picture `across` times side by side and `up` times on top of each other (each at
// least 1; a fraction ends in part of a copy); a result wider or higher than 2048 keeps fewer
// pixels of each copy.
void tile_pixels(Pixels& p, float across, float up);

class PictureCache {
public:
    PictureCache(const PictureCatalog& catalog, DiagnosticLog* log);
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // The texture of a picture; the plain white one for an empty name.
    const Texture& get(std::string_view name);
    const Texture& white() const { return white_; }

    // Uploads straight-alpha RGBA rows (top row first) as a texture.
    static Texture upload(const unsigned char* rgba, int width, int height);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    Texture load(const std::string& name);
    // A file, a recipe or a tiled copy of either ("name@AxU"); false after reporting why not.
    bool pixels(const std::string& name, Pixels& out);
    void report(const std::string& message);

    const PictureCatalog& catalog_;
    DiagnosticLog* log_;
    Texture white_;
    std::unordered_map<std::string, Texture, Hash, std::equal_to<>> cache_;
};

} // namespace kerbside::render
