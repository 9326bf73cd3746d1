// Every saved key of the game, with its kind and the value it reads before it is ever written.
// The rest of the game names keys only through these constants.
#pragma once

#include <cstdint>
#include <string_view>

namespace kerbside::keys {

// Integers; a key never written reads 0.
inline constexpr std::string_view Dollars = "Dollars";      // coin balance, may go negative
inline constexpr std::string_view Once = "once";            // 1: starting bonus granted
inline constexpr std::string_view Car1 = "car1";            // 1: car number 2 owned
inline constexpr std::string_view Car2 = "car2";            // 1: car number 3 owned
inline constexpr std::string_view Car3 = "car3";            // 1: car number 4 owned
inline constexpr std::string_view Car4 = "car4";            // 1: car number 5 owned
inline constexpr std::string_view LevelsModeOne = "levels"; // mode-one unlock count, 0..10
inline constexpr std::string_view LevelsModeTwo = "Levels"; // mode-two unlock count, 0..20
inline constexpr std::string_view Sound = "Sound";          // 0: effects on, 1: off
inline constexpr std::string_view Music = "Music";          // 0: music on, 1: off
inline constexpr std::string_view Steer =
    "Steer"; // 0 wheel left, 1 wheel right, 2 arrows left, 3 arrows right
inline constexpr std::string_view Control = "Control";        // 0: steering wheel, 1: touch buttons
inline constexpr std::string_view GetChar = "getchar";        // 0: male, 1: female
inline constexpr std::string_view GetInfo = "GetInfo";        // 1: profile panel opened once
inline constexpr std::string_view UserInfoSaved = "UserInfo"; // 1: a complete profile was saved
inline constexpr std::string_view UserProfile = "UserProfile";         // profile picture index
inline constexpr std::string_view CountryProfile = "CountryProfile";   // country index
inline constexpr std::string_view CompleteLevelM2 = "CompleteLevelM2"; // 1: finish bay reached
inline constexpr std::string_view Checkpoint =
    "checkpoint";                                    // coins from checkpoints since the last report
inline constexpr std::string_view Reward = "Reward"; // rule reward of the level just completed
inline constexpr std::string_view Fine = "fine";     // fine total of the level just completed
// The look of the 3D world: 0 auto, 1 low, 2 high.
inline constexpr std::string_view Quality = "Quality";
// Traffic in the lessons: 0 off (never written), 1 light, 2 normal.
inline constexpr std::string_view Traffic = "Traffic";
// The camera while driving: 0 behind the car, 1 from the driver's seat, 2 from above.
inline constexpr std::string_view Camera = "Camera";
// 1: the first profile was saved and its 100 coins are still to be paid (written with "UserInfo",
// cleared with the payment, so that a run ended inside the 2 s wait pays it at the next start).
inline constexpr std::string_view ProfileReward = "ProfileReward";

// 1: the house ads are shown in a desktop window (they are off there until turned on).
inline constexpr std::string_view HouseAds = "HouseAds";
// How far below full the music and the sound effects play, in percent (0 full, 100 silent), set
// by the settings' sliders; the ON/OFF switches ("Music", "Sound") stay as they are.
inline constexpr std::string_view MusicTurnedDown = "MusicTurnedDown";
inline constexpr std::string_view EffectsTurnedDown = "EffectsTurnedDown";

// The game's window as the player last left it (written together when it closes): its size
// (0: never saved), its position, and 1 when it was full screen.
inline constexpr std::string_view WindowWidth = "WindowWidth";
inline constexpr std::string_view WindowHeight = "WindowHeight";
inline constexpr std::string_view WindowX = "WindowX";
inline constexpr std::string_view WindowY = "WindowY";
inline constexpr std::string_view WindowFullscreen = "WindowFullscreen";

// Texts; a key never written reads "".
inline constexpr std::string_view UserName = "UserName";
inline constexpr std::string_view CountryName = "CountryName";

// The ownership key of a car number (2 to 5), or empty for car 1 and anything else.
constexpr std::string_view car_owned_key(int car_number) {
    switch (car_number) {
    case 2:
        return Car1;
    case 3:
        return Car2;
    case 4:
        return Car3;
    case 5:
        return Car4;
    default:
        return {};
    }
}

} // namespace kerbside::keys
