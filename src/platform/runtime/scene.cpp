#include "platform/runtime/scene.hpp"

#include "platform/runtime/engine.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace kerbside {

namespace {
// Waits compare against accumulated frame times; this absorbs their rounding so that a 1.5 s wait
// at 60 frames per second ends on frame 90, not 91.
constexpr double kTimeSlack = 1e-6;
} // namespace

std::uint64_t Scene::next_revision() {
    // Across scenes, so that a scene made where a gone one lived never repeats its revision.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

Scene::Scene(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

Scene::~Scene() {
    for (auto& r : sequences_)
        if (r.handle) r.handle.destroy();
    for (auto& o : pool_) {
        for (auto& c : o->components_)
            c->on_detach();
        o->life_->alive = false;
    }
    // Systems go before the objects whose components registered with them.
    systems_.clear();
}

Object& Scene::create(std::string name, Object* parent) {
    pool_.push_back(std::make_unique<Object>(*this, std::move(name)));
    Object& o = *pool_.back();
    o.parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(&o);
    o.shown_ = o.active_ && (!parent || parent->shown_);
    o.in_scene_ = begun_;
    tree_changed();
    return o;
}

void Scene::destroy(Object& obj) {
    if (std::find(doomed_.begin(), doomed_.end(), &obj) == doomed_.end()) doomed_.push_back(&obj);
}

Object* Scene::find(std::string_view path) const {
    if (path.empty() || path[0] != '/') return nullptr;
    const std::vector<Object*>* level = &roots_;
    Object* found = nullptr;
    std::size_t pos = 1;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        found = nullptr;
        for (Object* o : *level)
            if (o->name_ == part) {
                found = o;
                break;
            }
        if (!found) return nullptr;
        level = &found->children_;
        pos = end + 1;
    }
    return found;
}

std::vector<Object*> Scene::objects_in_order() const {
    std::vector<Object*> out;
    std::vector<Object*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        out.push_back(o);
        stack.insert(stack.end(), o->children_.rbegin(), o->children_.rend());
    }
    return out;
}

const std::vector<Behaviour*>& Scene::behaviours_in_order() {
    if (order_dirty_) rebuild_order();
    return order_;
}

void Scene::rebuild_order() {
    order_.clear();
    updaters_.clear();
    for (Object* o : objects_in_order())
        for (Behaviour* b : o->behaviours_) {
            order_.push_back(b);
            if (b->wants_update_) updaters_.push_back(b);
        }
    order_dirty_ = false;
}

Material& Scene::add_material(Material m) {
    auto& slot = materials_[m.name];
    slot = std::make_unique<Material>(std::move(m));
    return *slot;
}

Material* Scene::material(const std::string& name) {
    auto it = materials_.find(name);
    return it == materials_.end() ? nullptr : it->second.get();
}

void Scene::begin() {
    if (begun_) return;
    begun_ = true;
    auto all = objects_in_order();
    for (Object* o : all)
        o->in_scene_ = true;
    for (Object* o : all)
        for (auto& c : o->components_)
            c->on_attach();
    for (Object* o : all)
        for (Behaviour* b : o->behaviours_)
            if (!b->woken_) {
                b->woken_ = true;
                b->wake();
            }
    for (Object* o : all) {
        if (!o->shown_) continue;
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (auto* b = dynamic_cast<Behaviour*>(c)) {
                if (b->enabled_ && !b->enable_sent_ && o->shown_) {
                    b->enable_sent_ = true;
                    b->on_enable();
                }
            } else {
                c->on_shown_changed(true);
            }
        }
    }
    pending_starts_ = true;
}

void Scene::frame(double dt) {
    // start() sees the time at which the frame begins; everything after it sees the time at
    // which the frame ends. So a 1 s wait started in the first start() ends in frame 60, and a
    // 1.5 s wait started between frames ends within the next 90 frames.
    dt_ = dt;
    ++frames_;
    run_starts();
    time_ += dt;
    physics_debt_ += dt;
    int steps = 0;
    while (physics_debt_ + kTimeSlack >= fixed_step && steps < max_fixed_steps) {
        physics_debt_ -= fixed_step;
        ++steps;
        for (auto& s : systems_)
            s->fixed_step(fixed_step);
    }
    if (steps == max_fixed_steps && physics_debt_ > fixed_step) physics_debt_ = 0;
    run_updates();
    for (auto& s : systems_)
        s->frame_update(dt);
    run_sequences();
    end_of_frame();
}

void Scene::run_starts() {
    if (!pending_starts_) return;
    pending_starts_ = false;
    if (order_dirty_) rebuild_order();
    // start() may create objects; those wait for the next frame.
    auto list = order_;
    for (Behaviour* b : list) {
        if (b->started_ || !b->enabled_ || !b->object().shown() || b->object().destroyed())
            continue;
        b->started_ = true;
        b->start();
    }
}

void Scene::run_updates() {
    if (order_dirty_) rebuild_order();
    // update() may reshape the tree; walk this frame's list, a rebuild waits for the next frame.
    update_list_.assign(updaters_.begin(), updaters_.end());
    for (Behaviour* b : update_list_) {
        if (!b->started_ || !b->enabled_) continue;
        const Object& o = b->object();
        if (!o.shown_ || o.destroyed_) continue;
        b->update();
    }
}

