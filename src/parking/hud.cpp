/*
 * Fills the course's banners and moves its controls onto anchor points, skipping whatever part of
 * the job lacks an object.
 */
#include "parking/hud.hpp"

#include "platform/ui/ui.hpp"

#include <string>

namespace kerbside::parking {

void replay_banner(Object* banner, std::size_t label_child, std::string_view text) {
    if (!banner) return;
    banner->hide();
    banner->show();
    if (Object* child = banner->child(label_child))
        if (Label* label = child->get<Label>()) label->text = std::string(text);
}

void explain_banner(Object* banner, std::string_view why) {
    Object* line = banner ? banner->find_child("Why") : nullptr;
    Object* text = line ? line->find_child("Text") : nullptr;
    Label* label = text ? text->get<Label>() : nullptr;
    // An empty reason leaves the line untouched, including any earlier text.
    if (!label || why.empty()) return;
    label->text = std::string(why);
    line->show();
}

void place_on(Object* control, const Object* anchor) {
    if (!control || !anchor) return;
    UiRect* to = control->get<UiRect>();
    const UiRect* from = anchor->get<UiRect>();
    // A stretched rectangle has no single anchor point to copy, so if either side is stretched the
    // world position is used instead.
    if (to && from && to->anchor != Anchor::Stretch && from->anchor != Anchor::Stretch) {
        to->anchor = from->anchor;
        to->rect.x = from->rect.x;
        to->rect.y = from->rect.y;
        return;
    }
    // Rotation and scale stay the control's own.
    Transform t = control->world();
    t.position = anchor->world_position();
    control->set_world(t);
}

} // namespace kerbside::parking
