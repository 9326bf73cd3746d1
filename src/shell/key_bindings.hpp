// The keyboard's game actions and the keys they are bound to. A key is named by its place on the
// keyboard (SDL's scancode name, "W", "Space", "Left Shift"), not by the letter printed on it, so
// that the keys for driving sit under the same fingers on every layout. Every action's key is
// saved (under "Key." and the action's id) and may be changed on the settings panel; the arrow keys
// always drive too, and Escape always goes back or pauses.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kerbside {

class ProgressStore;

enum class KeyAction {
    Accelerate,
    Brake,
    SteerLeft,
    SteerRight,
    Handbrake,
    Engine,
    SeatBelt,
    IndicatorLeft,
    IndicatorRight,
    Hazard,
    Lights,
    Horn,
    Park,
    Camera,
};

struct KeyActionInfo {
    KeyAction action;
    std::string_view id;          // saved under "Key." + id
    std::string_view label;       // what the settings panel calls it
    std::string_view default_key; // scancode name
};

inline constexpr std::array<KeyActionInfo, 14> kKeyActions{{
    {KeyAction::Accelerate, "Accelerate", "ACCELERATE", "W"},
    {KeyAction::Brake, "Brake", "BRAKE / REVERSE", "S"},
    {KeyAction::SteerLeft, "SteerLeft", "STEER LEFT", "A"},
    {KeyAction::SteerRight, "SteerRight", "STEER RIGHT", "D"},
    {KeyAction::Handbrake, "Handbrake", "HANDBRAKE", "Space"},
    {KeyAction::Engine, "Engine", "ENGINE", "I"},
    {KeyAction::SeatBelt, "SeatBelt", "SEAT BELT", "B"},
    {KeyAction::IndicatorLeft, "IndicatorLeft", "LEFT INDICATOR", "Q"},
    {KeyAction::IndicatorRight, "IndicatorRight", "RIGHT INDICATOR", "E"},
    {KeyAction::Hazard, "Hazard", "HAZARD LIGHTS", "X"},
    {KeyAction::Lights, "Lights", "HEADLIGHTS", "L"},
    {KeyAction::Horn, "Horn", "HORN", "H"},
    {KeyAction::Park, "Park", "PARK", "P"},
    {KeyAction::Camera, "Camera", "CAMERA", "C"},
}};

// The key that always goes back or pauses.
inline constexpr std::string_view kBackKey = "Escape";
// Keys with a fixed meaning, never bound to an action: Escape, Tab and Enter work the menus, the
// arrows always drive, F3 and F11 belong to the window.
bool reserved_key(std::string_view key);

const KeyActionInfo& key_action_info(KeyAction action);
// The saved key of an action ("Key.Engine").
std::string key_binding_key(KeyAction action);

// The key bound to an action: the saved one, else the default.
std::string bound_key(const ProgressStore& store, KeyAction action);
// The action bound to a key, if any.
std::optional<KeyAction> action_for_key(const ProgressStore& store, std::string_view key);

// Binds `key` to `action`. An action that had that key takes the action's old key, so that no
// action is left without one and no key does two things; both are saved in one transaction.
// A reserved key and the empty name are refused (false, nothing written).
bool bind_key(ProgressStore& store, KeyAction action, std::string_view key);
// Every action back to its default key, in one transaction.
void reset_key_bindings(ProgressStore& store);

} // namespace kerbside
