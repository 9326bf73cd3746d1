// Label text, drawn with SDL2_ttf in DejaVu Sans (Bold for bold labels; see font_files.hpp), kept
// on shared atlas pages: every label of a frame samples one texture, so a screen of text is one
// draw, and a label that changes (a timer, a speedometer) costs one small upload into a freed spot.
// Text is drawn white and tinted when drawn, so a label that changes colour costs nothing. Each
// text is cut to its inked pixels (and a clear texel round them), which the UI does not have to
// blend. A text is kept while it is used and let go a few seconds after its last use.
#pragma once

#include "platform/ui/ui.hpp"
#include "render/atlas_packer.hpp"
#include "render/gl.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace kerbside::render {

struct TextImage {
    GLuint texture = 0;        // 0: nothing to draw
    int width = 0, height = 0; // the whole line box in pixels, for placing the text
    // The inked part within that box (pixels from its top-left) and where it lies on the texture.
    int x = 0, y = 0, w = 0, h = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// A font file read whole through the game's checked file reader (a pipe or a device in the
// font's place is refused, not waited on), kept for the fonts opened from it.
class FontFile {
public:
    // False, with `why`, when the file cannot be taken.
    bool read(const char* file, std::string& why);
    // The font at `pixels`; null (with SDL_ttf's message) when it cannot be opened. The font
    // reads these bytes while it lives: close it before this FontFile goes.
    TTF_Font* open(int pixels) const;

private:
    std::string bytes_;
};

class TextCache {
public:
    static constexpr int page_size = 1024;

    TextCache() = default;
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // The text at `pixels` high type, wrapped at `wrap` pixels (0: only at line breaks). Nothing
    // (texture 0) for empty or blank text, or when the font cannot be opened (reported once).
    TextImage get(const std::string& text, int pixels, bool bold, int wrap, TextAlign align);
    // Lets go of texts not used for a while.
    void end_frame();
    std::size_t size() const { return entries_.size(); }

private:
    using Key = std::tuple<std::string, int, bool, int, int>;
    struct Entry {
        TextImage image;
        int page = -1; // -1: a texture of its own (too big for a page, or every page full)
        AtlasSpot spot;
        std::uint64_t last_used = 0;
    };
    struct Page {
        GLuint texture = 0;
        AtlasPacker packer{page_size, page_size};
    };
    TTF_Font* font(int pixels, bool bold);
    Entry make(const std::string& text, int pixels, bool bold, int wrap, TextAlign align);
    void place(Entry& e, const unsigned char* rgba, int w, int h);
    void forget(Entry& e);

    std::map<Key, Entry, std::less<>> entries_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    std::vector<std::unique_ptr<Page>> pages_;
    std::uint64_t frame_ = 0;
    bool reported_ = false;
    // Read on first use; declared before nothing that outlives them (the fonts close first).
    FontFile regular_, bold_;
    bool read_[2] = {false, false};
};

} // namespace kerbside::render
