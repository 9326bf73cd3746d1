/*
 * Lays out UI objects, passes pointer and text input to them, and reads them from scene files.
 * Layout is worked out on demand: an element's rect follows from its anchor and the rect of its
 * nearest ancestor with a UiRect. A pointer going down picks an object by hit test, moves the text
 * focus and presses a button; the pointer up with the same id releases that button and may click
 * it. The loaders add components at once but leave the lookup of pictures and button targets to a
 * deferred bind step.
 */
#include "platform/ui/ui.hpp"

#include "platform/runtime/animation.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/runtime/json_read.hpp"
#include "platform/runtime/registry.hpp"

namespace kerbside {

using json_read::boolean;
using json_read::keys;
using json_read::number;
using json_read::text;
using nlohmann::json;

namespace {

// The point of r that the anchor names, as fractions of its width and height. Both start at the
// middle, so the edge cases set just the one that differs; y runs down, so 1 is the bottom.
Vec2 anchor_point(Anchor a, const Rect& r) {
    float fx = 0.5f, fy = 0.5f;
    switch (a) {
    case Anchor::TopLeft:
        fx = 0, fy = 0;
        break;
    case Anchor::Top:
        fy = 0;
        break;
    case Anchor::TopRight:
        fx = 1, fy = 0;
        break;
    case Anchor::Left:
        fx = 0;
        break;
    case Anchor::Center:
    case Anchor::Stretch:
        break;
    case Anchor::Right:
        fx = 1;
        break;
    case Anchor::BottomLeft:
        fx = 0, fy = 1;
        break;
    case Anchor::Bottom:
        fy = 1;
        break;
    case Anchor::BottomRight:
        fx = 1, fy = 1;
        break;
    }
    return {r.x + r.w * fx, r.y + r.h * fy};
}

// Lays the anchor point of the element on the same anchor point of the parent, then shifts it by
// want.x and want.y. Bottom-right in an 800 by 600 parent with {−10, −20, 100, 50} gives x = 800 −
// 10 − 100 = 690 and y = 600 − 20 − 50 = 530.
Rect place(Anchor a, const Rect& want, const Rect& parent) {
    // Stretched, the four numbers are margins from the left, top, right and bottom. {10, 20, 30,
    // 40} in an 800 by 600 parent gives {10, 20, 760, 540}. Margins wider than the parent give a
    // negative size.
    if (a == Anchor::Stretch)
        return {parent.x + want.x, parent.y + want.y, parent.w - want.x - want.w,
                parent.h - want.y - want.h};
    Vec2 p = anchor_point(a, parent);
    Vec2 own = anchor_point(a, Rect{0, 0, want.w, want.h});
    return {p.x + want.x - own.x, p.y + want.y - own.y, want.w, want.h};
}

} // namespace

// Recursive: the parent rect is resolved the same way up to the canvas. Nothing is cached, so a
// changed anchor or rect counts from the next call. Rotation plays no part in the result.
Rect ui_rect_of(const Object& obj, Vec2 canvas) {
    Rect parent{0, 0, canvas.x, canvas.y};
    for (const Object* p = obj.parent(); p; p = p->parent())
        if (p->get<UiRect>()) {
            // The nearest ancestor with a rect is enough, since the call takes in those above it;
            // ancestors without one are passed over.
            parent = ui_rect_of(*p, canvas);
            break;
        }
    const UiRect* r = obj.get<UiRect>();
    // An object without a UiRect takes its parent area whole.
    return r ? place(r->anchor, r->rect, parent) : parent;
}

Vec2 canvas_for_window(int width, int height) {
    // A window without area has no aspect; this also keeps the division below from a zero height.
    if (width <= 0 || height <= 0) return reference_canvas;
    float aspect = static_cast<float>(width) / static_cast<float>(height);
    float reference = reference_canvas.x / reference_canvas.y;
    // The canvas takes the window's aspect and is never smaller than the reference either way. A
    // window of twice the reference aspect gets the reference height and twice the width; a
    // narrower one keeps the width and grows in height.
    if (aspect >= reference) return {reference_canvas.y * aspect, reference_canvas.y};
    return {reference_canvas.x, reference_canvas.x / aspect};
}

Rect UiRect::resolve(Vec2 canvas) const {
    return ui_rect_of(object(), canvas);
}

// Starts a press and runs the press bindings. The click waits for release().
void Button::press() {
    if (!interactable) return;
    pressed_ = true;
    for (auto& b : on_press)
        b.call();
}

void Button::release(bool inside) {
    // Without a press there is nothing to end, so a button that refused the press because it was
    // not interactable runs no release bindings either.
    if (!pressed_) return;
    pressed_ = false;
    for (auto& b : on_release)
        b.call();
    // The release bindings have run by now and may have hidden or disabled the button, so both are
    // looked at again here. A finger lifted outside gets the release bindings but no click.
    if (inside && interactable && object().shown()) click();
}

void Button::click() {
    if (!interactable) return;
    // A bound operation may change the scene: copy first.
    auto calls = on_click;
    for (auto& b : calls)
        b.call();
}

// Decodes each sequence to its code point, since the shape of the bytes alone does not prove it
// valid. C3 A9 gives 3 from the lead byte, then 3 × 64 + 0x29 = 0xE9. An empty string is valid.
bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t cp;
        if (c < 0x80)
            n = 1, cp = c;
        else if ((c & 0xE0) == 0xC0)
            n = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            n = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            n = 4, cp = c & 0x07;
        else
            return false;
        // A sequence cut off by the end of the string is refused before its missing bytes are
        // read.
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

namespace {
std::size_t count_code_points(std::string_view s) {
    // Counts the bytes that are not continuation bytes, which on valid UTF-8 is one for each code
    // point: C3 A9 counts once.
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
} // namespace

namespace {
// The engine's listener to its scenes' UI input.
struct UiInputObserver {
    // Kept as a service of the engine, so there is one listener for all its scenes; setting
    // another replaces it, and an empty function stops the reports.
    std::function<void(const UiInputEvent&)> listener;
};
void tell(Engine& engine, UiInputEvent e) {
    if (auto& o = engine.service<UiInputObserver>().listener) o(e);
}
} // namespace

void set_ui_input_observer(Engine& engine, std::function<void(const UiInputEvent&)> observer) {
    engine.service<UiInputObserver>().listener = std::move(observer);
}

std::size_t TextField::length() const {
    return count_code_points(text);
}

// Appends what fits and reports whether the bytes were valid text, not whether they all went in.
// With "abc" in the field and a max_length of 5, typing "d", a newline and "ef" leaves "abcde":
// the newline is dropped without counting, and the f no longer fits.
bool TextField::type(std::string_view utf8) {
    if (!is_valid_utf8(utf8)) return false;
    // Told after the UTF-8 check but before any trimming, so the listener gets the input as typed,
    // even when the field is full.
    tell(scene().engine(), {UiInputEvent::Kind::Type, 0, {}, {}, std::string(utf8)});
    std::size_t have = length();
    std::size_t i = 0;
    while (i < utf8.size() && have < max_length) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone gives the length; that holds because the whole string passed
        // is_valid_utf8 above.
        std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        // Control characters are not part of a name.
        if (!(n == 1 && (c < 0x20 || c == 0x7F))) {
            text.append(utf8.substr(i, n));
            ++have;
        }
        i += n;
    }
    return true;
}

void TextField::backspace() {
    // Told even when the field is empty, so the listener sees each call.
    tell(scene().engine(), {UiInputEvent::Kind::Backspace, 0, {}, {}, {}});
    if (text.empty()) return;
    // Steps back over continuation bytes to the lead byte, so a whole code point goes and the text
    // stays valid UTF-8.
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        --i;
    text.erase(i);
}

Object* UiSystem::hit_test(Vec2 point, Vec2 canvas) const {
    // Walked from the back, so where elements overlap the one later in scene order gets the touch.
    auto order = scene_.objects_in_order();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Object* o = *it;
        if (!o->shown() || !o->get<UiRect>()) continue;
        bool takes = false;
        if (auto* p = o->get<Panel>()) takes = takes || p->takes_touches;
        if (auto* im = o->get<Image>()) takes = takes || (im->takes_touches && im->enabled);
        // Buttons and text fields take touches whatever their state, so a button that is not
        // interactable still covers what lies behind it. An element with just a label lets the
        // touch through.
        if (o->get<Button>() || o->get<TextField>()) takes = true;
        if (!takes) continue;
        if (ui_rect_of(*o, canvas).contains(point)) return o;
    }
    return nullptr;
}

