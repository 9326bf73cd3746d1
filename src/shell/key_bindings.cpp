/*
 * Answers which key does which action, and changes it, straight from the progress store; no copy
 * is kept here, so a change counts from the next lookup. Lookups both ways go through bound_key,
 * which puts the default in place of an unusable saved name. bind_key uses both lookups to swap
 * keys.
 */
#include "shell/key_bindings.hpp"

#include "platform/services/progress_store.hpp"

namespace kerbside {

bool reserved_key(std::string_view key) {
    for (std::string_view r :
         {"Escape", "Tab", "Return", "Keypad Enter", "Up", "Down", "Left", "Right", "F3", "F11"})
        if (key == r) return true;
    return false;
}

const KeyActionInfo& key_action_info(KeyAction action) {
    for (const KeyActionInfo& i : kKeyActions)
        if (i.action == action) return i;
    // Reached only by a value missing from the table, which then reads as Accelerate.
    return kKeyActions[0];
}

std::string key_binding_key(KeyAction action) {
    return "Key." + std::string(key_action_info(action).id);
}

std::string bound_key(const ProgressStore& store, KeyAction action) {
    std::string saved = store.get_text(key_binding_key(action));
    // A saved name that cannot be a binding (empty, reserved) counts as never saved.
    if (saved.empty() || reserved_key(saved))
        return std::string(key_action_info(action).default_key);
    return saved;
}

std::optional<KeyAction> action_for_key(const ProgressStore& store, std::string_view key) {
    if (key.empty() || reserved_key(key)) return std::nullopt;
    for (const KeyActionInfo& i : kKeyActions)
        if (bound_key(store, i.action) == key) return i.action;
    return std::nullopt;
}

bool bind_key(ProgressStore& store, KeyAction action, std::string_view key) {
    if (key.empty() || reserved_key(key)) return false;
    const std::string old = bound_key(store, action);
    if (old == key) return true;
    // Looked up before the writes, while the key still leads to its present owner. From the
    // defaults, binding Horn to "W" gives Accelerate "H".
    std::optional<KeyAction> other = action_for_key(store, key);
    store.transaction([&] {
        store.set_text(key_binding_key(action), key);
        if (other) store.set_text(key_binding_key(*other), old);
    });
    return true;
}

void reset_key_bindings(ProgressStore& store) {
    store.transaction([&] {
        for (const KeyActionInfo& i : kKeyActions)
            store.set_text(key_binding_key(i.action), i.default_key);
    });
}

} // namespace kerbside
