// Reaching scene content from the lessons: a level or car number that an array does not cover,
// a missing child or label reads as nothing, so a slip in the content or a stray run-wide value
// never takes the game down.
#pragma once

#include "platform/runtime/object.hpp"
#include "platform/ui/ui.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kerbside::lessons {

// The entry at `index`, or null when there is none.
template <class T>
T* entry(const std::vector<T*>& items, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return nullptr;
    return items[static_cast<std::size_t>(index)];
}

inline void show(Object* obj) {
    if (obj) obj->show();
}
inline void hide(Object* obj) {
    if (obj) obj->hide();
}

// The label on the child at `index` of `obj`, or null.
inline Label* child_label(Object* obj, std::size_t index) {
    if (!obj) return nullptr;
    Object* c = obj->child(index);
    return c ? c->get<Label>() : nullptr;
}

inline void set_text(Label* label, std::string_view text) {
    if (label) label->text = std::string(text);
}

// A banner (earning or fine) shows a new amount: hidden and shown at once so that its
// appearance starts over, with the text on the label of its child at `label_child`.
inline void restart_banner(Object* banner, std::size_t label_child, std::string_view text) {
    if (!banner) return;
    banner->hide();
    banner->show();
    set_text(child_label(banner, label_child), text);
    // A banner that can say why ("Why" with a label "Text") says nothing until told.
    if (Object* why = banner->find_child("Why")) why->hide();
}

// Says on the banner (just re-shown) which rule and where: its "Why" line, when it has one.
inline void explain_banner(Object* banner, std::string_view why) {
    Object* line = banner ? banner->find_child("Why") : nullptr;
    Object* text = line ? line->find_child("Text") : nullptr;
    if (!text || why.empty()) return;
    set_text(text->get<Label>(), why);
    line->show();
}

} // namespace kerbside::lessons
