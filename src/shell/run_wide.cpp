/*
 * Gives the static run-wide variables names of the form "Holder.value" in the registry, so they
 * can be reached by text as well as from code.
 */
#include "shell/run_wide.hpp"

#include "platform/runtime/registry.hpp"

namespace kerbside {

void register_run_wide_values(Registry& r) {
    using namespace run_wide;
    // A static member's address is a plain pointer, so the entry refers to the very variable the
    // game uses, and it lives as long as the program.
    r.add_run_wide("MAINMENU.LevelNo", &MainMenuValues::LevelNo);
    r.add_run_wide("MAINMENU.LevelNoM2", &MainMenuValues::LevelNoM2);
    r.add_run_wide("Store.CarNo", &StoreValues::CarNo);
    r.add_run_wide("GameController.Gotolevel", &GameControllerValues::Gotolevel);
    r.add_run_wide("GameController.Goto_modes", &GameControllerValues::Goto_modes);
    r.add_run_wide("GameController.Seatbeltrule", &GameControllerValues::Seatbeltrule);
    r.add_run_wide("GameControllerM2.GotolevelM2", &GameControllerM2Values::GotolevelM2);
    r.add_run_wide("GameControllerM2.Goto_modesM2", &GameControllerM2Values::Goto_modesM2);
    // Separate from GameController.Seatbeltrule above: each holder has its own variable, and the
    // prefix tells them apart.
    r.add_run_wide("GameControllerM2.Seatbeltrule", &GameControllerM2Values::Seatbeltrule);
    r.add_run_wide("GameControllerM2.Seatbeltpress", &GameControllerM2Values::Seatbeltpress);
    r.add_run_wide("PlayerScript.Stoprule", &PlayerScriptValues::Stoprule);
    r.add_run_wide("PlayerScript.notstop", &PlayerScriptValues::notstop);
    r.add_run_wide("PlayerScriptModetwo.notfollow", &PlayerScriptModetwoValues::notfollow);
    r.add_run_wide("WrongPark.wrongpark", &WrongParkValues::wrongpark);
}

} // namespace kerbside
