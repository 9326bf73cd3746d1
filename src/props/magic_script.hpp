// Reveals an object for good when the player's car drives into this trigger zone.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class MagicScript final : public Behaviour {
public:
    Object* magic = nullptr;

    static void describe(Schema<MagicScript>& s) { s.field("magic", &MagicScript::magic); }

    void on_trigger_enter(Object& other) override {
        if (other.tag() == "Player" && magic) magic->show();
    }
};

} // namespace kerbside
