// Behaviours: the game's code attached to scene objects. Every hook is optional.
//
// Order: wake() when the scene is built (or the behaviour added), on_enable() each time the object
// becomes shown, start() once at the start of the first frame in which it is shown, update() every
// frame while shown and enabled, on_disable() when it stops being shown or is disabled.
#pragma once

#include "platform/runtime/object.hpp"
#include "platform/runtime/schema.hpp"
#include "platform/runtime/sequence.hpp"

#include <string>
#include <string_view>

namespace kerbside {

class Engine;
class ProgressStore;
class AdsService;
class DiagnosticLog;
struct BehaviourType;

class Behaviour : public Component {
public:
    virtual void wake() {}
    virtual void on_enable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void on_disable() {}
    virtual void on_trigger_enter(Object& /*other*/) {}
    virtual void on_trigger_stay(Object& /*other*/) {}
    virtual void on_trigger_exit(Object& /*other*/) {}
    virtual void on_collision_enter(Object& /*other*/) {}
    virtual void on_collision_exit(Object& /*other*/) {}

    bool enabled() const { return enabled_; }
    void set_enabled(bool enabled);
    bool started() const { return started_; }
    // Shown, enabled and started: the state in which update() runs.
    bool live() const { return object().shown() && enabled_; }
    const BehaviourType* type() const { return type_; }

    // Starts a timed sequence: it runs at once up to its first wait.
    void start_sequence(std::string name, Sequence seq);
    // Ends every running sequence of this behaviour with that name.
    void stop_sequence(std::string_view name);
    bool sequence_running(std::string_view name) const;

    Engine& engine() const;
    ProgressStore& store() const;
    AdsService& ads() const;
    DiagnosticLog& log() const;
    // Takes effect at the end of the frame.
    void request_scene(std::string name) const;
    // Scaled seconds of the current frame.
    double delta_time() const;

    template <class T>
    Weak<T> self() {
        return {static_cast<T*>(this), object().life()};
    }

private:
    friend class Scene;
    friend class Object;
    const BehaviourType* type_ = nullptr;
    bool enabled_ = true;
    bool started_ = false;
    bool woken_ = false;
    bool wants_update_ = true;
    bool enable_sent_ = false; // on_enable delivered and not yet matched by on_disable
    int sequences_ = 0;        // running sequences owned by this behaviour
};

} // namespace kerbside