Button* UiSystem::button_at(Vec2 point, Vec2 canvas) const {
    // Climbs from the hit object, so a touch on a picture inside a button counts for the button. A
    // panel that takes touches and has no button above it hides any button it covers.
    for (Object* o = hit_test(point, canvas); o; o = o->parent())
        if (auto* b = o->get<Button>()) return b;
    return nullptr;
}

// Moves the focus first, then presses at most one button. The id ties this call to its pointer_up,
// so several fingers can hold different buttons.
void UiSystem::pointer_down(long id, Vec2 point, Vec2 canvas) {
    tell(scene_.engine(), {UiInputEvent::Kind::Down, id, point, canvas, {}});
    Object* hit = hit_test(point, canvas);
    TextField* field = nullptr;
    for (Object* o = hit; o; o = o->parent())
        if ((field = o->get<TextField>())) break;
    // A touch on anything but a text field ends the editing; a touch on the field already in use
    // leaves it focused.
    if (TextField* old = focused_field(); old && old != field) old->focused = false;
    focused_ = field ? &field->object() : nullptr;
    if (field) field->focused = true;
    for (Object* o = hit; o; o = o->parent())
        if (auto* b = o->get<Button>()) {
            // The search stops at the nearest button even when it refuses the press, so a button
            // further up does not get it instead.
            if (!b->interactable) return;
            // Remembered by finger, so the release reaches this button wherever the finger is
            // lifted.
            pressed_[id] = o;
            b->press();
            return;
        }
}

