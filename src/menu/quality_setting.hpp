// The look of the 3D world on the settings panel: three buttons, Low, High and Auto, each with
// its selection mark as its first child. The choice is saved (keys::Quality) and the window reads
// it from there, at start and whenever it changes.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class QualitySetting final : public Behaviour {
public:
    // The buttons, in the order of the saved value: 0 auto, 1 low, 2 high.
    Object* Auto = nullptr;
    Object* Low = nullptr;
    Object* High = nullptr;

    static void describe(Schema<QualitySetting>& s) {
        s.field("Auto", &QualitySetting::Auto);
        s.field("Low", &QualitySetting::Low);
        s.field("High", &QualitySetting::High);
        s.operation("ChooseQuality", &QualitySetting::ChooseQuality);
    }

    void on_enable() override;
    // 0 auto, 1 low, 2 high; anything else is left alone.
    void ChooseQuality(int choice);

private:
    void show_mark(int choice);
};

} // namespace kerbside
