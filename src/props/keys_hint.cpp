/*
 * Composes the hint on each enable, so a key rebound while it shows appears from the next one, and
 * checks for touch input every update.
 */
#include "props/keys_hint.hpp"

#include "platform/runtime/engine.hpp"
#include "platform/ui/ui.hpp"
#include "shell/key_bindings.hpp"

namespace kerbside {

namespace {

// Only a to z are raised: "w" gives "W", digits stay as they are.
std::string shown_name(std::string key) {
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

} // namespace

std::string driving_keys_text(const ProgressStore& store) {
    auto k = [&](KeyAction a) { return shown_name(bound_key(store, a)); };
    return k(KeyAction::Accelerate) + " " + k(KeyAction::SteerLeft) + " " + k(KeyAction::Brake) +
           " " + k(KeyAction::SteerRight) + " or arrows drive, " + k(KeyAction::Engine) +
           " engine, " + k(KeyAction::SeatBelt) + " belt, " + k(KeyAction::IndicatorLeft) + " " +
           k(KeyAction::IndicatorRight) + " indicators, Esc pauses";
}

void KeysHint::on_enable() {
    if (Label* l = object().get<Label>()) l->text = driving_keys_text(store());
    // Hides at once where touch was used, without waiting for the next update.
    update();
}

void KeysHint::update() {
    if (engine().input().touch_screen) object().hide();
}

} // namespace kerbside
