// Put on a panel of a lesson: each time it appears it asks for an interstitial and three banners.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class Gameplayads final : public Behaviour {
public:
    void on_enable() override;
};

} // namespace kerbside
