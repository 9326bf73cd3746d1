/*
 * Compares every button's index with the chosen level of its mode each frame, and touches a mark
 * only when its state has to change.
 */
#include "menu/chosen_level_mark.hpp"

#include "shell/run_wide.hpp"

namespace kerbside {

void ChosenLevelMark::update() {
    const int chosen =
        mode == 2 ? run_wide::MainMenuValues::LevelNoM2 : run_wide::MainMenuValues::LevelNo;
    for (std::size_t i = 0; i < Buttons.size(); ++i) {
        Object* mark = Buttons[i] ? Buttons[i]->find_child("Chosen") : nullptr;
        const bool on = static_cast<int>(i) == chosen;
        if (mark && mark->active() != on) mark->set_active(on);
    }
}

} // namespace kerbside
