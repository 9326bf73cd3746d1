/*
 * Turns strings into white textures through SDL_ttf and remembers each under its text, size,
 * weight, wrap width and alignment. A request enters at get, which hands back the remembered image
 * or has make render the text and cut it to its ink; place then puts those pixels on a shared page
 * or in a texture of their own. end_frame moves the frame count by which entries age and are
 * dropped, so it belongs once in each frame, after the frame's texts are drawn. The work needs a
 * current GL context, the destructor's included.
 */
#include "render/text_cache.hpp"

#include "platform/runtime/file_io.hpp"
#include "render/font_files.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <vector>

namespace kerbside::render {

namespace {
// Counted in calls of end_frame, which sweeps at one call in 60. A text last used in frame 10 is
// 290 frames old at the sweep of frame 300 and stays; at 360 it is 350 frames old and goes.
constexpr std::uint64_t kKeepFrames = 300;
// Enough for every label of the busiest screens and a few seconds of a changing one; past that a
// text gets a texture of its own, as it would without the atlas.
constexpr std::size_t kMaxPages = 4;

GLuint new_texture(int w, int h, const unsigned char* rgba) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The texture has a single level and GL's default minifying filter expects mipmaps, so without
    // this line it would count as incomplete and not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return id;
}
} // namespace

bool FontFile::read(const char* file, std::string& why) {
    // DejaVu Sans is some 700 KB; the largest fonts with every script stay under 32 MB.
    constexpr std::uintmax_t kFontFileLimit = 32u << 20;
    if (read_regular_file(file, kFontFileLimit, bytes_, why)) return true;
    why = std::string(file) + ": " + why;
    return false;
}

TTF_Font* FontFile::open(int pixels) const {
    if (bytes_.empty()) return nullptr;
    // The stream reads bytes_ in place instead of copying them. The 1 passes the stream to
    // SDL_ttf, which closes it along with the font, or at once when opening fails.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes_.data(), static_cast<int>(bytes_.size()));
    return rw ? TTF_OpenFontRW(rw, 1, pixels) : nullptr;
}

TextCache::~TextCache() {
    // Entries on a page share that page's texture, so just those with a negative page own one to
    // delete. The fonts are closed in this body, while the FontFile members whose bytes they read
    // still exist.
    for (auto& [k, e] : entries_)
        if (e.page < 0 && e.image.texture) glDeleteTextures(1, &e.image.texture);
    for (auto& p : pages_)
        glDeleteTextures(1, &p->texture);
    for (auto& [k, f] : fonts_)
        if (f) TTF_CloseFont(f);
}

// Each weight's file is read once, at the first size asked of it. A null font is stored like a
// good one, so a size that failed is not tried again for the next text. Both weights share
// reported_, which keeps the log to one line.
TTF_Font* TextCache::font(int pixels, bool bold) {
    auto key = std::pair{pixels, bold};
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    FontFile& file = bold ? bold_ : regular_;
    std::string why;
    if (!read_[bold]) {
        read_[bold] = true;
        if (!file.read(font_file(bold).c_str(), why) && !reported_) {
            SDL_Log("kerbside: cannot open the font: %s", why.c_str());
            reported_ = true;
        }
    }
    TTF_Font* f = file.open(pixels);
    if (!f && !reported_) {
        SDL_Log("kerbside: cannot open the font: %s", TTF_GetError());
        reported_ = true;
    }
    fonts_[key] = f;
    return f;
}

TextImage TextCache::get(const std::string& text, int pixels, bool bold, int wrap,
                         TextAlign align) {
    if (text.empty()) return {};
    // Clamped before the lookup, so requests that would render alike share an entry: sizes 2 and 4
    // both become 4, and a wrap of -5 counts as 0.
    pixels = std::clamp(pixels, 4, 400);
    wrap = std::max(0, wrap);
    // Looked up without copying the text: most labels are found every frame.
    auto it = entries_.find(std::tuple<std::string_view, int, bool, int, int>{
        text, pixels, bold, wrap, static_cast<int>(align)});
    if (it != entries_.end()) {
        it->second.last_used = frame_;
        return it->second.image;
    }
    // An image without a texture is stored too, so a blank text or a missing font does not cost a
    // new attempt each frame.
    Entry e = make(text, pixels, bold, wrap, align);
    e.last_used = frame_;
    Key key{text, pixels, bold, wrap, static_cast<int>(align)};
    return entries_.emplace(std::move(key), e).first->second.image;
}

