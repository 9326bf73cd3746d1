#include "render/input_router.hpp"

#include "render/ad_layout.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace kerbside::render {

namespace {

float axis(SDL_GameController* pad, SDL_GameControllerAxis a) {
    float v = static_cast<float>(SDL_GameControllerGetAxis(pad, a)) / 32767.0f;
    v = std::clamp(v, -1.0f, 1.0f);
    // A worn stick rests a little off centre.
    constexpr float dead = 0.15f;
    if (std::abs(v) < dead) return 0;
    return (v - std::copysign(dead, v)) / (1 - dead);
}

std::string key_name(SDL_Keycode code) {
    std::string name = SDL_GetKeyName(code);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

} // namespace

InputRouter::~InputRouter() {
    if (pad_) SDL_GameControllerClose(pad_);
}

TextField* InputRouter::typing_field() const {
    Scene* s = engine_.scene();
    if (!s) return nullptr;
    TextField* f = ui_of(*s).focused_field();
    return f && f->focused ? f : nullptr;
}

void InputRouter::refresh_primary() {
    Input& in = engine_.input();
    in.pointer_held = !order_.empty();
    if (!order_.empty()) in.pointer = held_[order_.front()];
}

void InputRouter::pointer_down(long id, Vec2 ref) {
    Vec2 canvas = engine_.canvas();
    if (ads_.interstitial_showing()) {
        // The overlay covers the game: nothing under it is touched.
        swallowed_.insert(id);
        if (interstitial_close_rect(canvas).contains(ref)) {
            close_press_ = id;
            close_pressed_ = true;
        }
        return;
    }
    for (BannerPlace place : all_banner_places)
        if (ads_.banner_shown(place) && banner_rect(place, canvas).contains(ref)) {
            swallowed_.insert(id);
            return;
        }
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
            in.mouse_x += dx;
        }
        return;
    }
    it->second = ref;
    for (auto& t : in.touches)
        if (t.id == id) t.position = ref;
    if (!order_.empty() && order_.front() == id) {
        in.pointer = ref;
        in.mouse_x += dx;
    }
}

void InputRouter::pointer_up(long id, Vec2 ref) {
    if (swallowed_.erase(id)) {
        if (close_pressed_ && close_press_ == id) {
            close_pressed_ = false;
            if (ads_.interstitial_showing() &&
                interstitial_close_rect(engine_.canvas()).contains(ref))
                ads_.close_interstitial();
        }
        return;
    }
    if (!held_.erase(id)) return;
    order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
    Input& in = engine_.input();
    in.touches.erase(std::remove_if(in.touches.begin(), in.touches.end(),
                                    [id](const Touch& t) { return t.id == id; }),
                     in.touches.end());
    if (Scene* s = engine_.scene()) ui_of(*s).pointer_up(id, ref, engine_.canvas());
    in.pointer = ref;
    refresh_primary();
}

void InputRouter::key(const SDL_KeyboardEvent& k, bool down) {
    Input& in = engine_.input();
    std::string name = key_name(k.keysym.sym);
    if (!down) {
        in.keys.erase(name);
        return;
    }
    if (TextField* f = typing_field()) {
        // Keys typed into a name do not drive the car.
        if (k.keysym.sym == SDLK_BACKSPACE)
            f->backspace();
        else if (k.keysym.sym == SDLK_RETURN || k.keysym.sym == SDLK_KP_ENTER)
            f->focused = false;
        return;
    }
    if (k.repeat) return;
    if (!name.empty()) in.keys.insert(std::move(name));
}

void InputRouter::handle(const SDL_Event& e, Vec2 window) {
    Vec2 canvas = engine_.canvas();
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
        if (!pad_) pad_ = SDL_GameControllerOpen(e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (pad_ &&
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)) == e.cdevice.which) {
            SDL_GameControllerClose(pad_);
            pad_ = nullptr;
            Input& in = engine_.input();
            in.stick = {};
            in.gamepad_throttle = in.gamepad_brake = 0;
            in.gamepad_handbrake = false;
        }
        break;
    default:
        break;
    }
}

void InputRouter::before_frame() {
    Input& in = engine_.input();
    if (pad_) {
        in.stick = {axis(pad_, SDL_CONTROLLER_AXIS_LEFTX), -axis(pad_, SDL_CONTROLLER_AXIS_LEFTY)};
        in.gamepad_throttle = std::max(0.0f, axis(pad_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        in.gamepad_brake = std::max(0.0f, axis(pad_, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        in.gamepad_handbrake = SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_A) ||
                               SDL_GameControllerGetButton(pad_, SDL_CONTROLLER_BUTTON_B);
    }
    bool want = typing_field() != nullptr;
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
    std::vector<long> ids = order_;
    for (long id : ids)
        pointer_up(id, nowhere);
    swallowed_.clear();
    close_pressed_ = false;
    engine_.input().keys.clear();
}

} // namespace kerbside::render
