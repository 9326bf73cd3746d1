// An engine with the platform's components and a behaviour that writes down every physics event.
#pragma once

#include "platform/physics/character.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/animation.hpp"
#include "platform/runtime/components.hpp"
#include "platform/ui/controls.hpp"
#include "support/engine_fixture.hpp"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kerbside::testing {

struct PhysicsEvent {
    std::string kind;  // "enter", "stay", "exit", "hit", "part"
    std::string other; // the other collider's object
    std::uint64_t frame;
    friend bool operator==(const PhysicsEvent&, const PhysicsEvent&) = default;
    friend void PrintTo(const PhysicsEvent& e, std::ostream* os) {
        *os << e.kind << " " << e.other << " @" << e.frame;
    }
};

// Writes down what it is told, with the frame it happened in.
class Recorder final : public Behaviour {
public:
    std::vector<PhysicsEvent> events;
    // Called on every enter (a test's chance to hide or destroy things mid-dispatch).
    std::function<void(Recorder&, Object&)> on_enter;

    void on_trigger_enter(Object& o) override {
        note("enter", o);
        if (on_enter) on_enter(*this, o);
    }
    void on_trigger_stay(Object& o) override { note("stay", o); }
    void on_trigger_exit(Object& o) override { note("exit", o); }
    void on_collision_enter(Object& o) override { note("hit", o); }
    void on_collision_exit(Object& o) override { note("part", o); }

    std::vector<PhysicsEvent> of(const std::string& kind) const {
        std::vector<PhysicsEvent> out;
        for (auto& e : events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }

private:
    void note(const char* kind, Object& o) {
        events.push_back({kind, o.name(), scene().frame_count()});
    }
};

inline const Registry& physics_test_registry() {
    static const Registry r = [] {
        Registry reg;
        register_runtime_components(reg);
        register_ui_components(reg);
        register_physics_components(reg);
        register_animation_components(reg);
        register_control_components(reg);
        reg.add_behaviour<Recorder>("Recorder");
        return reg;
    }();
    return r;
}

class PhysicsTest : public EngineFixture {
protected:
    PhysicsTest() : EngineFixture(physics_test_registry()) {}

    Recorder& recorder(const std::string& path) { return behaviour<Recorder>(path); }
    PhysicsWorld& world() { return physics_of(scene()); }

    // Flat ground with its top at y = 0.
    static std::string ground(float friction = 1) {
        return R"({"name": "Ground", "position": [0, -0.5, 0],
                   "collider": {"size": [2000, 1, 2000], "friction": )" +
               std::to_string(friction) + "}}";
    }
    // A car facing +Z with its box from y = 0 to 1 of its origin.
    static std::string car(const std::string& name, const std::string& extra = "", float z = 0) {
        return R"({"name": ")" + name + R"(", "position": [0, 0.3, )" + std::to_string(z) + R"(],
                   "body": {"mass": 1200}, "collider": {"size": [2, 1, 4], "center": [0, 0.5, 0]},
                   "vehicle": {"driven": true}, "behaviours": [{"type": "Recorder"}])" +
               extra + "}";
    }
    static std::string scene_of(const std::vector<std::string>& objects) {
        std::string s = R"({"objects": [)";
        for (std::size_t i = 0; i < objects.size(); ++i)
            s += (i ? ",\n" : "") + objects[i];
        return s + "]}";
    }
};

} // namespace kerbside::testing
