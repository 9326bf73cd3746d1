// Timed sequences: C++20 coroutines that wait in scaled game time.
//
//   Sequence Menu::loadingcall() {
//       ads().show_interstitial();
//       co_await seconds(1.5);
//       request_scene("GamePlay");
//   }
//   start_sequence("loadingcall", loadingcall());
//
// A sequence is created suspended; starting it runs it at once up to its first wait. The scene's
// scheduler resumes it when the wait has run out and is the only one that destroys its frame.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace kerbside {

class Sequence {
public:
    struct promise_type {
        double wait = 0;             // seconds of scaled time asked for by the last co_await
        std::function<bool()> until; // polled each frame instead of a plain wait, when set
        std::exception_ptr error;

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() {
        if (handle_) handle_.destroy();
    }

    // Hands the frame over to the scheduler.
    Handle release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept {
        h.promise().wait = seconds;
        h.promise().until = nullptr;
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(Sequence::Handle h) {
        h.promise().wait = 0;
        h.promise().until = std::move(condition);
    }
    void await_resume() const noexcept {}
};

// Waits this many seconds of scaled game time.
inline WaitSeconds seconds(double s) {
    return {s};
}
// Resumes in the next frame.
inline WaitSeconds next_frame() {
    return {0};
}
// Resumes in the first frame in which the condition holds.
inline WaitUntil until(std::function<bool()> condition) {
    return {std::move(condition)};
}

} // namespace kerbside
