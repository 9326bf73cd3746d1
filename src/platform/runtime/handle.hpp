// Weak handles: a pointer plus the liveness of the object it points into. Once that object is
// destroyed (or its scene is unloaded) the handle reads empty, so a call through it does nothing.
#pragma once

#include <memory>

namespace kerbside {

struct Liveness {
    bool alive = true;
};

template <class T>
class Weak {
public:
    Weak() = default;
    Weak(T* ptr, std::shared_ptr<const Liveness> life) : ptr_(ptr), life_(std::move(life)) {}

    T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }
    void reset() { *this = Weak(); }

    // Calls fn with the object when it is still there; returns whether it was.
    template <class F>
    bool with(F&& fn) const {
        if (T* p = get()) {
            fn(*p);
            return true;
        }
        return false;
    }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<const Liveness> life_;
};

} // namespace kerbside
