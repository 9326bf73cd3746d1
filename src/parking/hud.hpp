// Small pieces of the course's heads-up display shared by its behaviours.
#pragma once

#include "platform/runtime/object.hpp"

#include <cstddef>
#include <string_view>

namespace kerbside::parking {

// Shows a banner afresh, so that its appearance plays again, with `text` in the label of its child
// at `label_child`. A banner without that child still shows.
void replay_banner(Object* banner, std::size_t label_child, std::string_view text);
// Says on a banner or warning (just shown) what it was for: its "Why" line, when it has one.
void explain_banner(Object* banner, std::string_view why);

// Puts an on-screen control where an anchor point is. A UI control takes the anchor's anchoring
// and place and keeps its own size (the anchors are laid out beside the controls, under the same
// parent, as in the lessons); anything else takes the anchor's world position.
void place_on(Object* control, const Object* anchor);

} // namespace kerbside::parking
