// Label text as textures, drawn with SDL2_ttf in DejaVu Sans (Bold for bold labels). Text is
// drawn white and tinted when drawn, so a label that changes colour costs nothing; a texture
// is kept while it is used and let go a few seconds after its last use (timers and speedometers
// make a new text every frame).
#pragma once

#include "platform/ui/ui.hpp"
#include "render/gl.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

typedef struct _TTF_Font TTF_Font;

namespace kerbside::render {

struct TextTexture {
    GLuint id = 0;
    int width = 0, height = 0; // pixels
};

class TextCache {
public:
    static constexpr const char* regular_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* bold_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

    TextCache() = default;
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // The text at `pixels` high type, wrapped at `wrap` pixels (0: only at line breaks). An
    // empty texture for empty text or when the font cannot be opened (reported once).
    const TextTexture& get(const std::string& text, int pixels, bool bold, int wrap,
                           TextAlign align);
    // Lets go of textures not used for a while.
    void end_frame();
    std::size_t size() const { return entries_.size(); }

private:
    using Key = std::tuple<std::string, int, bool, int, int>;
    struct Entry {
        TextTexture tex;
        std::uint64_t last_used = 0;
    };
    TTF_Font* font(int pixels, bool bold);

    std::map<Key, Entry, std::less<>> entries_;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
    std::uint64_t frame_ = 0;
    bool reported_ = false;
};

} // namespace kerbside::render
