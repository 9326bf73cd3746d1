// Short messages over the game, whatever scene is on: a damaged save, a disk that takes no
// writes. One at a time, in the order they came, each for a few seconds of real time, then it
// fades. The window draws the current one; a headless run has the same messages in its log.
#pragma once

#include <deque>
#include <string>

namespace kerbside {

class Toasts {
public:
    static constexpr double kShownSeconds = 6;
    static constexpr double kFadeSeconds = 0.5; // the last part of kShownSeconds

    void show(std::string text);
    // Advances the one on screen; the next comes when it has had its time.
    void update(double real_dt);

    // The message on screen now; empty when there is none.
    const std::string& text() const;
    // 1 while shown, falling to 0 over its last kFadeSeconds.
    float opacity() const;

private:
    std::deque<std::string> waiting_;
    double shown_for_ = 0;
};

} // namespace kerbside
