// The paint panel of the garage: it opens on the car the player stands at (Store::CarNo), its
// tabs switch to another car, and the paint that each car wears is marked.
//
// Scene contract: `Rows[n - 1]` holds car n's paint buttons as its children, in the order of that
// car's `Texture1.Cartextures`; a paint button's child named "Mark" is shown while that paint is
// on the car. `Tabs[n - 1]` is car n's tab; the open one takes `OpenTabColor`.
#pragma once

#include "garage/texture1.hpp"
#include "platform/runtime/behaviour.hpp"

#include <vector>

namespace kerbside {

class PaintPanel final : public Behaviour {
public:
    std::vector<Texture1*> Cars; // car n's paints, by n - 1
    std::vector<Object*> Rows;   // car n's paint buttons, by n - 1
    std::vector<Object*> Tabs;   // car n's tab, by n - 1
    Color TabColor = Color::rgba8(58, 68, 82);
    Color OpenTabColor = Color::rgba8(45, 108, 223);

    static void describe(Schema<PaintPanel>& s) {
        s.field("Cars", &PaintPanel::Cars, at_least(1));
        s.field("Rows", &PaintPanel::Rows, at_least(1));
        s.field("Tabs", &PaintPanel::Tabs, optional());
        s.field("TabColor", &PaintPanel::TabColor, optional());
        s.field("OpenTabColor", &PaintPanel::OpenTabColor, optional());
        s.operation("ShowCar", &PaintPanel::ShowCar);
    }

    void on_enable() override;
    void update() override;

    // Shows car `car`'s paints (car 1's for a number without a row).
    void ShowCar(int car);
    // The car whose paints are shown, 1 to 5.
    int open_car() const { return open_; }

private:
    void mark_chosen();

    int open_ = 1;
};

} // namespace kerbside
