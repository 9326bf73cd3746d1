// Reaching into scene arrays with numbers that come from play: a car number or a zone that the
// array does not cover reads as nothing, so a slip in the content never takes the game down.
#pragma once

#include "platform/runtime/object.hpp"

#include <cstddef>
#include <vector>

namespace kerbside::garage {

// The entry at `index`, or null when there is none.
template <class T>
T* entry(const std::vector<T*>& items, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return nullptr;
    return items[static_cast<std::size_t>(index)];
}

inline void set_shown(Object* obj, bool shown) {
    if (obj) obj->set_active(shown);
}

} // namespace kerbside::garage
