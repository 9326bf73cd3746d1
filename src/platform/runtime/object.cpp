/*
 * Keeps the object tree, the components on each object and the derived shown state in step.
 * Activating or reparenting an object leads to refresh_shown(), which recomputes shown_ from
 * parent to children and, where it flips, has notify_shown() tell the components. Until an object
 * is in its scene, these calls only record state and send no callbacks. Changes to the tree also
 * mark the scene's cached behaviour order as stale. World transforms are not cached but rebuilt
 * from the parent chain on each call.
 */
#include "platform/runtime/object.hpp"

#include "platform/runtime/behaviour.hpp"
#include "platform/runtime/scene.hpp"

#include <algorithm>

namespace kerbside {

Scene& Component::scene() const {
    return object_->scene();
}

Object::Object(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

Object::~Object() {
    life_->alive = false;
}

void Object::init_behaviour(Behaviour& b, const BehaviourType& type, bool updates) {
    b.type_ = &type;
    b.wants_update_ = updates;
}

void Object::attach(std::unique_ptr<Component> c) {
    c->object_ = this;
    // Taken before the move empties c; it stays valid because a growing vector moves the owning
    // pointers, not the components.
    Component* raw = c.get();
    components_.push_back(std::move(c));
    if (auto* b = dynamic_cast<Behaviour*>(raw)) {
        behaviours_.push_back(b);
        scene_->tree_changed();
    } else {
        scene_->components_changed();
    }
    if (!in_scene_) return; // the loader attaches, wakes and enables once the tree is complete
    raw->on_attach();
    if (auto* b = dynamic_cast<Behaviour*>(raw)) {
        b->woken_ = true;
        b->wake();
        // Checked after wake(), which may itself have hidden the object.
        if (shown_ && b->enabled_ && !b->enable_sent_) {
            b->enable_sent_ = true;
            b->on_enable();
        }
        scene_->behaviour_became_startable();
    } else if (shown_) {
        raw->on_shown_changed(true);
    }
}

Object* Object::find_child(std::string_view name) const {
    for (Object* c : children_)
        if (c->name_ == name) return c;
    return nullptr;
}

void Object::set_parent(Object* parent) {
    if (parent == parent_) return;
    // A cycle would make the parent walks in path() and world() loop forever.
    for (Object* p = parent; p; p = p->parent_)
        if (p == this) return; // never under its own subtree
    auto& old_list = parent_ ? parent_->children_ : scene_->roots_;
    old_list.erase(std::remove(old_list.begin(), old_list.end(), this), old_list.end());
    // local_ stays as it is, so the world transform follows the new parent.
    parent_ = parent;
    (parent ? parent->children_ : scene_->roots_).push_back(this);
    scene_->tree_changed();
    if (in_scene_) refresh_shown();
}

std::string Object::path() const {
    std::string p;
    for (const Object* o = this; o; o = o->parent_)
        p = "/" + o->name_ + p;
    return p;
}

Transform Object::world() const {
    Transform t = local_;
    for (const Object* p = parent_; p; p = p->parent_)
        t = p->local_ * t;
    return t;
}

void Object::set_world(const Transform& t) {
    if (!parent_) {
        local_ = t;
        return;
    }
    Transform pw = parent_->world();
    Quat inv = pw.rotation.conjugate();
    // Undoes the parent's steps in reverse. With an unrotated parent at x = 10 and scale 2, a
    // target of x = 14 gives rel 4 and local 2.
    Vec3 rel = inv.rotate(t.position - pw.position);
    // A zero parent scale divides by 1 instead, avoiding a division by zero.
    auto safe = [](float v) { return v != 0 ? v : 1.0f; };
    local_.position = {rel.x / safe(pw.scale.x), rel.y / safe(pw.scale.y),
                       rel.z / safe(pw.scale.z)};
    local_.rotation = inv * t.rotation;
    local_.scale = {t.scale.x / safe(pw.scale.x), t.scale.y / safe(pw.scale.y),
                    t.scale.z / safe(pw.scale.z)};
}

void Object::set_active(bool active) {
    if (active_ == active || destroyed_) return;
    active_ = active;
    if (in_scene_)
        refresh_shown();
    else
        shown_ = active_ && (!parent_ || parent_->shown_);
}

void Object::refresh_shown() {
    bool now = active_ && !destroyed_ && (!parent_ || parent_->shown_);
    if (now != shown_) {
        shown_ = now;
        notify_shown(now);
    }
    // A callback may have reshaped the tree: walk a copy.
    auto kids = children_;
    // Skips children that a callback has moved elsewhere.
    for (Object* c : kids)
        if (c->parent_ == this) c->refresh_shown();
}

void Object::notify_shown(bool shown) {
    // Indexed because a callback may add components, and the growing vector would invalidate
    // iterators.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (auto* b = dynamic_cast<Behaviour*>(c)) {
            if (shown) {
                // shown_ is read again since an earlier component's callback may have hidden the
                // object.
                if (b->enabled_ && !b->enable_sent_ && shown_) {
                    b->enable_sent_ = true;
                    b->on_enable();
                }
                if (!b->started_) scene_->behaviour_became_startable();
            } else {
                // Its sequences end here; showing the object again does not bring them back.
                scene_->cancel_sequences(*b);
                // Pairs each on_disable() with an earlier on_enable(); clearing the flag first
                // prevents a second send if the callback re-enters.
                if (b->enable_sent_) {
                    b->enable_sent_ = false;
                    b->on_disable();
                }
            }
        } else {
            c->on_shown_changed(shown);
        }
    }
}

} // namespace kerbside
