// Sits on the complete panel of a parking level: showing it records that the next level is open.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class LevelLockM2 final : public Behaviour {
public:
    void on_enable() override;
};

} // namespace kerbside
