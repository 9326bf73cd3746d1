// The settings' list of keys: a row per keyboard action with the key it is bound to. Clicking a
// row waits for the next key and binds it (a key another action had swaps with it); Escape while
// waiting leaves the binding as it was. The bindings are saved (shell/key_bindings) and the
// window reads them at every key press, so a change holds at once and after a restart.
#pragma once

#include "platform/runtime/behaviour.hpp"

#include <vector>

namespace kerbside {

class KeysPanel final : public Behaviour {
public:
    // One row per action, in the order of kKeyActions; each row's child "Key" shows the key.
    std::vector<Object*> Rows;
    Object* Hint = nullptr; // a label: what the panel is waiting for, or why a key was refused

    static void describe(Schema<KeysPanel>& s) {
        s.field("Rows", &KeysPanel::Rows);
        s.field("Hint", &KeysPanel::Hint);
        s.operation("Listen", &KeysPanel::Listen);
        s.operation("ResetKeys", &KeysPanel::ResetKeys);
        s.operation("keysback", &KeysPanel::keysback);
    }

    void on_enable() override;
    void on_disable() override;
    void update() override;

    // Waits for the key of action number `row`.
    void Listen(int row);
    void ResetKeys();
    // Closes the panel (back to the settings).
    void keysback();

    int listening() const { return listening_; }

private:
    void show_keys();
    void set_hint(const std::string& text);
    int listening_ = -1;
};

} // namespace kerbside
