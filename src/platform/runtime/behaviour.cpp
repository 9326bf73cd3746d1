/*
 * Sends the enable and disable hooks when the switch is flipped, and forwards sequences, timing
 * and services to the scene or, through it, to the engine.
 */
#include "platform/runtime/behaviour.hpp"

#include "platform/runtime/engine.hpp"
#include "platform/runtime/scene.hpp"

namespace kerbside {

void Behaviour::set_enabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Outside a scene only the flag is stored and no hook runs.
    if (!object().in_scene_) return;
    if (enabled && object().shown() && !enable_sent_) {
        // Set before the hook runs, so an on_enable() that disables its own behaviour still gets
        // the matching on_disable().
        enable_sent_ = true;
        on_enable();
        // start() is still owed to a behaviour enabled for the first time, so the scene must be
        // told.
        if (!started_) scene().behaviour_became_startable();
    } else if (!enabled && enable_sent_) {
        enable_sent_ = false;
        on_disable();
    }
}

void Behaviour::start_sequence(std::string name, Sequence seq) {
    scene().start_sequence(*this, std::move(name), std::move(seq));
}
void Behaviour::stop_sequence(std::string_view name) {
    scene().stop_sequences(*this, name);
}
bool Behaviour::sequence_running(std::string_view name) const {
    return scene().sequence_running(*this, name);
}

Engine& Behaviour::engine() const {
    return scene().engine();
}
ProgressStore& Behaviour::store() const {
    return engine().store();
}
AdsService& Behaviour::ads() const {
    return engine().ads();
}
DiagnosticLog& Behaviour::log() const {
    return engine().log();
}
void Behaviour::request_scene(std::string name) const {
    engine().request_scene(std::move(name));
}
double Behaviour::delta_time() const {
    return scene().delta_time();
}

} // namespace kerbside
