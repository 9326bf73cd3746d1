#include "menu/quality_setting.hpp"

#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"

namespace kerbside {

void QualitySetting::on_enable() {
    show_mark(store().get_int(keys::Quality));
}

void QualitySetting::ChooseQuality(int choice) {
    if (choice < 0 || choice > 2) return;
    store().set_int(keys::Quality, choice);
    show_mark(choice);
}

void QualitySetting::show_mark(int choice) {
    // A value this game never writes marks nothing; the window treats it as auto.
    Object* buttons[] = {Auto, Low, High};
    for (int i = 0; i < 3; ++i)
        if (Object* mark = buttons[i] ? buttons[i]->child(0) : nullptr)
            mark->set_active(i == choice);
}

} // namespace kerbside
