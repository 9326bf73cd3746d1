/*
 * Turns SDL mouse, finger, key and gamepad events into the engine's Input record and into presses
 * on the scene's buttons. handle() scales positions to canvas units and passes each event on,
 * while before_frame() polls the sticks and triggers and switches text input. Mouse and fingers
 * share held_, order_ and swallowed_, which remember between press and release whether the game or
 * an ad took the press. Keys and the gamepad reach buttons as a tap at the button's centre, under
 * ids of their own, after checking that a finger could press there. release_all() lets go of held
 * pointers and keys without clicking anything.
 */
#include "render/input_router.hpp"

#include "platform/services/ad_layout.hpp"
#include "platform/ui/controls.hpp"
#include "shell/key_bindings.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>

namespace kerbside::render {

namespace {

// The dead zone is cut out and the rest stretched back to full range: a reading of 0.575 gives
// (0.575 - 0.15) / 0.85 = 0.5.
float axis(SDL_GameController* pad, SDL_GameControllerAxis a) {
    float v = static_cast<float>(SDL_GameControllerGetAxis(pad, a)) / 32767.0f;
    // The lowest raw value is -32768, which divides to slightly below -1.
    v = std::clamp(v, -1.0f, 1.0f);
    // A worn stick rests a little off centre.
    constexpr float dead = 0.15f;
    if (std::abs(v) < dead) return 0;
    // Taking the dead zone off with the sign of v makes the result start from 0 at its edge,
    // without a jump, and still reach 1 at full travel.
    return (v - std::copysign(dead, v)) / (1 - dead);
}

bool is_driving_control(const Object& o) {
    return o.get<Pedal>() || o.get<SteerButton>() || o.get<SteeringWheel>() || o.get<Joystick>();
}

// Where a finger would press the button, when a finger could press it there: shown, taking
// touches, on the canvas and not covered by anything.
bool reachable(UiSystem& ui, Object& o, Vec2 canvas, Vec2& centre) {
    auto* b = o.get<Button>();
    if (!b || !b->interactable || !o.shown() || !o.get<UiRect>()) return false;
    // Only the centre has to be on the canvas, so a button partly over the edge still counts. The
    // caller's centre may be written even when the answer is false.
    Rect r = ui_rect_of(o, canvas);
    centre = r.centre();
    if (r.w <= 0 || r.h <= 0 || centre.x < 0 || centre.y < 0 || centre.x > canvas.x ||
        centre.y > canvas.y)
        return false;
    // The UI's own hit test decides what is covered: if a panel or another button lies over the
    // centre, it does not return this one.
    return ui.button_at(centre, canvas) == b;
}

struct Target {
    Object* object;
    Vec2 centre;
};

// The buttons the pad can focus: every reachable one but the driving controls.
std::vector<Target> pad_targets(Scene& scene, Vec2 canvas) {
    UiSystem& ui = ui_of(scene);
    std::vector<Target> out;
    // The scene's order is kept, so that the B button can walk the list from the end and meet the
    // topmost button first.
    for (Object* o : scene.objects_in_order()) {
        Vec2 c;
        if (!is_driving_control(*o) && reachable(ui, *o, canvas, c)) out.push_back({o, c});
    }
    return out;
}

// Driving is read off the screen: one pedal that can be pressed is enough. A panel covering the
// pedals makes this false, and pad_focus() then picks a button again.
bool driving_on_screen(Scene& scene, Vec2 canvas) {
    UiSystem& ui = ui_of(scene);
    for (Pedal* p : controls_of(scene).pedals) {
        Vec2 c;
        if (reachable(ui, p->object(), canvas, c)) return true;
    }
    return false;
}

// The screen's way back: a button marked so, or one that goes back, resumes or closes.
bool goes_back(const Button& b) {
    if (b.back) return true;
    for (const std::string& op : b.click_operations) {
        std::string low = op;
        for (char& c : low)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto ends = [&](std::string_view tail) {
            // The size test comes first because the subtraction below is unsigned and would wrap
            // for a name shorter than the tail.
            return low.size() >= tail.size() &&
                   low.compare(low.size() - tail.size(), tail.size(), tail) == 0;
        };
        // The longer words count anywhere in the name, but "no" only at its end, as it turns up
        // inside too many other words.
        if (low.find("back") != std::string::npos || low.find("resume") != std::string::npos ||
            low.find("close") != std::string::npos || ends("no"))
            return true;
    }
    return false;
}

bool calls(const Button& b, std::string_view needle) {
    for (const std::string& op : b.click_operations) {
        // Only the part after the last dot is compared, whole and with its case: "Menu.PauseGame"
        // matches "PauseGame". A name without a dot is compared as it is.
        const auto dot = op.rfind('.');
        if ((dot == std::string::npos ? op : op.substr(dot + 1)) == needle) return true;
    }
    return false;
}

// A click binding's description is "target call [arg]": one that ends in `call [arg]`.
bool click_ends_with(const Button& b, std::string_view tail) {
    for (const ButtonBinding& c : b.on_click) {
        const std::string& d = c.description;
        // The space before the tail keeps a longer call name with the same ending from matching.
        // For "Car StartLight 0" and "StartLight 0" the sizes are 16 and 12, so index 3 must be
        // the space. Requiring a strictly longer description keeps that index in range.
        if (d.size() > tail.size() && d[d.size() - tail.size() - 1] == ' ' &&
            d.compare(d.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    }
    return false;
}

// What a key of a button action presses: the button whose click does this.
std::string_view button_call(KeyAction a) {
    // These strings are compared exactly with the ends of the click descriptions, so spelling,
    // case and argument must agree with the scene's bindings.
    switch (a) {
    case KeyAction::Engine:
        return "enginestart";
    case KeyAction::SeatBelt:
        return "SeatbeltFun";
    case KeyAction::IndicatorLeft:
        return "StartLight 0";
    case KeyAction::IndicatorRight:
        return "StartLight 1";
    case KeyAction::Hazard:
        return "BothIndicator";
    case KeyAction::Lights:
        return "headLightFunction";
    case KeyAction::Park:
        return "parking_button";
    case KeyAction::Camera:
        return "NextCamera";
    default:
        return {};
    }
}

// The held key a driving action stands for, as the vehicles and the walking figure read it.
std::string_view drive_key(KeyAction a) {
    // An empty result tells key() that the action is not a held one, and it goes on to the horn
    // and the buttons.
    switch (a) {
    case KeyAction::Accelerate:
        return "w";
    case KeyAction::Brake:
        return "s";
    case KeyAction::SteerLeft:
        return "a";
    case KeyAction::SteerRight:
        return "d";
    case KeyAction::Handbrake:
        return "space";
    default:
        return {};
    }
}

// The arrow keys drive wherever they sit.
std::string_view arrow_key(std::string_view scancode) {
    // The arrows get key names of their own instead of w, a, s and d, and key() takes them before
    // it looks up the player's bindings.
    if (scancode == "Up") return "up";
    if (scancode == "Down") return "down";
    if (scancode == "Left") return "left";
    if (scancode == "Right") return "right";
    return {};
}

} // namespace

InputRouter::~InputRouter() {
    if (pad_) SDL_GameControllerClose(pad_);
}

TextField* InputRouter::typing_field() const {
    Scene* s = engine_.scene();
    if (!s) return nullptr;
    TextField* f = ui_of(*s).focused_field();
    // The field's own flag is checked as well, because Enter and Escape in key() clear that flag
    // without telling the UI.
    return f && f->focused ? f : nullptr;
}

// The pointer follows whichever press has been down longest; when that one lifts, the next oldest
// takes over. With nothing held the last position stays.
void InputRouter::refresh_primary() {
    Input& in = engine_.input();
    in.pointer_held = !order_.empty();
    if (!order_.empty()) in.pointer = held_[order_.front()];
}

void InputRouter::pointer_down(long id, Vec2 ref) {
    Vec2 canvas = engine_.canvas();
    pad_in_use_ = false; // the player has put the pad down
    if (ads_.interstitial_showing()) {
        // The overlay covers the game: nothing under it is touched.
        swallowed_.insert(id);
        // The press is only noted here. The ad closes in pointer_up(), if the release is on the
        // close button too, so sliding off cancels it.
        if (interstitial_close_rect(canvas).contains(ref)) {
            close_press_ = id;
            close_pressed_ = true;
        }
        return;
    }
    for (BannerPlace place : all_banner_places)
        if (ads_.banner_shown(place) && banner_rect(place, canvas).contains(ref)) {
            // Remembering the id keeps the later moves and the release of this press from the game
            // as well.
            swallowed_.insert(id);
            return;
        }
    // A second press of an id still held means its release never came. Ending the first one keeps
    // the id from standing in order_ twice.
    if (held_.count(id)) pointer_up(id, ref);
    if (Scene* s = engine_.scene()) ui_of(*s).pointer_down(id, ref, canvas);
    held_[id] = ref;
    order_.push_back(id);
    Input& in = engine_.input();
    in.pointer_went_down = true;
    in.touches.push_back({id, ref, true});
    refresh_primary();
}

void InputRouter::pointer_move(long id, Vec2 ref, float dx) {
    if (swallowed_.count(id)) return;
    Input& in = engine_.input();
    auto it = held_.find(id);
    if (it == held_.end()) {
        // A mouse moving with no button down still points, when no finger is down.
        if (id == mouse_id && order_.empty()) {
            in.pointer = ref;
            // Movement is added up, since several motion events can arrive before the game reads
            // it.
            in.mouse_x += dx;
        }
        return;
    }
    it->second = ref;
    for (auto& t : in.touches)
        if (t.id == id) t.position = ref;
    // Only the oldest press steers the shared pointer; the others update just their own touch.
    if (!order_.empty() && order_.front() == id) {
        in.pointer = ref;
        in.mouse_x += dx;
    }
}

void InputRouter::pointer_up(long id, Vec2 ref) {
    if (swallowed_.erase(id)) {
        if (close_pressed_ && close_press_ == id) {
            close_pressed_ = false;
            // The ad may have been closed by Escape or the gamepad while the finger was down, so
            // it is checked again.
            if (ads_.interstitial_showing() &&
                interstitial_close_rect(engine_.canvas()).contains(ref))
                ads_.close_interstitial();
        }
        return;
    }
    // A release without a recorded press is dropped, for instance one arriving after release_all()
    // has already let go.
    if (!held_.erase(id)) return;
    order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
    Input& in = engine_.input();
    in.touches.erase(std::remove_if(in.touches.begin(), in.touches.end(),
                                    [id](const Touch& t) { return t.id == id; }),
                     in.touches.end());
    if (Scene* s = engine_.scene()) ui_of(*s).pointer_up(id, ref, engine_.canvas());
    // The pointer stays where the last press lifted, unless another is still down:
    // refresh_primary() then moves it to that one.
    in.pointer = ref;
    refresh_primary();
}

void InputRouter::key(const SDL_KeyboardEvent& k, bool down) {
    Input& in = engine_.input();
    const SDL_Scancode code = k.keysym.scancode;
    if (!down) {
        // The release takes back what the press recorded instead of looking the binding up again,
        // so a key rebound while held does not stay stuck. It also runs before the typing check,
        // so a key held when a text field gets the focus can still be let go.
        auto it = held_keys_.find(code);
        if (it != held_keys_.end()) {
            in.keys.erase(it->second);
            held_keys_.erase(it);
        }
        return;
    }
    if (TextField* f = typing_field()) {
        // Keys typed into a name do not drive the car.
        if (k.keysym.sym == SDLK_BACKSPACE)
            f->backspace();
        else if (k.keysym.sym == SDLK_RETURN || k.keysym.sym == SDLK_KP_ENTER ||
                 k.keysym.sym == SDLK_ESCAPE)
            f->focused = false;
        return;
    }
    // Repeats are dropped only after the typing branch, so that holding Backspace goes on
    // deleting.
    if (k.repeat) return;
    // Bindings use the key's position, not the letter the keyboard layout gives it. SDL names an
    // unknown key with an empty string.
    const std::string place = SDL_GetScancodeName(code);
    if (place.empty()) return;
    in.key_pressed = place;
    if (in.capturing_key) return; // the panel binding a key takes it, Escape too
    if (place == kBackKey) {
        go_back();
        return;
    }
    if (k.keysym.scancode == SDL_SCANCODE_TAB) {
        focus_next((k.keysym.mod & KMOD_SHIFT) ? -1 : 1);
        return;
    }
    if (k.keysym.scancode == SDL_SCANCODE_RETURN || k.keysym.scancode == SDL_SCANCODE_KP_ENTER) {
        press_focused();
        return;
    }
    // Left and right also nudge the focused button, such as one reached with Tab, and still count
    // as held keys below.
    std::string_view held = arrow_key(place);
    if ((held == "left" || held == "right") && pad_in_use_ && pad_focus())
        in.nudge = held == "left" ? -1 : 1;
    std::optional<KeyAction> action;
    if (held.empty()) {
        action = action_for_key(engine_.store(), place);
        if (!action) return;
        held = drive_key(*action);
    }
    if (!held.empty()) {
        held_keys_[code] = std::string(held);
        in.keys.insert(std::string(held));
        return;
    }
    // The action is set by this point: it is left empty only for an arrow key, which has returned
    // above.
    if (*action == KeyAction::Horn) {
        // The horn sounds with the effects, and not while they are off.
        if (Scene* s = engine_.scene())
            if (Object* horn = s->find("/Sound/Horn")) {
                // Hiding it first makes this a fresh show even when the horn was left shown by the
                // last press.
                horn->hide();
                horn->show();
            }
        return;
    }
    const std::string_view call = button_call(*action);
    press_first([call](const Button& b) { return click_ends_with(b, call); });
}

bool InputRouter::press_first(const std::function<bool(const Button&)>& wanted) {
    Scene* s = engine_.scene();
    if (!s) return false;
    Vec2 canvas = engine_.canvas();
    UiSystem& ui = ui_of(*s);
    std::vector<Object*> objects = s->objects_in_order();
    // The topmost first: the one drawn last.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        Vec2 centre;
        // reachable() has to be asked first, since it establishes that the object has the Button
        // that is dereferenced here. The tap below goes straight to the UI and leaves Input's
        // pointer and touches alone.
        if (!reachable(ui, **it, canvas, centre) || !wanted(*(*it)->get<Button>())) continue;
        // As a finger tapping the middle of it.
        ui.pointer_down(key_id, centre, canvas);
        ui.pointer_up(key_id, centre, canvas);
        return true;
    }
    return false;
}

void InputRouter::focus_next(int step) {
    Scene* s = engine_.scene();
    if (!s) return;
    Vec2 canvas = engine_.canvas();
    std::vector<Target> targets = pad_targets(*s, canvas);
    if (targets.empty()) return;
    // In reading order: rows from the top, each from the left.
    std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
        if (std::abs(a.centre.y - b.centre.y) > 8) return a.centre.y < b.centre.y;
        return a.centre.x < b.centre.x;
    });
    // With no focus in use nothing matches, at stays -1, and Tab starts at the first button or
    // Shift+Tab at the last.
    Object* from = pad_in_use_ ? focus_.get() : nullptr;
    const int n = static_cast<int>(targets.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (targets[i].object == from) at = i;
    // The remainder keeps its sign in C++, hence the added n: with 5 buttons, a step of -1 from 0
    // gives (-1 + 5) % 5 = 4.
    const int next = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    focus_ = targets[next].object->handle();
    pad_in_use_ = true;
}

void InputRouter::press_focused() {
    Scene* s = engine_.scene();
    // pad_focus() checks the focus against the present screen, so Enter cannot press a button that
    // has gone. Before Tab or the pad has been used it gives null and Enter does nothing.
    Object* f = pad_focus();
    if (!s || !f) return;
    Vec2 canvas = engine_.canvas();
    Vec2 centre = ui_rect_of(*f, canvas).centre();
    ui_of(*s).pointer_down(key_id, centre, canvas);
    ui_of(*s).pointer_up(key_id, centre, canvas);
}

void InputRouter::go_back() {
    // An ad covers the game, so going back closes it and presses nothing underneath.
    if (ads_.interstitial_showing()) {
        ads_.close_interstitial();
        return;
    }
    // The screen's way back; else, while driving, the pause button; else, on the main panel,
    // the question whether to leave the game.
    if (press_first([](const Button& b) { return goes_back(b); })) return;
    if (press_first([](const Button& b) { return calls(b, "PauseGame"); })) return;
    press_first([](const Button& b) { return calls(b, "exit"); });
}

void InputRouter::handle(const SDL_Event& e, Vec2 window) {
    Vec2 canvas = engine_.canvas();
    // Mouse positions come in window units: with a canvas 1920 wide in a window of 1280, sx is 1.5
    // and x = 400 becomes 600. A window without size falls back to a scale of 1.
    float sx = window.x > 0 ? canvas.x / window.x : 1, sy = window.y > 0 ? canvas.y / window.y : 1;
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Fingers come as finger events; SDL's copies of them as mouse clicks are ignored.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        if (e.type == SDL_MOUSEBUTTONDOWN)
            pointer_down(mouse_id, {static_cast<float>(e.button.x) * sx,
                                    static_cast<float>(e.button.y) * sy});
        else
            pointer_up(mouse_id,
                       {static_cast<float>(e.button.x) * sx, static_cast<float>(e.button.y) * sy});
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        pointer_move(mouse_id,
                     {static_cast<float>(e.motion.x) * sx, static_cast<float>(e.motion.y) * sy},
                     static_cast<float>(e.motion.xrel) * sx);
        break;
    case SDL_FINGERDOWN:
        engine_.input().touch_screen = true;
        // SDL gives finger positions as fractions from 0 to 1 of the window, so they are
        // multiplied by the canvas and not by sx and sy.
        pointer_down(static_cast<long>(e.tfinger.fingerId),
                     {e.tfinger.x * canvas.x, e.tfinger.y * canvas.y});
        break;
    case SDL_FINGERMOTION:
        pointer_move(static_cast<long>(e.tfinger.fingerId),
                     {e.tfinger.x * canvas.x, e.tfinger.y * canvas.y}, e.tfinger.dx * canvas.x);
        break;
    case SDL_FINGERUP:
        pointer_up(static_cast<long>(e.tfinger.fingerId),
                   {e.tfinger.x * canvas.x, e.tfinger.y * canvas.y});
        break;
    case SDL_KEYDOWN:
        key(e.key, true);
        break;
    case SDL_KEYUP:
        key(e.key, false);
        break;
    case SDL_TEXTINPUT:
        if (TextField* f = typing_field()) f->type(e.text.text);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // One pad is used at a time. For this event which is a device index, as the open call
        // wants, while the removal event below carries an instance id.
        if (!pad_) pad_ = SDL_GameControllerOpen(e.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (pad_ && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) == e.cbutton.which)
            pad_button(e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (pad_ &&
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) == e.cdevice.which) {
            SDL_GameControllerClose(pad_);
            pad_ = nullptr;
            Input& in = engine_.input();
            // before_frame() writes these only while a pad is open, so without the reset the last
            // throttle or steering would stay on.
            in.stick = {};
            in.gamepad_throttle = in.gamepad_brake = 0;
            in.gamepad_handbrake = false;
            // A held on a button when the pad went: let go without a click.
            if (pad_pressed_)
                if (Scene* sc = engine_.scene())
                    ui_of(*sc).pointer_up(pad_id, {-1e6f, -1e6f}, engine_.canvas());
            pad_pressed_ = {};
            open_first_pad();
        }
        break;
    default:
        break;
    }
}

