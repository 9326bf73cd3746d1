// Scene objects: a name, a tag, an active flag, a parent, ordered children, a local transform and
// typed components. An object is "shown" when it and all its parents are active.
#pragma once

#include "platform/runtime/handle.hpp"
#include "platform/runtime/math.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kerbside {

class Object;
class Scene;
class Behaviour;
struct BehaviourType;
template <class T>
const BehaviourType& behaviour_type();

// Base of every component. Components live exactly as long as their object.
class Component {
public:
    virtual ~Component() = default;
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Object& object() const { return *object_; }
    Scene& scene() const;

    // Called once the object sits in its scene (after loading, or when added at run time).
    virtual void on_attach() {}
    // Called when the object's shown state changes.
    virtual void on_shown_changed(bool /*shown*/) {}
    // Called when the object is destroyed or its scene unloads; the component must let go of
    // anything it registered with a scene system.
    virtual void on_detach() {}

private:
    friend class Object;
    Object* object_ = nullptr;
};

class Object {
public:
    Object(Scene& scene, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string tag) { tag_ = std::move(tag); }

    bool active() const { return active_; }
    bool shown() const { return shown_; }
    void set_active(bool active);
    void show() { set_active(true); }
    void hide() { set_active(false); }
    bool destroyed() const { return destroyed_; }

    Object* parent() const { return parent_; }
    const std::vector<Object*>& children() const { return children_; }
    // The child at index n, or null when there is none.
    Object* child(std::size_t n) const { return n < children_.size() ? children_[n] : nullptr; }
    Object* find_child(std::string_view name) const;
    // Moves this object under a new parent (null: the scene root), at the end of its children.
    void set_parent(Object* parent);
    // "/UI/Panel/Button"
    std::string path() const;

    Transform& local() { return local_; }
    const Transform& local() const { return local_; }
    Transform world() const;
    Vec3 world_position() const { return world().position; }
    // Sets the local transform so that the world transform becomes `t`.
    void set_world(const Transform& t);

    template <class T, class... Args>
    T& add(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        if constexpr (std::is_base_of_v<Behaviour, T>) {
            // Only behaviours that override update() are visited every frame.
            constexpr bool updates = !std::is_same_v<decltype(&T::update), void (Behaviour::*)()>;
            init_behaviour(ref, behaviour_type<T>(), updates);
        }
        attach(std::move(c));
        return ref;
    }
    // The first component of type T, or null.
    template <class T>
    T* get() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> get_all() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    const std::vector<Behaviour*>& behaviours() const { return behaviours_; }

    Scene& scene() const { return *scene_; }
    Weak<Object> handle() { return {this, life_}; }
    const std::shared_ptr<Liveness>& life() const { return life_; }

private:
    friend class Scene;
    friend class Behaviour;
    void attach(std::unique_ptr<Component> c);
    static void init_behaviour(Behaviour& b, const BehaviourType& type, bool updates);
    void refresh_shown();
    void notify_shown(bool shown);

    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool active_ = true;
    bool shown_ = false;
    bool destroyed_ = false;
    bool in_scene_ = false; // false while the loader is still building the tree
public:
    bool in_scene() const { return in_scene_; }

private:
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    Transform local_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<Behaviour*> behaviours_;
    std::shared_ptr<Liveness> life_ = std::make_shared<Liveness>();
};

} // namespace kerbside