TextCache::Entry TextCache::make(const std::string& text, int pixels, bool bold, int wrap,
                                 TextAlign align) {
    Entry e;
    TTF_Font* f = font(pixels, bold);
    if (!f) return e;
    // The font object is shared by texts of different alignment, so the setting left by the
    // previous text has to be replaced.
    TTF_SetFontWrappedAlign(f, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                               : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                           : TTF_WRAPPED_ALIGN_CENTER);
    // One line that fits needs no wrapping, and the plain call is the quicker one. A single word
    // too wide for its rect ("NETHERLANDS" under a flag) is set smaller rather than broken
    // between letters.
    int line_w = 0, line_h = 0;
    bool measured = TTF_SizeUTF8(f, text.c_str(), &line_w, &line_h) == 0;
    bool one_word = text.find_first_of(" \t\n") == std::string::npos;
    bool one_line =
        text.find('\n') == std::string::npos && (wrap == 0 || (measured && line_w <= wrap));
    TTF_Font* use = f;
    if (!one_line && one_word && measured && line_w > 0) {
        // The size shrinks by the ratio of rect to word: 40 pixel type that measures 320 in a wrap
        // of 200 is set at 40 * 200 / 320 = 25. Below 6 it does not go, so a very long word may
        // still come out wider than the wrap.
        if (TTF_Font* g = font(std::max(6, pixels * wrap / line_w), bold)) use = g;
        one_line = true;
    }
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* s = one_line ? TTF_RenderUTF8_Blended(use, text.c_str(), white)
                              : TTF_RenderUTF8_Blended_Wrapped(use, text.c_str(), white,
                                                               static_cast<Uint32>(wrap));
    // Either format leaves alpha in byte 3 of a pixel: on a little-endian machine ARGB8888 lies in
    // memory as B, G, R, A, and RGBA32 is R, G, B, A by definition. Red and blue changing places
    // does not show in white text.
    if (s && (s->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_BYTEORDER == SDL_BIG_ENDIAN)) {
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(s);
        s = c;
    }
    if (!s) return e;
    // Set before the search for ink, so a text of spaces still reports its size although it gets
    // no texture.
    e.image.width = s->w;
    e.image.height = s->h;
    SDL_LockSurface(s);
    auto row = [&](int y) {
        return static_cast<const unsigned char*>(s->pixels) +
               static_cast<std::ptrdiff_t>(y) * s->pitch;
    };
    // The inked box; white text is 0xAAFFFFFF, so a pixel's alpha is its top byte.
    int x0 = s->w, y0 = s->h, x1 = 0, y1 = 0;
    // x1 and y1 lie one past the last inked pixel. The box starts inside out, so a surface without
    // ink leaves it that way and nothing is placed.
    for (int y = 0; y < s->h; ++y) {
        const unsigned char* r = row(y);
        for (int x = 0; x < s->w; ++x)
            if (r[x * 4 + 3]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y + 1);
            }
    }
    if (x1 > x0 && y1 > y0) {
        // A clear texel round the ink, as the whole line box had, for text drawn turned.
        x0 = std::max(0, x0 - 1);
        y0 = std::max(0, y0 - 1);
        x1 = std::min(s->w, x1 + 1);
        y1 = std::min(s->h, y1 + 1);
        int w = x1 - x0, h = y1 - y0;
        // The block that goes up has a clear border of its own, so neighbours on the page never
        // bleed into a turned text's edge.
        const int bw = w + 2, bh = h + 2;
        // Ink of 10 by 5 makes a block of 12 by 7, whose first ink row starts at texel (0 + 1) *
        // 12 + 1 = 13.
        std::vector<unsigned char> block(static_cast<std::size_t>(bw) * bh * 4, 0);
        for (int y = 0; y < h; ++y)
            SDL_memcpy(&block[(static_cast<std::size_t>(y + 1) * bw + 1) * 4], row(y0 + y) + x0 * 4,
                       static_cast<std::size_t>(w) * 4);
        e.image.x = x0;
        e.image.y = y0;
        e.image.w = w;
        e.image.h = h;
        place(e, block.data(), bw, bh);
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return e;
}

// Tries the pages in order, then a new page, then a texture for this text alone. The caller must
// have set the image's w and h, from which the texture coordinates are worked out.
void TextCache::place(Entry& e, const unsigned char* rgba, int bw, int bh) {
    std::optional<AtlasSpot> spot;
    std::size_t page = 0;
    for (; page < pages_.size() && !spot; ++page)
        spot = pages_[page]->packer.allocate(bw, bh);
    if (spot) {
        // The loop steps once more after the page that had room, so the index is one too far.
        --page;
    } else if (pages_.size() < kMaxPages && bw <= page_size && bh <= page_size) {
        auto p = std::make_unique<Page>();
        std::vector<unsigned char> clear(static_cast<std::size_t>(page_size) * page_size * 4, 0);
        p->texture = new_texture(page_size, page_size, clear.data());
        spot = p->packer.allocate(bw, bh);
        pages_.push_back(std::move(p));
        page = pages_.size() - 1;
    }
    float tw = static_cast<float>(bw), th = static_cast<float>(bh);
    if (spot) {
        e.page = static_cast<int>(page);
        e.spot = *spot;
        e.image.texture = pages_[page]->texture;
        glBindTexture(GL_TEXTURE_2D, e.image.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, spot->x, spot->y, bw, bh, GL_RGBA, GL_UNSIGNED_BYTE,
                        rgba);
        tw = th = static_cast<float>(page_size);
    } else {
        e.page = -1;
        e.image.texture = new_texture(bw, bh, rgba);
        e.spot = {0, 0, bw, bh};
    }
    // Skips the block's clear border. On a page 1024 wide, a spot at x = 100 with 50 texels of ink
    // gives u0 = 101 / 1024 and u1 = 151 / 1024; a texture of its own starts at 0 and divides by
    // the block's size.
    e.image.u0 = static_cast<float>(e.spot.x + 1) / tw;
    e.image.v0 = static_cast<float>(e.spot.y + 1) / th;
    e.image.u1 = static_cast<float>(e.spot.x + 1 + e.image.w) / tw;
    e.image.v1 = static_cast<float>(e.spot.y + 1 + e.image.h) / th;
}

// A page keeps its texture and just takes the spot back for later texts. Clearing the texture id
// makes a second call do nothing.
void TextCache::forget(Entry& e) {
    if (!e.image.texture) return;
    if (e.page < 0)
        glDeleteTextures(1, &e.image.texture);
    else if (static_cast<std::size_t>(e.page) < pages_.size())
        pages_[static_cast<std::size_t>(e.page)]->packer.release(e.spot);
    e.image.texture = 0;
}

void TextCache::end_frame() {
    ++frame_;
    if (frame_ % 60 != 0) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.last_used > kKeepFrames) {
            forget(it->second);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace kerbside::render