void UiSystem::pointer_up(long id, Vec2 point, Vec2 canvas) {
    tell(scene_.engine(), {UiInputEvent::Kind::Up, id, point, canvas, {}});
    // An id that pressed no button has no entry and ends here.
    auto it = pressed_.find(id);
    if (it == pressed_.end()) return;
    Object* o = it->second;
    // Dropped before the release bindings run, so the finger no longer counts as holding a button
    // while they do.
    pressed_.erase(it);
    // The button may have been destroyed while the finger was down.
    if (o->destroyed()) return;
    Button* b = o->get<Button>();
    if (!b) return;
    // Inside means that the same button would be hit now: sliding off it, or a panel that takes
    // touches opening over it, gives a release without a click.
    b->release(button_at(point, canvas) == b);
}

// Goes the way of a real touch, so a covered or hidden button cannot be tapped. It uses the id −1,
// which the observer sees as well.
void UiSystem::tap(Vec2 point, Vec2 canvas) {
    pointer_down(-1, point, canvas);
    pointer_up(-1, point, canvas);
}

TextField* UiSystem::focused_field() const {
    // Focus on a destroyed or hidden field counts as none.
    if (!focused_ || focused_->destroyed() || !focused_->shown()) return nullptr;
    TextField* f = focused_->get<TextField>();
    // The window can end the editing (Return) by clearing the field's own flag.
    return f && f->focused ? f : nullptr;
}

void set_buttons_interactable(Object& root, bool on) {
    // Covers root itself and everything below it, hidden objects too. It overwrites each button's
    // flag and keeps no record, so switching back on also enables buttons that were off before.
    std::vector<Object*> stack{&root};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (auto* b = o->get<Button>()) b->interactable = on;
        stack.insert(stack.end(), o->children().begin(), o->children().end());
    }
}

UiSystem& ui_of(Scene& scene) {
    if (auto* ui = scene.system<UiSystem>()) return *ui;
    return scene.add_system<UiSystem>(scene);
}

void install_ui(Engine& engine) {
    // Each new scene gets its UI system while it is being set up, before anything asks for it
    // through ui_of.
    engine.add_scene_setup([](Scene& s) { ui_of(s); });
}

