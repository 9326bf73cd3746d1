// The first scene's behaviour: after a second, on to the garage.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class splashscene final : public Behaviour {
public:
    void start() override;

private:
    Sequence MainMenucall();
};

} // namespace kerbside
