// The walking character of the garage. The zones in front of the cars light up their highlight,
// make a car current in the store and show the lock button; walking out puts car 1 back.
#pragma once

#include "platform/runtime/behaviour.hpp"

#include <vector>

namespace kerbside {

class GaragePlayer final : public Behaviour {
public:
    Object* PlayBtn = nullptr;    // hidden on leaving a stop zone
    Object* LoadingPnl = nullptr; // shown by Play
    Object* lockbutton = nullptr; // shown while inside a "lockcar" zone
    std::vector<Object*> effect;  // highlight of the zones "effect1" to "effect5"

    static void describe(Schema<GaragePlayer>& s) {
        s.field("PlayBtn", &GaragePlayer::PlayBtn);
        s.field("LoadingPnl", &GaragePlayer::LoadingPnl);
        s.field("lockbutton", &GaragePlayer::lockbutton);
        s.field("effect", &GaragePlayer::effect, at_least(5));
        s.operation("Play", &GaragePlayer::Play);
    }

    void on_trigger_enter(Object& other) override;
    void on_trigger_exit(Object& other) override;

    void Play();
};

} // namespace kerbside