namespace {

Anchor parse_anchor(const std::string& s) {
    static const std::pair<const char*, Anchor> table[] = {{"top-left", Anchor::TopLeft},
                                                           {"top", Anchor::Top},
                                                           {"top-right", Anchor::TopRight},
                                                           {"left", Anchor::Left},
                                                           {"center", Anchor::Center},
                                                           {"right", Anchor::Right},
                                                           {"bottom-left", Anchor::BottomLeft},
                                                           {"bottom", Anchor::Bottom},
                                                           {"bottom-right", Anchor::BottomRight},
                                                           {"stretch", Anchor::Stretch}};
    for (auto& [n, a] : table)
        if (s == n) return a;
    throw FieldError("unknown anchor \"" + s +
                     "\" (expected top-left, top, top-right, left, center, right, bottom-left, "
                     "bottom, bottom-right, stretch)");
}

Picture picture(const json& v, LoadContext& ctx, const std::string& key, Picture& out) {
    // The name is stored at once, but whether such a picture exists is checked in the deferred
    // step, so a wrong name fails there.
    std::string name = text(v, key);
    ctx.defer([name](BindContext& b) {
        if (!b.has_picture(name)) throw FieldError("no picture named \"" + name + "\"");
    });
    out = Picture{name};
    return out;
}

// {"target": "/Path", "call": "Operation", "arg": 3}; the call "show" / "hide" on any object
// shows or hides it.
void binding(const json& v, LoadContext& ctx, std::vector<ButtonBinding>& out, Button* record) {
    // A list adds its bindings to the same vector in file order, nested lists included.
    if (v.is_array()) {
        for (auto& e : v)
            binding(e, ctx, out, record);
        return;
    }
    if (!v.is_object() || !v.contains("target") || !v.contains("call"))
        throw FieldError("expected a binding {\"target\": path, \"call\": operation}, got " +
                         describe_json(v));
    std::string target, call;
    // Empty when the file gives no "arg", which keeps a missing argument apart from 0; the checks
    // below need the difference.
    std::optional<int> arg;
    keys(v, {"target", "call", "arg"}, [&](const std::string& k, const json& val) {
        if (k == "target")
            target = text(val, k);
        else if (k == "call")
            call = text(val, k);
        else {
            long long a = 0;
            if (!integer_in(val, INT32_MIN, INT32_MAX, a))
                throw FieldError("\"arg\" must be an integer from -2147483648 to 2147483647, got " +
                                 describe_json(val));
            arg = static_cast<int>(a);
        }
    });
    // The slot is taken now and filled in the deferred step, which keeps the bindings in file
    // order. The step finds it by index, since later bindings may make the vector grow and move
    // its elements. It also holds a reference to the vector, so the button must stay where it is
    // until then.
    out.push_back({});
    std::size_t index = out.size() - 1;
    ctx.defer([&out, index, target, call, arg, record](BindContext& b) {
        Object* obj = b.resolve(target);
        if (!obj) throw FieldError("button target \"" + target + "\" names no object");
        // For example target "/Door", call "open" and arg 3 give "/Door open 3".
        std::string desc = target + " " + call + (arg ? " " + std::to_string(*arg) : "");
        // Handled before the behaviours, so without an "arg" these two words do not reach an
        // operation of the same name.
        if ((call == "show" || call == "hide") && !arg) {
            bool show = call == "show";
            // Click bindings pass their button as the record; press and release bindings pass null
            // and leave no entry in click_operations.
            if (record) record->click_operations.push_back(call);
            // Held weakly: once the target is gone, the binding does nothing.
            Weak<Object> h = obj->handle();
            out[index] = {[h, show] {
                              if (Object* o = h.get()) o->set_active(show);
                          },
                          desc};
            return;
        }
        // The first behaviour with an operation of this name is bound. If its argument does not
        // match, that is an error, and later behaviours are not tried.
        for (Behaviour* beh : obj->behaviours()) {
            const OperationInfo* op = beh->type() ? beh->type()->operation(call) : nullptr;
            if (!op) continue;
            if (op->takes_int && !arg)
                throw FieldError("operation " + call + " of " + beh->type()->name +
                                 " needs an integer \"arg\"");
            if (!op->takes_int && arg)
                throw FieldError("operation " + call + " of " + beh->type()->name +
                                 " takes no \"arg\"");
            if (record) record->click_operations.push_back(beh->type()->name + "." + call);
            Weak<Behaviour> h = beh->self<Behaviour>();
            // An operation that takes no number is still called with one, 0.
            int a = arg.value_or(0);
            const OperationInfo* o = op;
            out[index] = {[h, o, a] {
                              if (Behaviour* t = h.get()) o->call(*t, a);
                          },
                          desc};
            return;
        }
        throw FieldError("no behaviour of \"" + target + "\" has an operation \"" + call + "\"");
    });
}

} // namespace

