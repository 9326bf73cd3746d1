// The driver behind a car's glass: of the two figures (its fields), the one of the gender the
// player's profile chose shows, the other hides, each time the car is shown.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class SeatedDriver final : public Behaviour {
public:
    Object* Male = nullptr;
    Object* Female = nullptr;

    static void describe(Schema<SeatedDriver>& s) {
        s.field("Male", &SeatedDriver::Male);
        s.field("Female", &SeatedDriver::Female);
    }

    void on_enable() override;
};

} // namespace kerbside
