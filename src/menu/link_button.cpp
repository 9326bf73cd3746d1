/*
 * Checks link names as they are read, swaps a button with its replacement on waking, and closes up
 * button rows every frame. The two behaviours do not call each other: a row notices a hidden link
 * only through the button's active state.
 */
#include "menu/link_button.hpp"

#include "platform/runtime/engine.hpp"
#include "platform/services/links.hpp"
#include "platform/ui/ui.hpp"

#include <algorithm>

namespace kerbside {

namespace detail {

LinkName FieldCodec<LinkName>::read(const nlohmann::json& v, BindContext& ctx) {
    std::string name = FieldCodec<std::string>::read(v, ctx);
    const bool known =
        name == Links::privacy_policy ||
        std::find(Links::names.begin(), Links::names.end(), name) != Links::names.end();
    // The error lists every accepted name.
    if (!known) {
        std::string list(Links::privacy_policy);
        for (const auto n : Links::names)
            list += ", " + std::string(n);
        throw FieldError("expected a link name (" + list + "), got \"" + name + "\"");
    }
    return LinkName{std::move(name)};
}

} // namespace detail

void LinkButton::wake() {
    const Links& links = engine().links();
    const bool there = links.available(link.value);
    object().set_active(there);
    if (instead) instead->set_active(!there);
    const std::string given = links.title(link.value);
    // An empty title keeps the scene's text.
    if (title && !given.empty()) title->text = given;
}

void ButtonRow::wake() {
    if (UiRect* r = buttons.front()->get<UiRect>()) first_x_ = r->rect.x;
    arrange();
}

void ButtonRow::update() {
    arrange();
}

void ButtonRow::arrange() {
    float x = first_x_;
    for (Object* button : buttons) {
        if (!button->active()) continue;
        if (UiRect* r = button->get<UiRect>()) r->rect.x = x;
        // Hidden buttons add no step: from 100 with step -80 and the second hidden, the third
        // lands at 20.
        x += step;
    }
}

} // namespace kerbside
