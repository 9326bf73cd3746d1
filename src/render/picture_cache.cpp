#include "render/picture_cache.hpp"

#include "platform/runtime/assets.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "render/picture_painter.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <vector>

namespace kerbside::render {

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
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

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

Texture PictureCache::load(const std::string& name) {
    static const unsigned char magenta[4] = {255, 0, 255, 255};
    if (auto file = catalog_.file(name); !file.empty()) {
        SDL_Surface* raw = IMG_Load(file.string().c_str());
        SDL_Surface* s = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0) : nullptr;
        if (raw) SDL_FreeSurface(raw);
        if (!s) {
            report("picture " + name + ": cannot read " + file.string() + ": " + IMG_GetError());
            return upload(magenta, 1, 1);
        }
        // Rows may be padded; pack them for the upload.
        std::vector<unsigned char> rows(static_cast<std::size_t>(s->w) * s->h * 4);
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y)
            SDL_memcpy(&rows[static_cast<std::size_t>(y) * s->w * 4],
                       static_cast<unsigned char*>(s->pixels) +
                           static_cast<std::ptrdiff_t>(y) * s->pitch,
                       static_cast<std::size_t>(s->w) * 4);
        SDL_UnlockSurface(s);
        Texture t = upload(rows.data(), s->w, s->h);
        SDL_FreeSurface(s);
        return t;
    }
    if (const auto* recipe = catalog_.recipe(name)) {
        PaintedPicture p = paint_picture(*recipe);
        if (!p.problem.empty()) report("picture " + name + ": " + p.problem);
        return upload(p.rgba.data(), p.width, p.height);
    }
    report("picture " + name + ": no such picture under pictures/");
    return upload(magenta, 1, 1);
}

} // namespace kerbside::render
