// A label that names the player's keys for driving a lesson ("W A S D or arrows drive, I engine,
// ..."), from the bindings as they are saved, when it is shown. Where a touch screen has been
// used the on-screen controls are what the player drives with, and the label hides itself.
#pragma once

#include "platform/runtime/behaviour.hpp"

#include <string>

namespace kerbside {

class ProgressStore;

// The text, from the saved bindings.
std::string driving_keys_text(const ProgressStore& store);

class KeysHint final : public Behaviour {
public:
    static void describe(Schema<KeysHint>&) {}
    void on_enable() override;
    void update() override;
};

} // namespace kerbside
