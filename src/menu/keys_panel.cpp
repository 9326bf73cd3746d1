/*
 * Lists the key bound to each action and lets the player change one. Listen picks a row and sets
 * the input's capturing_key; update then waits for a key press and binds it, and show_keys redraws
 * the rows. listening_ is the waiting row, or -1 for none, and capturing_key has to be released
 * whenever a wait ends.
 */
#include "menu/keys_panel.hpp"

#include "platform/runtime/engine.hpp"
#include "platform/ui/ui.hpp"
#include "shell/key_bindings.hpp"

#include <string>

namespace kerbside {

namespace {

constexpr const char* kIdleHint = "Click an action, then press its new key. Esc goes back.";

void set_label(Object* o, const std::string& text) {
    if (Label* l = o ? o->get<Label>() : nullptr) l->text = text;
}

// Changes ASCII letters only; other bytes pass through as they are.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace

void KeysPanel::on_enable() {
    listening_ = -1;
    show_keys();
    set_hint(kIdleHint);
}

// Closing the panel in mid-wait must release the capture, or it would stay set with no row
// waiting.
void KeysPanel::on_disable() {
    if (listening_ >= 0) engine().input().capturing_key = false;
    listening_ = -1;
}

void KeysPanel::show_keys() {
    // Stops at the shorter of the two lists, so spare rows or actions are left alone.
    for (std::size_t i = 0; i < Rows.size() && i < kKeyActions.size(); ++i) {
        Object* key = Rows[i] ? Rows[i]->find_child("Key") : nullptr;
        set_label(key, static_cast<int>(i) == listening_
                           ? "PRESS A KEY"
                           : upper(bound_key(store(), kKeyActions[i].action)));
    }
}

void KeysPanel::set_hint(const std::string& text) {
    set_label(Hint, text);
}

// Picking another row during a wait simply moves the wait there.
void KeysPanel::Listen(int row) {
    if (row < 0 || row >= static_cast<int>(kKeyActions.size())) return;
    listening_ = row;
    Input& in = engine().input();
    in.capturing_key = true;
    // The key that clicked the row (Enter) is not the one asked for.
    in.key_pressed.clear();
    show_keys();
    set_hint("Press the key for " + std::string(kKeyActions[row].label) +
             ". Esc keeps the one it has.");
}

void KeysPanel::update() {
    if (listening_ < 0) return;
    Input& in = engine().input();
    if (in.key_pressed.empty()) return;
    const std::string key = in.key_pressed;
    const KeyActionInfo& info = kKeyActions[listening_];
    // The back key is tested before bind_key, so it ends the wait with the old key kept.
    if (key == kBackKey) {
        set_hint(kIdleHint);
    } else if (!bind_key(store(), info.action, key)) {
        set_hint(upper(key) + " is kept for the menus, the arrows or the window; pick another.");
        return; // still waiting
    } else {
        set_hint(std::string(info.label) + ": " + upper(key) + ".");
    }
    listening_ = -1;
    in.capturing_key = false;
    show_keys();
}

// Also ends a wait in progress, so the next key press is not bound.
void KeysPanel::ResetKeys() {
    reset_key_bindings(store());
    listening_ = -1;
    engine().input().capturing_key = false;
    show_keys();
    set_hint("Every key back to how it came.");
}

void KeysPanel::keysback() {
    object().hide();
}

} // namespace kerbside
