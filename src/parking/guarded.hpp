// Scene arrays reached with the level number, the car number or a stored index: an index that the
// array does not cover reads as nothing, so a slip in the content or in a run-wide value never
// takes the course down.
#pragma once

#include "platform/runtime/object.hpp"

#include <cstddef>
#include <vector>

namespace kerbside::parking {

// The entry at `index`, or null when there is none.
template <class T>
T* entry(const std::vector<T*>& items, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return nullptr;
    return items[static_cast<std::size_t>(index)];
}

// The number at `index`, or `fallback` when there is none.
template <class N>
N number(const std::vector<N>& items, int index, N fallback) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return fallback;
    return items[static_cast<std::size_t>(index)];
}

inline void set_shown(Object* obj, bool shown) {
    if (obj) obj->set_active(shown);
}

} // namespace kerbside::parking
