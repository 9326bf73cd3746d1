// The values that live for the whole run of the game and cross scene changes, never saved. Each
// starts at 0 or false. The behaviour classes that own them inherit these holders, so the game
// reads them as MAINMENU::LevelNo, Store::CarNo and so on.
#pragma once

namespace kerbside {

class Registry;

namespace run_wide {

struct MainMenuValues {
    static inline int LevelNo = 0;   // mode-one level, 0..4 (5 after the last, until chosen again)
    static inline int LevelNoM2 = 0; // mode-two level, 0..19
};

struct StoreValues {
    static inline int CarNo = 0; // car chosen in the garage, 1..5
};

// The chosen car as an index from 0 into a scene's list of five cars; any number a tester sets
// gives an index, out of range when CarNo is, so the lists' guarded lookups ignore it.
inline int car_index() {
    return StoreValues::CarNo > 0 ? StoreValues::CarNo - 1 : -1;
}

struct GameControllerValues {
    static inline bool Gotolevel = false;  // menu entry: open the mode-one list
    static inline bool Goto_modes = false; // menu entry: open the mode panel
    static inline bool Seatbeltrule = false;
};

struct GameControllerM2Values {
    static inline bool GotolevelM2 = false;  // menu entry: open the mode-two list
    static inline bool Goto_modesM2 = false; // menu entry: open the mode panel
    static inline bool Seatbeltrule = false;
    static inline bool Seatbeltpress = false;
};

struct PlayerScriptValues {
    static inline int Stoprule = 0; // rules obeyed in the running level
    static inline int notstop = 0;  // hearts lost in the running level
};

struct PlayerScriptModetwoValues {
    static inline int notfollow = 0; // one more than the hearts left
};

struct WrongParkValues {
    static inline bool wrongpark = false; // a wrong-park zone overlaps the finish bay
};

// A driving camera chosen for this run only (the command line's --camera), over the saved one:
// 0 none, else 1 + the camera's number as saved under "Camera".
struct DriveCameraValues {
    static inline int Forced = 0;
};

} // namespace run_wide

// Makes every run-wide value readable and settable by name ("MAINMENU.LevelNo").
void register_run_wide_values(Registry& registry);

} // namespace kerbside