namespace {

// Colour and alpha go to whichever of panel, image and label the object has.
void check_coloured(Object& o, const char* property) {
    // One of the three is enough, since the setters below write to each one the object has.
    if (!o.get<Panel>() && !o.get<Image>() && !o.get<Label>())
        throw FieldError("\"" + std::string(property) + "\" needs a panel, image or label on \"" +
                         o.path() + "\"");
}

void register_ui_animation(Registry& reg) {
    add_animated_property(reg, {"color",
                                [](const json& v) {
                                    Color c = parse_color(v);
                                    return std::vector<float>{c.r, c.g, c.b, c.a};
                                },
                                [](Object& o, AnimationTrack&) { check_coloured(o, "color"); },
                                [](Object& o, const AnimationTrack&, const float* v) {
                                    // Alpha is written as well, so a colour track overrides an
                                    // alpha track that was applied before it.
                                    Color c{v[0], v[1], v[2], v[3]};
                                    if (auto* p = o.get<Panel>()) p->color = c;
                                    if (auto* im = o.get<Image>()) im->color = c;
                                    if (auto* l = o.get<Label>()) l->color = c;
                                }});
    add_animated_property(reg,
                          {"alpha",
                           [](const json& v) {
                               if (!v.is_number())
                                   throw FieldError("expected a number, got " + describe_json(v));
                               return std::vector<float>{v.get<float>()};
                           },
                           [](Object& o, AnimationTrack&) { check_coloured(o, "alpha"); },
                           [](Object& o, const AnimationTrack&, const float* v) {
                               // Just the alpha changes; red, green and blue stay as they are.
                               if (auto* p = o.get<Panel>()) p->color.a = v[0];
                               if (auto* im = o.get<Image>()) im->color.a = v[0];
                               if (auto* l = o.get<Label>()) l->color.a = v[0];
                           }});
    add_animated_property(
        reg, {"offset", [](const json& v) { return animation_numbers(v, 2, "[x, y]"); },
              [](Object& o, AnimationTrack& t) {
                  auto* r = o.get<UiRect>();
                  if (!r) throw FieldError("\"offset\" needs a UI rect on \"" + o.path() + "\"");
                  // Remembers where the element stood, as the animated values are relative to it.
                  t.base_offset = {r->rect.x, r->rect.y};
              },
              [](Object& o, const AnimationTrack& t, const float* v) {
                  if (auto* r = o.get<UiRect>()) {
                      // Added to the remembered position, not to the current one, so frames do not
                      // add up: base 20 and value 5 give 25 every time. On a stretched element
                      // these are the left and top margins, so it changes size instead of sliding.
                      r->rect.x = t.base_offset.x + v[0];
                      r->rect.y = t.base_offset.y + v[1];
                  }
              }});
}

} // namespace

