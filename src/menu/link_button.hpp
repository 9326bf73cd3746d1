// Outside links on the menu. A LinkButton is shown only while its link has somewhere to go;
// until then the object named `instead` (the game's own content) takes its place. A ButtonRow
// keeps a row of buttons closed up when some of them are hidden.
#pragma once

#include "platform/runtime/behaviour.hpp"

#include <string>
#include <vector>

namespace kerbside {

class Label;

// One of the names Links knows (RateUs, MoreGames, PrivacyPolicy, Promo1..4), checked when the
// scene loads.
struct LinkName {
    std::string value;
};

namespace detail {
template <>
struct FieldCodec<LinkName> {
    static constexpr const char* expected = "a link name";
    static LinkName read(const nlohmann::json& v, BindContext& ctx);
};
} // namespace detail

class LinkButton final : public Behaviour {
public:
    LinkName link;
    Object* instead = nullptr; // shown while the link is empty; hidden while it is set
    Label* title = nullptr;    // takes the link's title, when the links file gives one

    static void describe(Schema<LinkButton>& s) {
        s.field("link", &LinkButton::link);
        s.field("instead", &LinkButton::instead, optional());
        s.field("title", &LinkButton::title, optional());
    }

    void wake() override;
};

// The buttons in order from the row's fixed end: the first stays where the scene put it, and
// each next one that is shown sits `step` reference pixels on from the one before (negative:
// to the left). Hidden ones leave no gap.
class ButtonRow final : public Behaviour {
public:
    std::vector<Object*> buttons;
    float step = 0;

    static void describe(Schema<ButtonRow>& s) {
        s.field("buttons", &ButtonRow::buttons, at_least(1));
        s.field("step", &ButtonRow::step);
    }

    void wake() override;
    void update() override;

private:
    void arrange();

    float first_x_ = 0;
};

} // namespace kerbside
