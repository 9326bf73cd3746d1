#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

namespace kerbside::testing {

std::string x_round_trip(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return SDL_GetError();
    if (info.subsystem != SDL_SYSWM_X11) return "the window is not on an X server";
    XSync(info.info.x11.display, False);
    return "";
}

} // namespace kerbside::testing
