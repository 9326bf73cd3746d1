/*
 * Queues messages and times only the front one; the queue moves on only while update() is called
 * with real time.
 */
#include "platform/ui/toast.hpp"

#include <algorithm>

namespace kerbside {

void Toasts::show(std::string text) {
    if (!text.empty()) waiting_.push_back(std::move(text));
}

void Toasts::update(double real_dt) {
    // The clock stands still while nothing waits, so a new message gets its full time.
    if (waiting_.empty() || !(real_dt > 0)) return;
    shown_for_ += real_dt;
    if (shown_for_ < kShownSeconds) return;
    waiting_.pop_front();
    shown_for_ = 0;
}

const std::string& Toasts::text() const {
    static const std::string none;
    return waiting_.empty() ? none : waiting_.front();
}

float Toasts::opacity() const {
    if (waiting_.empty()) return 0;
    return static_cast<float>(std::clamp((kShownSeconds - shown_for_) / kFadeSeconds, 0.0, 1.0));
}

} // namespace kerbside
