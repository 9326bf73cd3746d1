// On an indicator: while the indicator is shown its lamp (the first child) is lit for half a
// second and dark for half a second, starting lit.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class BlinkLight final : public Behaviour {
public:
    void on_enable() override;

private:
    Sequence LightOn();
};

} // namespace kerbside
