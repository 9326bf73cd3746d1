#include "menu/auto_type_text.hpp"

#include "platform/runtime/components.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/services/audio_device.hpp"
#include "platform/services/progress_store.hpp"
#include "platform/ui/ui.hpp"
#include "shell/progress.hpp"

namespace kerbside {

Label* AutoTypeText::label() const {
    return object().get<Label>();
}

void AutoTypeText::on_enable() {
    Label* l = label();
    if (!l) return;
    // Our own hiding emptied the label; the text to type is still the one we kept.
    if (!(emptied_ && l->text.empty())) word_ = l->text;
    emptied_ = false;
    l->text.clear();
    start_sequence("TypeText", TypeText());
}

void AutoTypeText::on_disable() {
    if (Label* l = label()) {
        l->text.clear();
        emptied_ = true;
    }
}

Sequence AutoTypeText::TypeText() {
    std::size_t i = 0;
    while (i < word_.size()) {
        // A letter is a whole UTF-8 character, so a name with an accent never shows half of one.
        std::size_t n = 1;
        while (i + n < word_.size() && (static_cast<unsigned char>(word_[i + n]) & 0xC0) == 0x80)
            ++n;
        if (Label* l = label()) l->text += word_.substr(i, n);
        i += n;
        if (store().get_int(keys::Music) == 0 && !sound.empty()) {
            const AudioSource* source = object().get<AudioSource>();
            float volume = source ? (source->mute ? 0.0f : source->volume()) : 1.0f;
            float pitch = source ? source->pitch() : 1.0f;
            engine().audio().play(sound, volume, pitch, false);
        }
        co_await seconds(letterPause);
    }
}

} // namespace kerbside
