#include "traffic/traffic_setting.hpp"

#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"

namespace kerbside {

void TrafficSetting::on_enable() {
    show_mark(store().get_int(keys::Traffic));
}

void TrafficSetting::ChooseTraffic(int choice) {
    if (choice < 0 || choice > 2) return;
    store().set_int(keys::Traffic, choice);
    show_mark(choice);
}

void TrafficSetting::show_mark(int choice) {
    // A value this game never writes marks nothing; the lessons treat it as off.
    Object* buttons[] = {Off, Light, Normal};
    for (int i = 0; i < 3; ++i)
        if (Object* mark = buttons[i] ? buttons[i]->child(0) : nullptr)
            mark->set_active(i == choice);
}

} // namespace kerbside
