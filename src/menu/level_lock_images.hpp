// The mode-one level list: when it first appears, the buttons of the levels reached lose their
// lock overlay (child 1) and play their highlight. Entry i stands for the level with index i + 1.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/ui/ui.hpp"

#include <vector>

namespace kerbside {

class LevelLockImages final : public Behaviour {
public:
    std::vector<Button*> levels;

    static void describe(Schema<LevelLockImages>& s) {
        s.field("levels", &LevelLockImages::levels, at_least(1));
    }

    void start() override;

private:
    void unlock(int b);
};

} // namespace kerbside
