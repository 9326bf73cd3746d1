/*
 * Shows one car's row of paint buttons, lights its tab and marks the paint it wears. Car numbers
 * start at 1 and the lists at 0, so car 3 uses Rows[2], Tabs[2] and Cars[2].
 */
#include "garage/paint_panel.hpp"

#include "garage/guarded.hpp"
#include "garage/store.hpp"
#include "platform/ui/ui.hpp"

namespace kerbside {

using garage::set_shown;

void PaintPanel::on_enable() {
    ShowCar(Store::CarNo);
}

// Checked again on each update, because ChangeTexture swaps the material's picture without telling
// this panel.
void PaintPanel::update() {
    mark_chosen();
}

void PaintPanel::ShowCar(int car) {
    if (car < 1 || static_cast<std::size_t>(car) > Rows.size()) car = 1;
    open_ = car;
    for (std::size_t i = 0; i < Rows.size(); ++i)
        set_shown(Rows[i], static_cast<int>(i) == car - 1);
    for (std::size_t i = 0; i < Tabs.size(); ++i)
        if (Panel* tab = Tabs[i] ? Tabs[i]->get<Panel>() : nullptr)
            tab->color = static_cast<int>(i) == car - 1 ? OpenTabColor : TabColor;
    mark_chosen();
}

void PaintPanel::mark_chosen() {
    Object* row = garage::entry(Rows, open_ - 1);
    if (!row) return;
    const Texture1* paints = garage::entry(Cars, open_ - 1);
    const Material* body = paints ? paints->CarMaterial : nullptr;
    for (std::size_t i = 0; i < row->children().size(); ++i) {
        // Without a body material no paint is marked; a picture listed twice is marked on both
        // buttons.
        bool chosen =
            body && i < paints->Cartextures.size() && body->picture == paints->Cartextures[i];
        set_shown(row->child(i)->find_child("Mark"), chosen);
    }
}

} // namespace kerbside
