/*
 * Turns fingers on the screen, or a held pointer when there are none, into steering, pedal and
 * walking values. Wheels, buttons, pedals and joysticks put themselves on lists in their scene's
 * ControlsSystem when attached and leave them when detached. Each frame that system updates or
 * polls the ones that are shown, adds up what they report, limits the sums and writes them to
 * DriveInput. The loading half creates the same components from JSON and defers checks that depend
 * on other components or objects to the binding step.
 */
#include "platform/ui/controls.hpp"

#include "platform/runtime/engine.hpp"
#include "platform/runtime/json_read.hpp"
#include "platform/runtime/registry.hpp"
#include "platform/ui/ui.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

using nlohmann::json;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr long kMouse = -1000; // the primary pointer, when no touches are listed

// Clockwise from straight up, in degrees (screen y points down).
float angle_of(Vec2 v) {
    // The arguments are swapped and y negated to put zero at the top: (0, -10) gives 0, (10, 0)
    // gives 90 and (-10, 0) gives -90.
    return std::atan2(v.x, -v.y) * 180 / kPi;
}

// Brings a difference of two angles to the short way round. Going from 175 to -175 is a raw -350,
// which becomes 10, so crossing the bottom of the wheel doesn't spin it back a whole turn.
float wrap(float d) {
    while (d > 180)
        d -= 360;
    while (d < -180)
        d += 360;
    return d;
}

// The result points into the list, so it holds only while that list is unchanged.
const Touch* find(const std::vector<Touch>& fingers, long id) {
    for (auto& t : fingers)
        if (t.id == id) return &t;
    return nullptr;
}

