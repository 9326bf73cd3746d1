// A label that types itself out letter by letter each time it is shown, with a letter sound
// while music is on.
#pragma once

#include "platform/runtime/behaviour.hpp"

#include <string>

namespace kerbside {

class Label;

class AutoTypeText final : public Behaviour {
public:
    float letterPause = 0.2f; // seconds after each letter
    std::string sound;        // clip played per letter; empty: silent

    static void describe(Schema<AutoTypeText>& s) {
        s.field("letterPause", &AutoTypeText::letterPause, optional());
        s.field("sound", &AutoTypeText::sound, optional());
    }

    void on_enable() override;
    void on_disable() override;

    // The text being typed, as the label held it when the object was shown.
    const std::string& word() const { return word_; }

private:
    Sequence TypeText();
    Label* label() const;

    std::string word_;
    bool emptied_ = false; // the label was emptied when the object was last hidden
};

} // namespace kerbside
