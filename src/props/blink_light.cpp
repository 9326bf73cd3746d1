#include "props/blink_light.hpp"

namespace kerbside {

void BlinkLight::on_enable() {
    start_sequence("LightOn", LightOn());
}

// Ends with the indicator (hidden objects run no sequence); the lamp keeps its state then.
Sequence BlinkLight::LightOn() {
    for (;;) {
        if (Object* lamp = object().child(0)) lamp->show();
        co_await seconds(0.5);
        if (Object* lamp = object().child(0)) lamp->hide();
        co_await seconds(0.5);
    }
}

} // namespace kerbside
