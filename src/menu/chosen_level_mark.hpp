// On a level list: the level START will play carries a mark (each button's child "Chosen"),
// moved whenever another level is picked. `mode` 1 follows MAINMENU.LevelNo, 2 LevelNoM2.
#pragma once

#include "platform/runtime/behaviour.hpp"

#include <vector>

namespace kerbside {

class ChosenLevelMark final : public Behaviour {
public:
    int mode = 1;
    std::vector<Object*> Buttons; // by level number - 1

    static void describe(Schema<ChosenLevelMark>& s) {
        s.field("mode", &ChosenLevelMark::mode);
        s.field("Buttons", &ChosenLevelMark::Buttons);
    }

    void update() override;
};

} // namespace kerbside