// Each loader adds its component first and then overwrites the fields that the file names, so a
// key left out keeps the component's default.
void register_ui_components(Registry& reg) {
    register_ui_animation(reg);
    reg.add_component("ui", [](Object& o, const json& v, LoadContext&) {
        UiRect& r = o.add<UiRect>();
        keys(v, {"anchor", "rect", "rotation"}, [&](const std::string& k, const json& val) {
            if (k == "anchor")
                r.anchor = parse_anchor(text(val, k));
            else if (k == "rotation")
                r.rotation_degrees = number(val, k);
            else {
                // Four numbers are required even for a stretched element, where they are the left,
                // top, right and bottom margins.
                if (!val.is_array() || val.size() != 4)
                    throw FieldError("\"rect\" must be [x, y, w, h], got " + describe_json(val));
                float f[4];
                for (int i = 0; i < 4; ++i)
                    f[i] = number(val[i], "rect");
                r.rect = {f[0], f[1], f[2], f[3]};
            }
        });
        // Without a "rect" a stretched element has no margins and fills its parent; the default
        // rect would be read as margins. It is tested after the loop, when the anchor is known
        // whatever the order of the keys.
        if (r.anchor == Anchor::Stretch && !v.contains("rect")) r.rect = {};
    });
    reg.add_component("panel", [](Object& o, const json& v, LoadContext& ctx) {
        Panel& p = o.add<Panel>();
        keys(v, {"color", "picture", "radius", "touch"},
             [&](const std::string& k, const json& val) {
                 if (k == "color")
                     p.color = parse_color(val);
                 else if (k == "picture")
                     picture(val, ctx, k, p.picture);
                 else if (k == "radius")
                     p.corner_radius = number(val, k);
                 else
                     p.takes_touches = boolean(val, k);
             });
    });
    reg.add_component("label", [](Object& o, const json& v, LoadContext&) {
        Label& l = o.add<Label>();
        keys(v, {"text", "size", "color", "align", "bold"},
             [&](const std::string& k, const json& val) {
                 if (k == "text")
                     l.text = text(val, k);
                 else if (k == "size")
                     l.size = number(val, k);
                 else if (k == "color")
                     l.color = parse_color(val);
                 else if (k == "bold")
                     l.bold = boolean(val, k);
                 else {
                     std::string a = text(val, k);
                     if (a == "left")
                         l.align = TextAlign::Left;
                     else if (a == "center")
                         l.align = TextAlign::Center;
                     else if (a == "right")
                         l.align = TextAlign::Right;
                     else
                         throw FieldError("\"align\" must be left, center or right");
                 }
             });
    });
    reg.add_component("image", [](Object& o, const json& v, LoadContext& ctx) {
        Image& im = o.add<Image>();
        keys(v, {"picture", "color", "radius", "enabled", "touch"},
             [&](const std::string& k, const json& val) {
                 if (k == "picture")
                     picture(val, ctx, k, im.picture);
                 else if (k == "color")
                     im.color = parse_color(val);
                 else if (k == "radius")
                     im.corner_radius = number(val, k);
                 else if (k == "enabled")
                     im.enabled = boolean(val, k);
                 else
                     im.takes_touches = boolean(val, k);
             });
    });
    reg.add_component("button", [](Object& o, const json& v, LoadContext& ctx) {
        Button& b = o.add<Button>();
        if (!v.is_object()) throw FieldError("expected a button, got " + describe_json(v));
        // Collects the short form, a target and call written straight on the button. It stays null
        // until one of the three keys turns up.
        json click;
        for (auto& [k, val] : v.items()) {
            if (k == "target" || k == "call" || k == "arg")
                click[k] = val;
            else if (k == "click")
                binding(val, ctx, b.on_click, &b);
            else if (k == "press")
                binding(val, ctx, b.on_press, nullptr);
            else if (k == "release")
                binding(val, ctx, b.on_release, nullptr);
            else if (k == "interactable")
                b.interactable = boolean(val, k);
            else if (k == "back")
                b.back = boolean(val, k);
            else
                throw FieldError(
                    "unknown key \"" + k +
                    "\" (expected target, call, arg, click, press, release, interactable, back)");
        }
        // Bound after the loop, when all three keys have been seen, so the short form runs after
        // the bindings from "click". An "arg" on its own fails in binding for lack of a target.
        if (!click.is_null()) binding(click, ctx, b.on_click, &b);
    });
    reg.add_component("text_field", [](Object& o, const json& v, LoadContext&) {
        TextField& f = o.add<TextField>();
        keys(v, {"text", "placeholder", "max_length", "size", "color"},
             [&](const std::string& k, const json& val) {
                 if (k == "text")
                     f.text = text(val, k);
                 else if (k == "placeholder")
                     f.placeholder = text(val, k);
                 else if (k == "size")
                     f.size = number(val, k);
                 else if (k == "color")
                     f.color = parse_color(val);
                 else {
                     long long n = 0;
                     // Starts at 1, so a negative number cannot turn into a huge size_t below.
                     // TextField::type counts the limit in code points, not bytes.
                     if (!integer_in(val, 1, 1'000'000, n))
                         throw FieldError("\"max_length\" must be an integer from 1 to 1000000");
                     f.max_length = static_cast<std::size_t>(n);
                 }
             });
    });
}

} // namespace kerbside
