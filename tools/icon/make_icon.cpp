// Writes the game's icon as one PNG of the size asked, for the desktop's icon theme. The picture
// itself is painted by render/app_icon, which also gives the running window its icon.
//
//   kerbside_icon SIZE OUT.png
#include "render/app_icon.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 8 || size > 4096) {
        std::fprintf(stderr, "usage: kerbside_icon SIZE OUT.png (SIZE from 8 to 4096)\n");
        return 2;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        std::fprintf(stderr, "kerbside_icon: %s\n", SDL_GetError());
        return 1;
    }
    const auto px = kerbside::render::paint_app_icon(size);
    auto* pixels = static_cast<Uint8*>(s->pixels);
    for (int y = 0; y < size; ++y)
        std::memcpy(pixels + y * s->pitch, &px[static_cast<std::size_t>(y) * size * 4],
                    static_cast<std::size_t>(size) * 4);
    int rc = IMG_SavePNG(s, argv[2]) == 0 ? 0 : 1;
    if (rc) std::fprintf(stderr, "kerbside_icon: %s: %s\n", argv[2], IMG_GetError());
    SDL_FreeSurface(s);
    return rc;
}
