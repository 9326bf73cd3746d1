/*
 * Turns picture names into GL textures and keeps them until the cache is destroyed. A lookup that
 * misses takes pixels from a PNG file, a painted recipe or, when the catalogue has neither, a base
 * picture repeated in memory, and then uploads them. A picture that cannot be had becomes one
 * magenta texel, stored like the rest so that it is not tried again. Construction, first lookups
 * and destruction make GL calls and need a current context.
 */
#include "render/picture_cache.hpp"

#include "platform/runtime/assets.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "render/picture_file.hpp"
#include "render/picture_painter.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kerbside::render {

void tile_pixels(Pixels& p, float across, float up) {
    // Every GLES3 texture may be 2048 wide; a longer repeat keeps fewer pixels per copy.
    constexpr double kMost = 2048;
    // Written as negated comparisons so that a NaN repeat is refused too.
    if (p.width <= 0 || p.height <= 0 || !(across >= 1) || !(up >= 1)) return;
    // The cap keeps an infinite repeat finite, so the cast to long long in source() stays defined.
    const double want_w = std::min(static_cast<double>(p.width) * across, 1e7);
    const double want_h = std::min(static_cast<double>(p.height) * up, 1e7);
    const int w = static_cast<int>(std::max(1.0, std::round(std::min(want_w, kMost))));
    const int h = static_cast<int>(std::max(1.0, std::round(std::min(want_h, kMost))));
    // Which pixel of the picture each column and row shows: copies side by side from the left.
    auto source = [](int i, int n, double want, int size) {
        // Samples at the middle of the output pixel. A 100 pixel picture repeated 30 times wants
        // 3000 but keeps 2048: column 1000 gives 1465, which is pixel 65 of a copy.
        auto k = static_cast<long long>((i + 0.5) * want / n);
        return static_cast<int>(k % size);
    };
    std::vector<int> cols(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x)
        cols[static_cast<std::size_t>(x)] = source(x, w, want_w, p.width);
    std::vector<unsigned char> out(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const int sy = source(y, h, want_h, p.height);
        for (int x = 0; x < w; ++x) {
            const unsigned char* from = &p.rgba[(static_cast<std::size_t>(sy) * p.width +
                                                 cols[static_cast<std::size_t>(x)]) *
                                                4];
            std::copy(from, from + 4, &out[(static_cast<std::size_t>(y) * w + x) * 4]);
        }
    }
    // Changed after the loops, which still need the old size to find their source pixels.
    p.width = w;
    p.height = h;
    p.rgba = std::move(out);
}

// The catalogue is held by reference and must outlive the cache; the log may be null.
PictureCache::PictureCache(const PictureCatalog& catalog, DiagnosticLog* log)
    : catalog_(catalog), log_(log) {
    const unsigned char px[4] = {255, 255, 255, 255};
    white_ = upload(px, 1, 1);
}

PictureCache::~PictureCache() {
    for (auto& [name, tex] : cache_)
        if (tex.id) glDeleteTextures(1, &tex.id);
    if (white_.id) glDeleteTextures(1, &white_.id);
}

Texture PictureCache::upload(const unsigned char* rgba, int width, int height) {
    Texture t;
    t.width = width;
    t.height = height;
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The minifying filter reads mipmaps; without them the texture would be incomplete.
    glGenerateMipmap(GL_TEXTURE_2D);
    // Filtered within the nearest mipmap level: half the texel reads of blending two levels,
    // which a software rasteriser pays for on every pixel of the world.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

// The reference stays valid as the map grows, because unordered_map does not move its elements.
const Texture& PictureCache::get(std::string_view name) {
    if (name.empty()) return white_;
    auto it = cache_.find(name);
    if (it != cache_.end()) return it->second;
    std::string key(name);
    Texture t = load(key);
    return cache_.emplace(std::move(key), t).first->second;
}

void PictureCache::report(const std::string& message) {
    if (log_)
        log_->write(message);
    else
        SDL_Log("%s", message.c_str());
}

// A catalogued file that cannot be read ends the search; no recipe is tried in its place.
bool PictureCache::pixels(const std::string& name, Pixels& out) {
    if (auto file = catalog_.file(name); !file.empty()) {
        std::string why;
        if (!read_png_file(file, out, why)) {
            report("picture " + name + ": cannot read " + file.string() + ": " + why);
            return false;
        }
        return true;
    }
    if (const auto* recipe = catalog_.recipe(name)) {
        PaintedPicture p = paint_picture(*recipe);
        // Still a success: the painter has already supplied magenta pixels to show.
        if (!p.problem.empty()) report("picture " + name + ": " + p.problem);
        out.width = p.width;
        out.height = p.height;
        out.rgba = std::move(p.rgba);
        return true;
    }
    std::string base;
    float across = 1, up = 1;
    // The base goes through this same search, then is repeated in place.
    if (parse_tiled_picture_name(name, base, across, up) && pixels(base, out)) {
        tile_pixels(out, across, up);
        return true;
    }
    report("picture " + name + ": no such picture under pictures/");
    return false;
}

Texture PictureCache::load(const std::string& name) {
    static const unsigned char magenta[4] = {255, 0, 255, 255};
    Pixels p;
    if (!pixels(name, p) || p.width <= 0 || p.height <= 0) return upload(magenta, 1, 1);
    return upload(p.rgba.data(), p.width, p.height);
}

} // namespace kerbside::render
