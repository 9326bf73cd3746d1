// Lets the player turn its object about its own up axis by dragging sideways (a car on a
// turntable). Each held frame turns by this frame's horizontal movement plus the last held
// frame's; the object stops as soon as the pointer is let go. Game time is not used, so it turns
// while the game is paused too.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class rotObject final : public Behaviour {
public:
    void update() override;

    float last_x() const { return f_lastX; }
    float turn() const { return f_difX; }
    int direction() const { return i_direction; }

private:
    float f_lastX = 0;   // the negated movement of the last held frame
    float f_difX = 0.5f; // the size of this frame's turn, degrees
    int i_direction = 1; // the direction of the last turn
};

} // namespace kerbside