void InputRouter::before_frame() {
    Input& in = engine_.input();
    if (SDL_GetNumTouchDevices() > 0) in.touch_screen = true;
    // This call also keeps the focus current: when the focused button has gone, it chooses another
    // for the new screen.
    in.focused = pad_focus();
    if (pad_) {
        // SDL's vertical axis grows downwards; the sign is turned so that pushing the stick up is
        // positive.
        in.stick = {axis(pad_, SDL_CONTROLLER_AXIS_LEFTX), -axis(pad_, SDL_CONTROLLER_AXIS_LEFTY)};
        in.gamepad_throttle = std::max(0.0f, axis(pad_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        in.gamepad_brake = std::max(0.0f, axis(pad_, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        in.gamepad_handbrake =
            SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_X) ||
            SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    }
    bool want = typing_field() != nullptr;
    // SDL's own state is compared as well as the flag, so text input switched on or off elsewhere
    // is brought back in line.
    if (want != text_input_ || want != (SDL_IsTextInputActive() == SDL_TRUE)) {
        if (want)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
        text_input_ = want;
    }
}

void InputRouter::release_all() {
    // Let go off the canvas, where nothing is: a button held when the player left is not
    // clicked by their leaving.
    constexpr Vec2 nowhere{-1e6f, -1e6f};
    // pointer_up() removes ids from order_, so the loop needs a copy.
    std::vector<long> ids = order_;
    for (long id : ids)
        pointer_up(id, nowhere);
    if (pad_pressed_) {
        if (Scene* s = engine_.scene()) ui_of(*s).pointer_up(pad_id, nowhere, engine_.canvas());
        pad_pressed_ = {};
    }
    swallowed_.clear();
    close_pressed_ = false;
    // The key releases may go elsewhere once the window has lost the focus, so the held keys are
    // cleared here instead of waiting for them.
    engine_.input().keys.clear();
    held_keys_.clear();
}

void InputRouter::open_first_pad() {
    // A controller that fails to open leaves pad_ null, and the loop tries the next one.
    for (int i = 0; i < SDL_NumJoysticks() && !pad_; ++i)
        if (SDL_IsGameController(i)) pad_ = SDL_GameControllerOpen(i);
}

Object* InputRouter::pad_focus() {
    Scene* s = engine_.scene();
    if (!pad_in_use_ || !s) return nullptr;
    Vec2 canvas = engine_.canvas();
    std::vector<Target> targets = pad_targets(*s, canvas);
    Object* f = focus_.get();
    // The focus is kept only while its button can still be pressed; one that is hidden, covered or
    // disabled loses it.
    for (const Target& t : targets)
        if (t.object == f) return f;
    focus_ = {};
    // A new screen: the focus starts on the button nearest the middle. While driving, the pad
    // drives until the D-pad asks for a button.
    if (targets.empty() || driving_on_screen(*s, canvas)) return nullptr;
    Vec2 middle = canvas * 0.5f;
    const Target* best = nullptr;
    float best_d = 0;
    for (const Target& t : targets) {
        Vec2 d = t.centre - middle;
        // The squared distance orders the buttons just as the distance would.
        float dd = d.x * d.x + d.y * d.y;
        if (!best || dd < best_d) {
            best = &t;
            best_d = dd;
        }
    }
    focus_ = best->object->handle();
    return best->object;
}

void InputRouter::pad_move(Vec2 dir) {
    Scene* s = engine_.scene();
    if (!s) return;
    Vec2 canvas = engine_.canvas();
    Object* from = pad_focus();
    // Without a focus, as when driving, the search starts from the middle of the canvas.
    Vec2 origin = from ? ui_rect_of(*from, canvas).centre() : canvas * 0.5f;
    const Target* best = nullptr;
    float best_score = 0;
    std::vector<Target> targets = pad_targets(*s, canvas);
    for (const Target& t : targets) {
        if (t.object == from) continue;
        Vec2 d = t.centre - origin;
        // The direction has length 1, so these are the distance along it and the distance off to
        // its side.
        float along = d.x * dir.x + d.y * dir.y;
        float across = std::abs(d.x * dir.y - d.y * dir.x);
        // Ahead, within 60 degrees either side of the direction pressed.
        if (along <= 1 || across > along * 1.8f) continue;
        // Sideways distance counts double: a button 100 ahead and 50 aside scores 200 and loses to
        // one 180 straight ahead. When nothing lies ahead the focus stays put.
        float score = along + 2 * across;
        if (!best || score < best_score) {
            best = &t;
            best_score = score;
        }
    }
    if (best) focus_ = best->object->handle();
}

void InputRouter::pad_button(Uint8 button, bool down) {
    Scene* s = engine_.scene();
    Vec2 canvas = engine_.canvas();
    if (!down) {
        // Releases are handled before the ad check, so an A held when an ad appears is still let
        // go. The centre is worked out afresh in case the button has moved since the press.
        if (button == SDL_CONTROLLER_BUTTON_A && pad_pressed_) {
            Object* o = pad_pressed_.get();
            if (s && o) ui_of(*s).pointer_up(pad_id, ui_rect_of(*o, canvas).centre(), canvas);
            pad_pressed_ = {};
        }
        return;
    }
    if (ads_.interstitial_showing()) {
        // The overlay covers the game; A or B closes it, as its close button does.
        if (button == SDL_CONTROLLER_BUTTON_A || button == SDL_CONTROLLER_BUTTON_B)
            ads_.close_interstitial();
        return;
    }
    // This must be read before pad_in_use_ is set, because from then on pad_focus() may choose a
    // button by itself.
    bool shown_before = pad_in_use_ && pad_focus();
    pad_in_use_ = true;
    if (!s) return;
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: {
        // The first press only shows where the focus is.
        if (shown_before || !pad_focus()) {
            Vec2 dir{button == SDL_CONTROLLER_BUTTON_DPAD_LEFT    ? -1.0f
                     : button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT ? 1.0f
                                                                  : 0.0f,
                     button == SDL_CONTROLLER_BUTTON_DPAD_UP     ? -1.0f
                     : button == SDL_CONTROLLER_BUTTON_DPAD_DOWN ? 1.0f
                                                                 : 0.0f};
            pad_move(dir);
        }
        break;
    }
    case SDL_CONTROLLER_BUTTON_A: {
        Object* f = pad_focus();
        // A press that has only just brought the focus up does not click, as the player had not
        // yet seen which button it was on.
        if (!shown_before || !f || pad_pressed_) break;
        // As a finger pressing the middle of it: its press, then its click when A comes up.
        ui_of(*s).pointer_down(pad_id, ui_rect_of(*f, canvas).centre(), canvas);
        pad_pressed_ = f->handle();
        break;
    }
    case SDL_CONTROLLER_BUTTON_B: {
        std::vector<Target> targets = pad_targets(*s, canvas);
        // From the last drawn backwards, as in press_first(), and just one button is tapped.
        for (auto it = targets.rbegin(); it != targets.rend(); ++it)
            if (goes_back(*it->object->get<Button>())) {
                ui_of(*s).pointer_down(pad_id, it->centre, canvas);
                ui_of(*s).pointer_up(pad_id, it->centre, canvas);
                break;
            }
        break;
    }
    default:
        break;
    }
}

} // namespace kerbside::render
