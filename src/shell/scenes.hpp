// The scenes the game requests by name. The splash is the first of the scene list and is never
// requested by name.
#pragma once

#include <string_view>

namespace kerbside::scenes {

inline constexpr std::string_view Garage = "Garage";
inline constexpr std::string_view GamePlay = "GamePlay";
inline constexpr std::string_view ModeTwo = "2ndMode";
inline constexpr std::string_view MainMenu = "MAINMENU";

} // namespace kerbside::scenes
