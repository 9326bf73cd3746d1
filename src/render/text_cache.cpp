#include "render/text_cache.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <vector>

namespace kerbside::render {

namespace {
constexpr std::uint64_t kKeepFrames = 300;
}

TextCache::~TextCache() {
    for (auto& [k, e] : entries_)
        if (e.tex.id) glDeleteTextures(1, &e.tex.id);
    for (auto& [k, f] : fonts_)
        if (f) TTF_CloseFont(f);
}

TTF_Font* TextCache::font(int pixels, bool bold) {
    auto key = std::pair{pixels, bold};
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(bold ? bold_font : regular_font, pixels);
    if (!f && !reported_) {
        SDL_Log("kerbside: cannot open the font: %s", TTF_GetError());
        reported_ = true;
    }
    fonts_[key] = f;
    return f;
}

const TextTexture& TextCache::get(const std::string& text, int pixels, bool bold, int wrap,
                                  TextAlign align) {
    static const TextTexture none;
    if (text.empty()) return none;
    pixels = std::clamp(pixels, 4, 400);
    wrap = std::max(0, wrap);
    // Looked up without copying the text: most labels are found every frame.
    auto it = entries_.find(std::tuple<std::string_view, int, bool, int, int>{
        text, pixels, bold, wrap, static_cast<int>(align)});
    if (it != entries_.end()) {
        it->second.last_used = frame_;
        return it->second.tex;
    }
    Entry e;
    e.last_used = frame_;
    if (TTF_Font* f = font(pixels, bold)) {
        TTF_SetFontWrappedAlign(f, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                   : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                               : TTF_WRAPPED_ALIGN_CENTER);
        // One line that fits needs no wrapping, and the plain call is the quicker one. A single
        // word too wide for its rect ("NETHERLANDS" under a flag) is set smaller rather than
        // broken between letters.
        int line_w = 0, line_h = 0;
        bool measured = TTF_SizeUTF8(f, text.c_str(), &line_w, &line_h) == 0;
        bool one_word = text.find_first_of(" \t\n") == std::string::npos;
        bool one_line =
            text.find('\n') == std::string::npos && (wrap == 0 || (measured && line_w <= wrap));
        TTF_Font* use = f;
        if (!one_line && one_word && measured && line_w > 0) {
            if (TTF_Font* g = font(std::max(6, pixels * wrap / line_w), bold)) use = g;
            one_line = true;
        }
        const SDL_Color white{255, 255, 255, 255};
        SDL_Surface* s = one_line ? TTF_RenderUTF8_Blended(use, text.c_str(), white)
                                  : TTF_RenderUTF8_Blended_Wrapped(use, text.c_str(), white,
                                                                   static_cast<Uint32>(wrap));
        if (s &&
            (s->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_BYTEORDER == SDL_BIG_ENDIAN)) {
            SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(s);
            s = c;
        }
        if (s) {
            // White text: every pixel is 0xAAFFFFFF, whose bytes (on a little-endian machine)
            // read the same as RGBA with that alpha, so the rows go up as they are.
            std::vector<unsigned char> rows(static_cast<std::size_t>(s->w) * s->h * 4);
            SDL_LockSurface(s);
            for (int y = 0; y < s->h; ++y)
                SDL_memcpy(&rows[static_cast<std::size_t>(y) * s->w * 4],
                           static_cast<unsigned char*>(s->pixels) +
                               static_cast<std::ptrdiff_t>(y) * s->pitch,
                           static_cast<std::size_t>(s->w) * 4);
            SDL_UnlockSurface(s);
            glGenTextures(1, &e.tex.id);
            glBindTexture(GL_TEXTURE_2D, e.tex.id);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s->w, s->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         rows.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            e.tex.width = s->w;
            e.tex.height = s->h;
            SDL_FreeSurface(s);
        }
    }
    Key key{text, pixels, bold, wrap, static_cast<int>(align)};
    return entries_.emplace(std::move(key), e).first->second.tex;
}

void TextCache::end_frame() {
    ++frame_;
    if (frame_ % 60 != 0) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.last_used > kKeepFrames) {
            if (it->second.tex.id) glDeleteTextures(1, &it->second.tex.id);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace kerbside::render
