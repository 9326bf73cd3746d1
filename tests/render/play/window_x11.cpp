/*
 * Blocks until the X server has processed all requests sent; without X11, does nothing.
 */
#include <SDL.h>
#include <SDL_syswm.h>

namespace kerbside::testing {

void x_round_trip(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo fails unless the version is set first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        XSync(info.info.x11.display, False);
}

} // namespace kerbside::testing
