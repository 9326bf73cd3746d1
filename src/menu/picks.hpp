// Stored indexes (a picture, a country, a gender) may have been written by another scene or an
// older build whose lists were longer; one that this scene's arrays do not cover is skipped
// instead of read past the end.
#pragma once

#include "platform/runtime/assets.hpp"
#include "platform/runtime/object.hpp"
#include "platform/ui/ui.hpp"

#include <cstdint>
#include <vector>

namespace kerbside::menu {

// The entry at `index`, or null when the list has none there.
template <class T>
const T* pick(const std::vector<T>& items, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= items.size()) return nullptr;
    return &items[static_cast<std::size_t>(index)];
}

// Puts picture `index` into the image; an index outside the list leaves the image as it is.
inline void show_picture(Image& image, const std::vector<Picture>& pictures, std::int64_t index) {
    if (const Picture* p = pick(pictures, index)) image.picture = *p;
}

// Shows the mark at `index` and hides the others: the one visible choice of a row of buttons. An
// index outside the list hides them all.
inline void mark_only(const std::vector<Object*>& marks, std::int64_t index) {
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (marks[i]) marks[i]->set_active(index >= 0 && static_cast<std::uint64_t>(index) == i);
}

} // namespace kerbside::menu