template <class T>
void drop(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// A control listed twice would have its steering or walking counted twice in frame_update.
template <class T>
void add_once(std::vector<T*>& list, T* item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

} // namespace

// --- SteeringWheel -------------------------------------------------------------------------------

void SteeringWheel::on_attach() {
    system_ = &controls_of(scene());
    add_once(system_->wheels, this);
    // The loader registers the same object too, so register_control has to cope with repeats.
    DriveInput::of(scene().engine()).register_control(ControlMode::SteeringWheel, object());
}

void SteeringWheel::on_shown_changed(bool) {
    // Hidden or shown again: let go and stand straight.
    finger_ = kNone;
    // frame_update skips hidden wheels, so the spring back in update can't be relied on to clear
    // the angle.
    degrees_ = 0;
    if (auto* r = object().get<UiRect>()) r->rotation_degrees = 0;
}

void SteeringWheel::on_detach() {
    // The list holds plain pointers, so the wheel must leave it before it goes away. Clearing
    // system_ makes a second call do nothing.
    if (system_) drop(system_->wheels, this);
    system_ = nullptr;
}

// Follows the finger already held, then looks for a new one, then springs back if there is still
// none. A finger lost this frame can therefore be replaced in the same frame.
void SteeringWheel::update(const std::vector<Touch>& fingers, Vec2 canvas, double dt) {
    Rect r = ui_rect_of(object(), canvas);
    Vec2 c = r.centre();
    // A negative limit would hand std::clamp a low bound above its high one, which is undefined.
    float limit = std::max(max_degrees, 0.0f);
    if (finger_ != kNone) {
        const Touch* t = find(fingers, finger_);
        if (!t) {
            finger_ = kNone;
        } else {
            // Inside 4 units of the centre last_angle_ stays as it was, so the turn made there is
            // picked up once the finger moves out again.
            Vec2 d = t->position - c;
            // Too close to the middle to tell which way it points.
            if (d.x * d.x + d.y * d.y > 16) {
                float a = angle_of(d);
                // Adds up changes instead of using the finger's angle directly, so the wheel can
                // turn past 180. With 90 degrees so far, moving from 80 to 95 gives 105.
                // last_angle_ moves on even at the limit, so turning back takes effect at once.
                degrees_ = std::clamp(degrees_ + wrap(a - last_angle_), -limit, limit);
                last_angle_ = a;
            }
        }
    }
    if (finger_ == kNone) {
        // Only a touch that starts on the wheel takes hold; one sliding in from elsewhere is
        // ignored. Recording its angle without turning keeps the wheel from jumping when grabbed.
        for (auto& t : fingers)
            if (t.began && r.contains(t.position)) {
                finger_ = t.id;
                last_angle_ = angle_of(t.position - c);
                break;
            }
    }
    if (finger_ == kNone) {
        float back = std::max(return_speed, 0.0f) * static_cast<float>(dt);
        // Stops at zero instead of passing it: at 5 degrees with a step of 8 the result is 0, not
        // -3.
        degrees_ = degrees_ > 0 ? std::max(0.0f, degrees_ - back) : std::min(0.0f, degrees_ + back);
    }
    if (auto* ui = object().get<UiRect>()) ui->rotation_degrees = degrees_;
}

// --- Buttons
// ---------------------------------------------------------------------------------------

bool SteerButton::held() const {
    const Button* b = object().get<Button>();
    return b && b->pressed() && object().shown();
}

void SteerButton::on_attach() {
    system_ = &controls_of(scene());
    add_once(system_->steer_buttons, this);
    DriveInput::of(scene().engine()).register_control(ControlMode::TouchButtons, object());
}

void SteerButton::on_detach() {
    if (system_) drop(system_->steer_buttons, this);
    system_ = nullptr;
}

bool Pedal::held() const {
    const Button* b = object().get<Button>();
    return b && b->pressed() && object().shown();
}

void Pedal::on_attach() {
    system_ = &controls_of(scene());
    add_once(system_->pedals, this);
}

void Pedal::on_detach() {
    if (system_) drop(system_->pedals, this);
    system_ = nullptr;
}

// --- Joystick
// --------------------------------------------------------------------------------------

void Joystick::on_attach() {
    system_ = &controls_of(scene());
    add_once(system_->joysticks, this);
    // The knob's resting place is read here, so knob must be set by now; place_knob moves nothing
    // until that place is known.
    if (knob)
        if (auto* r = knob->get<UiRect>()) {
            knob_home_ = {r->rect.x, r->rect.y};
            knob_home_known_ = true;
        }
}

// Hidden sticks get no update, so the finger, value and knob are reset here.
void Joystick::on_shown_changed(bool) {
    finger_ = kNone;
    value_ = {};
    place_knob({});
}

void Joystick::on_detach() {
    if (system_) drop(system_->joysticks, this);
    system_ = nullptr;
}

// The offset is from the resting place, not from where the knob is now, so repeated calls don't
// add up. The knob is another object and may be destroyed before the stick.
void Joystick::place_knob(Vec2 offset) {
    if (!knob || !knob_home_known_ || knob->destroyed()) return;
    if (auto* r = knob->get<UiRect>()) {
        r->rect.x = knob_home_.x + offset.x;
        r->rect.y = knob_home_.y + offset.y;
    }
}

void Joystick::update(const std::vector<Touch>& fingers, Vec2 canvas) {
    Rect r = ui_rect_of(object(), canvas);
    Vec2 c = r.centre();
    // At least 1, because the value is divided by it below.
    float reach = std::max(radius, 1.0f);
    if (finger_ != kNone && !find(fingers, finger_)) finger_ = kNone;
    if (finger_ == kNone)
        for (auto& t : fingers) {
            Vec2 d = t.position - c;
            // A touch may start in the rect or within reach of its centre, so a stick whose reach
            // is larger than its rect can be grabbed outside it.
            if (t.began && (r.contains(t.position) || d.x * d.x + d.y * d.y <= reach * reach)) {
                finger_ = t.id;
                break;
            }
        }
    // Looked up after the grab, so a new finger already moves the stick in this frame.
    const Touch* t = finger_ != kNone ? find(fingers, finger_) : nullptr;
    if (!t) {
        value_ = {};
        place_knob({});
        return;
    }
    Vec2 d = t->position - c;
    float len = std::sqrt(d.x * d.x + d.y * d.y);
    // Shortens the pull to the reach but keeps its direction. With a reach of 50, (60, 80) has
    // length 100 and becomes (30, 40), giving a value of (0.6, -0.8). The sign of y is flipped so
    // that up is positive, while the knob keeps the screen's sense.
    if (len > reach) d = d * (reach / len);
    value_ = {d.x / reach, -d.y / reach};
    place_knob(d);
}

// --- ControlsSystem
// --------------------------------------------------------------------------------

void ControlsSystem::frame_update(double dt) {
    Engine& e = scene_.engine();
    const Input& in = e.input();
    std::vector<Touch> fingers = in.touches;
    // The pointer joins in as one more finger only when no touches are listed, so a touch can't be
    // counted twice through it.
    if (fingers.empty() && in.pointer_held)
        fingers.push_back({kMouse, in.pointer, in.pointer_went_down});
    Vec2 canvas = e.canvas();

    // Built afresh each frame, so a pedal or button that is let go needs no clearing.
    DriveControls s;
    Vec2 walk;
    // Lists may change if a control is added meanwhile: index loops over copies.
    auto wheels_now = wheels;
    for (SteeringWheel* w : wheels_now)
        if (w->object().shown()) {
            w->update(fingers, canvas, dt);
            s.steer += w->steer();
        }
    for (SteerButton* b : steer_buttons)
        if (b->held()) s.steer += b->direction;
    for (Pedal* p : pedals) {
        if (!p->held()) continue;
        switch (p->kind) {
        case Pedal::Kind::Throttle:
            s.throttle = 1;
            break;
        case Pedal::Kind::Brake:
            s.brake = 1;
            break;
        case Pedal::Kind::Handbrake:
            s.handbrake = true;
            break;
        }
    }
    auto sticks = joysticks;
    for (Joystick* j : sticks)
        if (j->object().shown()) {
            j->update(fingers, canvas);
            walk = walk + j->value();
        }
    // Several controls may steer at once; a wheel giving 0.7 and a right button make 1.7, cut to
    // 1.
    s.steer = std::clamp(s.steer, -1.0f, 1.0f);
    float l = std::sqrt(walk.x * walk.x + walk.y * walk.y);
    // Limits the length, not each axis, so diagonals are no faster. Two sticks giving (1, 0) and
    // (0, 1) end as about (0.71, 0.71); shorter sums stay as they are.
    if (l > 1) walk = walk * (1 / l);
    DriveInput& drive = DriveInput::of(scene_.engine());
    drive.screen() = s;
    drive.screen_walk() = walk;
}

// Creates the system on first use, so controls and install_controls can come in either order and
// share one per scene.
ControlsSystem& controls_of(Scene& scene) {
    if (auto* c = scene.system<ControlsSystem>()) return *c;
    return scene.add_system<ControlsSystem>(scene);
}

// --- Loading
// -----------------------------------------------------------------------------------------

namespace {

void needs_ui(const Object& o, const char* key) {
    if (!o.get<UiRect>())
        throw FieldError(std::string("\"") + key + "\" needs a \"ui\" rect on the same object");
}

// The check waits for binding, so "button" may be read after this component. The key is copied
// into a string for that later call, while the object is held by reference and must still exist
// then.
void needs_button(Object& o, LoadContext& ctx, const char* key) {
    std::string k = key;
    ctx.defer([&o, k](BindContext&) {
        if (!o.get<Button>())
            throw FieldError("\"" + k + "\" needs a \"button\" on the same object");
    });
}

} // namespace

void register_control_components(Registry& reg) {
    reg.add_component("steering_wheel", [](Object& o, const json& v, LoadContext& ctx) {
        auto& w = o.add<SteeringWheel>();
        json_read::keys(v, {"max_degrees", "return_speed"},
                        [&](const std::string& k, const json& val) {
                            float f = json_read::number(val, k);
                            // Written as a negated test so that NaN is refused as well as zero and
                            // negatives.
                            if (!(f > 0)) throw FieldError("\"" + k + "\" must be more than 0");
                            if (k == "max_degrees")
                                w.max_degrees = f;
                            else
                                w.return_speed = f;
                        });
        ctx.defer([&o](BindContext&) { needs_ui(o, "steering_wheel"); });
        DriveInput::of(o.scene().engine()).register_control(ControlMode::SteeringWheel, o);
    });
    reg.add_component("steer_button", [](Object& o, const json& v, LoadContext& ctx) {
        auto& b = o.add<SteerButton>();
        json_read::keys(v, {"direction"}, [&](const std::string& k, const json& val) {
            std::string d = json_read::text(val, k);
            if (d == "left")
                b.direction = -1;
            else if (d == "right")
                b.direction = 1;
            else
                throw FieldError("\"direction\" must be left or right, got \"" + d + "\"");
        });
        needs_button(o, ctx, "steer_button");
        DriveInput::of(o.scene().engine()).register_control(ControlMode::TouchButtons, o);
    });
    reg.add_component("pedal", [](Object& o, const json& v, LoadContext& ctx) {
        auto& p = o.add<Pedal>();
        json_read::keys(v, {"kind"}, [&](const std::string& k, const json& val) {
            std::string d = json_read::text(val, k);
            if (d == "throttle")
                p.kind = Pedal::Kind::Throttle;
            else if (d == "brake")
                p.kind = Pedal::Kind::Brake;
            else if (d == "handbrake")
                p.kind = Pedal::Kind::Handbrake;
            else
                throw FieldError("\"kind\" must be throttle, brake or handbrake, got \"" + d +
                                 "\"");
        });
        needs_button(o, ctx, "pedal");
    });
    reg.add_component("joystick", [](Object& o, const json& v, LoadContext& ctx) {
        auto& j = o.add<Joystick>();
        std::string knob;
        json_read::keys(v, {"radius", "knob"}, [&](const std::string& k, const json& val) {
            if (k == "knob")
                knob = json_read::text(val, k);
            else {
                j.radius = json_read::number(val, k);
                if (!(j.radius > 0)) throw FieldError("\"radius\" must be more than 0");
            }
        });
        // The knob is found by name at binding, when objects listed later can be resolved too. The
        // name is captured by value because the local string is gone by then. Leaving the knob out
        // is allowed.
        ctx.defer([&j, &o, knob](BindContext& b) {
            needs_ui(o, "joystick");
            if (knob.empty()) return;
            j.knob = b.resolve(knob);
            if (!j.knob) throw FieldError("\"knob\" \"" + knob + "\" names no object");
            if (!j.knob->get<UiRect>())
                throw FieldError("\"knob\" \"" + knob + "\" needs a \"ui\" rect");
        });
    });
    // Adds no component; it only ties the object to a control mode, and its value is a plain
    // string rather than a set of fields.
    reg.add_component("control_mode", [](Object& o, const json& v, LoadContext&) {
        std::string m = json_read::text(v, "control_mode");
        if (m == "wheel")
            DriveInput::of(o.scene().engine()).register_control(ControlMode::SteeringWheel, o);
        else if (m == "buttons")
            DriveInput::of(o.scene().engine()).register_control(ControlMode::TouchButtons, o);
        else
            throw FieldError("expected \"wheel\" or \"buttons\", got \"" + m + "\"");
    });
}

} // namespace kerbside

namespace kerbside {

void install_controls(Engine& engine) {
    // Gives a scene its system even if it has no controls.
    engine.add_scene_setup([](Scene& s) { controls_of(s); });
}

} // namespace kerbside
