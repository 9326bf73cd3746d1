/*
 * Keeps the volume sliders and the house-ads marks in step with the progress store, which holds
 * the only copy of each setting. A slider reads its volume back from the store, takes a step from
 * the keyboard or a position from the pointer, saves a change and redraws through show. The ads
 * switch flips its stored value and redraws its marks.
 */
#include "menu/desktop_settings.hpp"

#include "platform/runtime/engine.hpp"
#include "platform/services/progress_store.hpp"
#include "platform/ui/ui.hpp"
#include "shell/progress.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

namespace {

// Any channel other than "effects" falls to the music key.
std::string_view turned_down_key(const std::string& channel) {
    return channel == "effects" ? keys::EffectsTurnedDown : keys::MusicTurnedDown;
}

} // namespace

// The store holds the distance below full: a stored 30 gives 70, and stray values are clamped.
int VolumeSlider::volume() const {
    return 100 - std::clamp(store().get_int(turned_down_key(channel)), 0, 100);
}

void VolumeSlider::on_enable() {
    show(volume());
}

void VolumeSlider::update() {
    const Input& in = engine().input();
    if (in.nudge != 0 && in.focused == &object()) {
        // Left and Right on the focused slider: a step down or up.
        const int v = std::clamp(volume() + 5 * in.nudge, 0, 100);
        if (v != volume()) store().set_int(turned_down_key(channel), 100 - v);
        show(v);
        return;
    }
    auto* b = object().get<Button>();
    if (!b || !b->pressed()) return;
    const Vec2 canvas = engine().canvas();
    const Rect r = ui_rect_of(object(), canvas);
    // A track without width would mean dividing by zero below.
    if (r.w <= 0) return;
    const float t = std::clamp((engine().input().pointer.x - r.x) / r.w, 0.0f, 1.0f);
    // Rounds to the nearest of 20 steps: a third of the way along gives 6.67, so 7, so 35.
    const int v = static_cast<int>(std::lround(t * 20)) * 5;
    // Saved only when it moves a step: a held knob writes nothing.
    if (v != volume()) store().set_int(turned_down_key(channel), 100 - v);
    show(v);
}

void VolumeSlider::show(int volume) {
    const float t = static_cast<float>(volume) / 100.0f;
    // Knob and fill are anchored at the track's left end.
    auto* track = object().get<UiRect>();
    const float w = track ? track->rect.w : 0;
    // Half the knob's width is taken off to centre it: on a track 200 wide, 35 puts a knob 20 wide
    // at 60.
    if (UiRect* k = Knob ? Knob->get<UiRect>() : nullptr) k->rect.x = t * w - k->rect.w / 2;
    if (UiRect* f = Fill ? Fill->get<UiRect>() : nullptr) {
        f->rect.x = 0;
        f->rect.w = t * w;
    }
    if (Label* l = Value ? Value->get<Label>() : nullptr) l->text = std::to_string(volume) + "%";
}

void HouseAdsSetting::on_enable() {
    show_marks();
}

void HouseAdsSetting::ToggleHouseAds() {
    // Anything stored other than 1 counts as off, so the switch turns it to 1.
    store().set_int(keys::HouseAds, store().get_int(keys::HouseAds) == 1 ? 0 : 1);
    show_marks();
}

void HouseAdsSetting::show_marks() {
    const bool on = store().get_int(keys::HouseAds) == 1;
    if (On) On->set_active(on);
    if (Off) Off->set_active(!on);
}

} // namespace kerbside
