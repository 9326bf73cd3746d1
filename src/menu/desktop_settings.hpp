// Settings a desktop player expects beside the phone's: a volume slider each for the music and
// the sound effects (the ON/OFF switches stay as they are and still silence them), and the house
// ads switched on or off for the window.
#pragma once

#include "platform/runtime/behaviour.hpp"

#include <string>

namespace kerbside {

// A slider: dragging along the track (its object, which has a button) sets the volume from 0
// at the left end to 100 at the right, in steps of 5; with the keyboard's focus on it, Left and
// Right move it a step. The knob (a child) sits at the volume,
// and the label (optional) shows it. Saved as how far below full it plays
// (keys::MusicTurnedDown, keys::EffectsTurnedDown), so that a new player hears everything.
class VolumeSlider final : public Behaviour {
public:
    std::string channel = "music"; // "music" or "effects"
    Object* Knob = nullptr;
    Object* Fill = nullptr;  // stretched from the left end to the knob, optional
    Object* Value = nullptr; // a label, optional

    static void describe(Schema<VolumeSlider>& s) {
        s.field("channel", &VolumeSlider::channel);
        s.field("Knob", &VolumeSlider::Knob);
        s.field("Fill", &VolumeSlider::Fill);
        s.field("Value", &VolumeSlider::Value);
    }

    void on_enable() override;
    void update() override;
    // 0..100.
    int volume() const;

private:
    void show(int volume);
};

// The house-ads switch: ON shows the game's own ads in the window, OFF (the first choice) none.
// Its marks are `On` and `Off`.
class HouseAdsSetting final : public Behaviour {
public:
    Object* On = nullptr;
    Object* Off = nullptr;

    static void describe(Schema<HouseAdsSetting>& s) {
        s.field("On", &HouseAdsSetting::On);
        s.field("Off", &HouseAdsSetting::Off);
        s.operation("ToggleHouseAds", &HouseAdsSetting::ToggleHouseAds);
    }

    void on_enable() override;
    void ToggleHouseAds();

private:
    void show_marks();
};

} // namespace kerbside
