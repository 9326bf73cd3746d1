// What scene files may name: behaviour types (by class name) and component keys ("label",
// "collider", ...). The platform, the physics and the game each add theirs at start-up.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/runtime/schema.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kerbside {

class Scene;
struct AnimatedProperty;

// Handed to component loaders: references are resolved after every object of the scene exists.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    virtual Scene& scene() = 0;
    // Runs `fn` once the whole tree is built; a FieldError it throws names this object and key.
    virtual void defer(std::function<void(BindContext&)> fn) = 0;
};

using ComponentLoader = std::function<void(Object&, const nlohmann::json&, LoadContext&)>;

class Registry {
public:
    template <class T>
    void add_behaviour(const std::string& name) {
        detail::behaviour_type_storage<T>().name = name;
        behaviours_[name] = &behaviour_type<T>();
    }
    const BehaviourType* behaviour(std::string_view name) const;
    const std::map<std::string, const BehaviourType*, std::less<>>& behaviours() const {
        return behaviours_;
    }

    void add_component(const std::string& key, ComponentLoader loader) {
        components_[key] = std::move(loader);
    }
    const ComponentLoader* component(std::string_view key) const;

    // A run-wide value by its qualified name ("MAINMENU.LevelNo"): a static that survives scene
    // changes, starts at 0 / false, and is never saved.
    template <class V>
    void add_run_wide(const std::string& qualified, V* value) {
        run_wide_[qualified] = {
            qualified, [value] { return detail::run_wide_text(*value); },
            [value](std::string_view text) { return detail::parse_run_wide(text, *value); },
            [value] { *value = V{}; }};
    }
    const std::map<std::string, RunWideInfo, std::less<>>& run_wide_values() const {
        return run_wide_;
    }

    // Properties animation tracks may name besides the transform (add_animated_property), in the
    // order they were added.
    void add_animated_property(std::shared_ptr<const AnimatedProperty> property) {
        animated_properties_.push_back(std::move(property));
    }
    const std::vector<std::shared_ptr<const AnimatedProperty>>& animated_properties() const {
        return animated_properties_;
    }

    // "Class.field" of a run-wide value, or null.
    const RunWideInfo* run_wide(std::string_view qualified) const;
    // Puts every run-wide value back to 0 / false, as at application start (tests).
    void reset_run_wide() const;

private:
    std::map<std::string, const BehaviourType*, std::less<>> behaviours_;
    std::map<std::string, ComponentLoader, std::less<>> components_;
    std::map<std::string, RunWideInfo, std::less<>> run_wide_;
    std::vector<std::shared_ptr<const AnimatedProperty>> animated_properties_;
};

} // namespace kerbside
