// The details of a finished drive, opened from the complete panel: the level from above with the
// path the car drove and a numbered marker at each fine (red) and reward (green), and beside it
// the same events as a timeline, each with its game time, amount and reason. Read from the
// scene's drive journal each time the view opens; it books nothing.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/ui/ui.hpp"

#include <string>

namespace kerbside {

struct DriveEvent;

// "0:42" for 42.7 s of game time; minutes grow past an hour ("75:00").
std::string clock_text(double seconds);
// "+$50", "-$100", or "-1 heart" for a heart lost without a fine.
std::string amount_text(const DriveEvent& e);

class CompleteDetails final : public Behaviour {
public:
    Object* Map = nullptr;      // the map is sketched in this rect
    Object* Timeline = nullptr; // its rows are made in this rect, one under another

    static constexpr float kRowHeight = 30;

    static void describe(Schema<CompleteDetails>& s) {
        s.field("Map", &CompleteDetails::Map);
        s.field("Timeline", &CompleteDetails::Timeline);
    }

    void on_enable() override;

private:
    void draw_map();
    void list_events();
    Object& made(Object& parent, const std::string& name, Rect rect);
};

} // namespace kerbside