void Scene::start_sequence(Behaviour& owner, std::string name, Sequence seq) {
    auto handle = seq.release();
    if (!handle) return;
    Running* r;
    if (!free_sequences_.empty()) {
        r = free_sequences_.back();
        free_sequences_.pop_back();
        *r = Running{};
    } else {
        r = &sequences_.emplace_back();
    }
    r->handle = handle;
    r->owner = &owner;
    r->name = std::move(name);
    r->order = sequence_counter_++;
    ++live_sequences_;
    ++owner.sequences_;
    // A sequence started by a hidden behaviour never runs.
    if (owner.object().shown())
        step_sequence(*r);
    else
        finish_sequence(*r);
    if (!r->handle) free_sequences_.push_back(r);
}

void Scene::step_sequence(Running& r) {
    r.running = true;
    r.handle.resume();
    r.running = false;
    auto& p = r.handle.promise();
    if (r.handle.done() || r.cancelled || !r.owner->object().shown() ||
        r.owner->object().destroyed()) {
        // A step that hid its own object finishes, and the sequence ends with it.
        finish_sequence(r);
        return;
    }
    if (p.until) {
        polling_.push_back(&r);
    } else {
        r.wake = time_ + std::max(0.0, p.wait);
        due_.push({r.wake, r.order, &r});
    }
}

void Scene::finish_sequence(Running& r) {
    if (!r.handle) return;
    r.handle.destroy();
    r.handle = {};
    --live_sequences_;
    --r.owner->sequences_;
    // Entries still queued in due_/polling_ are skipped by their null handle and recycled there.
}

void Scene::run_sequences() {
    // What is due now; sequences that become due while these run wait for the next frame.
    std::vector<Running*>& now = due_now_;
    now.clear();
    while (!due_.empty() && due_.top().wake <= time_ + kTimeSlack) {
        Due d = due_.top();
        due_.pop();
        if (d.seq->handle && d.seq->order == d.order)
            now.push_back(d.seq);
        else if (!d.seq->handle && d.seq->order == d.order)
            free_sequences_.push_back(d.seq);
    }
    std::vector<Running*>& polls = polls_now_;
    polls.clear();
    polls.swap(polling_);
    for (Running* r : polls) {
        if (!r->handle) {
            free_sequences_.push_back(r);
            continue;
        }
        bool ready = false;
        if (!r->cancelled) ready = r->handle.promise().until();
        if (!r->handle) continue;
        if (ready || r->cancelled)
            now.push_back(r);
        else
            polling_.push_back(r);
    }
    for (Running* r : now) {
        if (!r->handle) {
            free_sequences_.push_back(r);
            continue;
        }
        if (r->cancelled) {
            finish_sequence(*r);
            free_sequences_.push_back(r);
            continue;
        }
        step_sequence(*r);
        if (!r->handle) free_sequences_.push_back(r);
    }
}

void Scene::stop_sequences(const Behaviour& owner, std::string_view name) {
    if (owner.sequences_ == 0) return;
    for (auto& r : sequences_)
        if (r.handle && r.owner == &owner && r.name == name) {
            if (r.running)
                r.cancelled = true;
            else
                cancel_and_finish(r);
        }
}

void Scene::cancel_sequences(const Behaviour& owner) {
    if (owner.sequences_ == 0) return;
    for (auto& r : sequences_)
        if (r.handle && r.owner == &owner) {
            if (r.running)
                r.cancelled = true;
            else
                cancel_and_finish(r);
        }
}

void Scene::cancel_and_finish(Running& r) {
    // The entry stays queued; the scheduler recycles it when it comes up.
    r.cancelled = true;
    finish_sequence(r);
}

bool Scene::sequence_running(const Behaviour& owner, std::string_view name) const {
    if (owner.sequences_ == 0) return false;
    for (auto& r : sequences_)
        if (r.handle && !r.cancelled && r.owner == &owner && r.name == name) return true;
    return false;
}

void Scene::end_of_frame() {
    if (doomed_.empty()) return;
    auto doomed = std::move(doomed_);
    doomed_.clear();
    for (Object* o : doomed)
        if (!o->destroyed_) remove_object(*o);
}

void Scene::remove_object(Object& obj) {
    // Hide first so that behaviours see on_disable and their sequences end.
    auto& list = obj.parent_ ? obj.parent_->children_ : roots_;
    list.erase(std::remove(list.begin(), list.end(), &obj), list.end());
    std::vector<Object*> subtree{&obj};
    for (std::size_t i = 0; i < subtree.size(); ++i)
        subtree.insert(subtree.end(), subtree[i]->children_.begin(), subtree[i]->children_.end());
    for (Object* o : subtree) {
        if (o->shown_) {
            o->shown_ = false;
            o->notify_shown(false);
        }
        for (Behaviour* b : o->behaviours_)
            cancel_sequences(*b);
    }
    for (Object* o : subtree) {
        o->destroyed_ = true;
        for (auto& c : o->components_)
            c->on_detach();
        o->life_->alive = false;
    }
    obj.parent_ = nullptr;
    tree_changed();
}

} // namespace kerbside
