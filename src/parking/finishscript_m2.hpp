// The finish detector riding on the car: entering the finish bay with no wrong-park part of the
// car in it finishes the course, once (the bay's box trigger is switched off).
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class FinishscriptM2 final : public Behaviour {
public:
    void on_trigger_enter(Object& other) override;
};

} // namespace kerbside
