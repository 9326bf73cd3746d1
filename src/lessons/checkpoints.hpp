// A route marker the player collects by driving through it: a sound, and the marker is gone.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/runtime/components.hpp"

namespace kerbside {

class checkpoints final : public Behaviour {
public:
    AudioSource* coinsound = nullptr; // best on another object: this one goes

    static void describe(Schema<checkpoints>& s) { s.field("coinsound", &checkpoints::coinsound); }

    void start() override;
    void on_trigger_enter(Object& other) override;

private:
    bool taken_ = false; // a car of several colliders reaches it once per collider
};

} // namespace kerbside
