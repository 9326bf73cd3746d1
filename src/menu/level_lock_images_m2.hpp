// The mode-two level list: when it first appears, the buttons of the levels reached lose their
// lock overlay (child 0) and play their highlight; on a fresh start the first level's button
// plays its highlight instead. Entry i stands for the level with index i + 1.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/ui/ui.hpp"

#include <vector>

namespace kerbside {

class LevelLockImagesM2 final : public Behaviour {
public:
    std::vector<Button*> Levels; // each carries its highlight animation
    Object* level1 = nullptr;    // the first level's button, with its highlight animation

    static void describe(Schema<LevelLockImagesM2>& s) {
        s.field("Levels", &LevelLockImagesM2::Levels, at_least(1));
        s.field("level1", &LevelLockImagesM2::level1);
    }

    void start() override;

private:
    void unlock(int b);
};

} // namespace kerbside
