// A scene: the object tree, its materials, its systems (physics, animation) and the scheduler of
// timed sequences. One frame runs, in order: start(), fixed physics steps with their events,
// update(), the sequences that are due, then the end of frame (destroyed objects go).
#pragma once

#include "platform/runtime/assets.hpp"
#include "platform/runtime/behaviour.hpp"
#include "platform/runtime/object.hpp"
#include "platform/runtime/sequence.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>

namespace kerbside {

class Engine;

// A per-scene service stepped by the frame loop: physics, animation, vehicles.
class SceneSystem {
public:
    virtual ~SceneSystem() = default;
    // One fixed step of `h` seconds, followed by delivering the events it produced.
    virtual void fixed_step(double /*h*/) {}
    // After every behaviour's update(), with the frame's scaled time.
    virtual void frame_update(double /*dt*/) {}
};

class Scene {
public:
    static constexpr double fixed_step = 1.0 / 60.0;
    static constexpr int max_fixed_steps = 8; // per frame, so a stall does not snowball

    Scene(Engine& engine, std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Engine& engine() const { return *engine_; }
    const std::string& name() const { return name_; }

    // A new object at the end of `parent`'s children (or of the roots).
    Object& create(std::string name, Object* parent = nullptr);
    // Removed at the end of the frame; until then it can still be read.
    void destroy(Object& obj);
    const std::vector<Object*>& roots() const { return roots_; }
    // "/A/B/C" from the root; null when nothing is there.
    Object* find(std::string_view path) const;
    // Every object in scene order (depth first, children in order).
    std::vector<Object*> objects_in_order() const;
    // Every behaviour in scene order.
    const std::vector<Behaviour*>& behaviours_in_order();

    Material& add_material(Material m);
    Material* material(const std::string& name);
    const std::map<std::string, std::unique_ptr<Material>, std::less<>>& materials() const {
        return materials_;
    }

    template <class T>
    T* system() const {
        for (auto& s : systems_)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }
    template <class T, class... Args>
    T& add_system(Args&&... args) {
        auto s = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *s;
        systems_.push_back(std::move(s));
        return ref;
    }

    // Wakes and enables everything the loader built; the scene is live from here on.
    void begin();
    bool begun() const { return begun_; }
    // One frame with this much scaled time.
    void frame(double dt);
    double time() const { return time_; }
    double delta_time() const { return dt_; }
    std::uint64_t frame_count() const { return frames_; }

    // Sequences (used through Behaviour).
    void start_sequence(Behaviour& owner, std::string name, Sequence seq);
    void stop_sequences(const Behaviour& owner, std::string_view name);
    void cancel_sequences(const Behaviour& owner);
    bool sequence_running(const Behaviour& owner, std::string_view name) const;
    std::size_t running_sequences() const { return live_sequences_; }

    // Takes a value no scene has had before whenever an object is made, moved or removed or
    // gains a component: a cache built from the tree is good while this stays the same.
    std::uint64_t revision() const { return revision_; }
    // Bookkeeping called by Object and Behaviour.
    void tree_changed() {
        order_dirty_ = true;
        components_changed();
    }
    void components_changed() { revision_ = next_revision(); }
    void behaviour_became_startable() { pending_starts_ = true; }

private:
    friend class Object;
    struct Running {
        Sequence::Handle handle;
        Behaviour* owner;
        std::string name;
        double wake = 0;
        std::uint64_t order = 0;
        bool cancelled = false;
        bool running = false;
    };
    struct Due {
        double wake;
        std::uint64_t order;
        Running* seq;
        bool operator>(const Due& o) const {
            return wake != o.wake ? wake > o.wake : order > o.order;
        }
    };

    void run_starts();
    void run_updates();
    void run_sequences();
    void end_of_frame();
    void step_sequence(Running& r);
    void finish_sequence(Running& r);
    void cancel_and_finish(Running& r);
    void rebuild_order();
    void remove_object(Object& obj);

    Engine* engine_;
    std::string name_;
    std::deque<std::unique_ptr<Object>> pool_; // objects stay allocated until the scene goes
    std::vector<Object*> roots_;
    std::map<std::string, std::unique_ptr<Material>, std::less<>> materials_;
    std::vector<std::unique_ptr<SceneSystem>> systems_;

    bool begun_ = false;
    bool order_dirty_ = true;
    static std::uint64_t next_revision();
    std::uint64_t revision_ = next_revision();
    bool pending_starts_ = true;
    std::vector<Behaviour*> order_;
    std::vector<Behaviour*> updaters_;
    std::vector<Object*> doomed_;

    double time_ = 0, dt_ = 0, physics_debt_ = 0;
    std::uint64_t frames_ = 0;

    std::deque<Running> sequences_; // stable addresses; finished entries are recycled
    std::vector<Running*> free_sequences_;
    std::priority_queue<Due, std::vector<Due>, std::greater<>> due_;
    std::vector<Running*> polling_;
    std::vector<Running*> due_now_, polls_now_; // reused each frame
    std::vector<Behaviour*> update_list_;
    std::uint64_t sequence_counter_ = 0;
    std::size_t live_sequences_ = 0;
};

} // namespace kerbside
