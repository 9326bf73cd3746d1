// The UI model: rectangles laid out on a 1280x720 reference canvas with anchors, and the panels,
// labels, images, buttons and text fields drawn in them. Draw order is scene order (later siblings
// and children on top); a touch goes to the topmost shown element that takes touches.
#pragma once

#include "platform/runtime/assets.hpp"
#include "platform/runtime/math.hpp"
#include "platform/runtime/object.hpp"
#include "platform/runtime/scene.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kerbside {

class Engine;
class Registry;

enum class Anchor {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    BottomLeft,
    Bottom,
    BottomRight,
    Stretch
};

// Where an element sits. For a point anchor, `rect` is [x, y, w, h]: the element's own anchor
// point sits (x, y) from the parent's anchor point (x right, y down). For Stretch, `rect` is the
// insets [left, top, right, bottom] from the parent's edges.
class UiRect final : public Component {
public:
    static constexpr const char* kind_name = "UI rect";
    Anchor anchor = Anchor::Center;
    Rect rect;
    float rotation_degrees =
        0; // drawn turned about its centre (a steering wheel); hit tests ignore it
    // Laid out in reference pixels within `canvas`.
    Rect resolve(Vec2 canvas) const;
};

class Panel final : public Component {
public:
    static constexpr const char* kind_name = "panel";
    Color color{1, 1, 1, 1};
    Picture picture;
    float corner_radius = 0;
    bool takes_touches = true;
};

enum class TextAlign { Left, Center, Right };

class Label final : public Component {
public:
    static constexpr const char* kind_name = "label";
    std::string text;
    float size = 28;
    Color color{1, 1, 1, 1};
    TextAlign align = TextAlign::Center;
    bool bold = false;
};

// A picture in a rect. Switching the image off hides the picture but not its object.
class Image final : public Component {
public:
    static constexpr const char* kind_name = "image";
    Picture picture;
    Color color{1, 1, 1, 1};
    float corner_radius = 0; // rounds the picture's corners, to sit inside a rounded frame
    bool enabled = true;
    bool takes_touches = true;
};

struct ButtonBinding {
    std::function<void()> call;
    std::string description; // "/GameController RESTART 3"
};

class Button final : public Component {
public:
    static constexpr const char* kind_name = "button";
    bool interactable = true;
    // The screen's way back, for a screen whose buttons are all choices: the key that goes back
    // presses it (a level's end panels go home with it, the licence card is accepted with it).
    bool back = false;
    std::vector<ButtonBinding> on_click, on_press, on_release;
    // What click calls, as "Class.operation" (or "show" / "hide"), for finding a button by what
    // it does.
    std::vector<std::string> click_operations;

    bool pressed() const { return pressed_; }
    // What a finger does: press, then release over the button (a click) or elsewhere.
    void press();
    void release(bool inside);
    void click();

    void on_shown_changed(bool shown) override {
        if (!shown) pressed_ = false;
    }

private:
    bool pressed_ = false;
};

// A one-line text entry. Tapping it focuses it; typed text is valid UTF-8 only, and at most
// `max_length` characters (code points) long.
class TextField final : public Component {
public:
    static constexpr const char* kind_name = "text field";
    std::string text;
    std::string placeholder;
    std::size_t max_length = 20;
    float size = 28;
    Color color{0.1f, 0.1f, 0.1f, 1};
    bool focused = false;

    // Appends what fits; returns false when the input was not valid UTF-8 (nothing is added).
    bool type(std::string_view utf8);
    void backspace();
    std::size_t length() const; // in code points
};

bool is_valid_utf8(std::string_view s);

// Pointer handling for one scene: which button each finger pressed, which field has focus.
class UiSystem final : public SceneSystem {
public:
    explicit UiSystem(Scene& scene) : scene_(scene) {}

    // The topmost shown element under `point` that takes touches, or null.
    Object* hit_test(Vec2 point, Vec2 canvas) const;
    // The button that a touch at `point` would reach: the hit element or its nearest button parent.
    Button* button_at(Vec2 point, Vec2 canvas) const;

    void pointer_down(long id, Vec2 point, Vec2 canvas);
    void pointer_up(long id, Vec2 point, Vec2 canvas);
    void tap(Vec2 point, Vec2 canvas);

    TextField* focused_field() const;

private:
    Scene& scene_;
    std::map<long, Object*> pressed_;
    Object* focused_ = nullptr;
};

// Every pointer event and text edit that reaches a scene's UI, told before it acts: what a
// recording of the player's inputs keeps.
struct UiInputEvent {
    enum class Kind { Down, Up, Type, Backspace };
    Kind kind = Kind::Down;
    long id = 0;      // the finger (Down, Up)
    Vec2 point;       // reference pixels (Down, Up)
    Vec2 canvas;      // the canvas it was hit-tested on (Down, Up)
    std::string text; // Type
};
// Who hears the events of this engine's scenes; empty: nobody listens (the default).
void set_ui_input_observer(Engine& engine, std::function<void(const UiInputEvent&)> observer);

// The UI system of the engine's current scene (every scene has one).
UiSystem& ui_of(Scene& scene);
// Every button at or below `root` takes taps again, or none of them does (drawn greyed).
void set_buttons_interactable(Object& root, bool on);
// The element's rect in reference pixels.
Rect ui_rect_of(const Object& obj, Vec2 canvas);

// The reference layout is 1280x720. A window of another shape shows a canvas grown in one
// direction only (wider for a long phone, taller for a tablet), so the whole reference layout
// stays on screen at one uniform scale and edge anchors sit at the window's edges.
inline constexpr Vec2 reference_canvas{1280, 720};
Vec2 canvas_for_window(int width, int height);

// The scene-file keys "ui", "panel", "label", "image", "button" and "text_field"; and a UI system
// for every scene the engine builds.
void register_ui_components(Registry& registry);
void install_ui(Engine& engine);

} // namespace kerbside
