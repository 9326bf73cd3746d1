// The traffic of the lessons on the settings panel: three buttons, Off, Light and Normal, each
// with its selection mark as its first child. The choice is saved (keys::Traffic) and read when
// a lesson starts.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class TrafficSetting final : public Behaviour {
public:
    // The buttons, in the order of the saved value: 0 off, 1 light, 2 normal.
    Object* Off = nullptr;
    Object* Light = nullptr;
    Object* Normal = nullptr;

    static void describe(Schema<TrafficSetting>& s) {
        s.field("Off", &TrafficSetting::Off);
        s.field("Light", &TrafficSetting::Light);
        s.field("Normal", &TrafficSetting::Normal);
        s.operation("ChooseTraffic", &TrafficSetting::ChooseTraffic);
    }

    void on_enable() override;
    // 0 off, 1 light, 2 normal; anything else is left alone.
    void ChooseTraffic(int choice);

private:
    void show_mark(int choice);
};

} // namespace kerbside
