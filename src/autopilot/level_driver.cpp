/*
 * Plays a level without a player by tapping its buttons and writing the shared script controls
 * each frame. An update finds the running controller, looks for the complete or fail panel, taps
 * the engine start and only then hands over to a pilot: CoursePilot under GameControllerM2,
 * Autopilot under GameController. A rule to be broken is expressed through the pilot's settings,
 * the traffic it is shown or a skipped indicator tap, and lasts until the count of lost hearts
 * rises. The level, button and pilot caches are tied to the current scene and level and rebuilt
 * when those change.
 */
#include "autopilot/level_driver.hpp"

#include "platform/physics/vehicle.hpp"
#include "platform/runtime/registry.hpp"
#include "platform/ui/ui.hpp"
#include "traffic/traffic.hpp"

#include <string_view>

namespace kerbside {

namespace {

bool ends_with(std::string_view s, std::string_view end) {
    // The size test comes first because the subtraction is unsigned: a shorter `s` would wrap
    // round and make substr throw.
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The behaviour of that class on a shown object (the chosen car's, the running controller).
Behaviour* shown_behaviour(Scene& scene, std::string_view cls) {
    for (Behaviour* b : scene.behaviours_in_order())
        if (b->type() && b->type()->name == cls && !b->object().destroyed() && b->object().shown())
            return b;
    return nullptr;
}

// Null when the behaviour, the field or its objects are missing, so callers can pass the result
// straight to shown(). A behaviour given here must have a type, as those from shown_behaviour do.
Object* field_object(Behaviour* b, std::string_view field) {
    if (!b) return nullptr;
    const FieldInfo* f = b->type()->field(field);
    if (!f || !f->objects) return nullptr;
    auto objs = f->objects(*b);
    return objs.empty() ? nullptr : objs.front();
}

bool shown(const Object* o) {
    return o && !o->destroyed() && o->shown();
}

// Whether the button's click does `operation` ("…enginestart") and, when given, a binding
// ending so ("… StartLight 0").
bool does(const Button& b, std::string_view operation, std::string_view binding) {
    bool match = false;
    for (auto& op : b.click_operations)
        match = match || ends_with(op, operation);
    // The operation and the binding are matched separately: the button needs one of each, not both
    // in the same click entry.
    if (match && !binding.empty()) {
        match = false;
        for (auto& bound : b.on_click)
            match = match || ends_with(bound.description, binding);
    }
    return match;
}

// As a finger does: at the centre of the button, through the hit test (a covered button gets
// nothing).
void tap(Engine& engine, Scene& scene, Object& button) {
    Vec2 at = ui_rect_of(button, engine.canvas()).centre();
    ui_of(scene).tap(at, engine.canvas());
}

int run_wide_int(Engine& engine, std::string_view name, int fallback) {
    const RunWideInfo* r = engine.registry().run_wide(name);
    if (!r) return fallback;
    try {
        // stoi throws on text that does not start with a number and on one too large for an int;
        // both give the fallback.
        return std::stoi(r->get());
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace

int hearts_lost(Engine& engine, bool course) {
    if (!course) return run_wide_int(engine, "PlayerScript.notstop", 0);
    // One more than the hearts left once a car runs the course; 0 before.
    int follow = run_wide_int(engine, "PlayerScriptModetwo.notfollow", 0);
    // A count of 4 means 0 lost, 3 means 1 and 1 means 3. Without the test, the 0 from before the
    // run would read as 4 lost.
    return follow > 0 ? 4 - follow : 0;
}

// The exact inverse of breach_name for the real rules. "none" gives nullopt like an unknown word,
// so the two must be changed together.
std::optional<Breach> breach_from_name(const std::string& name) {
    if (name == "red") return Breach::RedLight;
    if (name == "indicator") return Breach::Indicator;
    if (name == "stop") return Breach::StopSign;
    if (name == "speed") return Breach::Speed;
    if (name == "obstacle") return Breach::Obstacle;
    if (name == "traffic") return Breach::Traffic;
    if (name == "kerb") return Breach::Kerb;
    if (name == "crossing") return Breach::Crossing;
    return std::nullopt;
}

const char* breach_name(Breach b) {
    switch (b) {
    case Breach::RedLight:
        return "red";
    case Breach::Indicator:
        return "indicator";
    case Breach::StopSign:
        return "stop";
    case Breach::Speed:
        return "speed";
    case Breach::Traffic:
        return "traffic";
    case Breach::Kerb:
        return "kerb";
    case Breach::Crossing:
        return "crossing";
    case Breach::Obstacle:
        return "obstacle";
    case Breach::None:
        break;
    }
    return "none";
}

// breach_ keeps which rule to break, breaching_ whether that is still to be done; update clears
// only the second.
LevelDriver::LevelDriver(Breach breach, float speed_kmh)
    : breach_(breach), breaching_(breach != Breach::None), speed_kmh_(speed_kmh) {}

void LevelDriver::look_around(Scene& scene) {
    // Runs every frame, so it returns early while the scene is the same and its level is still
    // shown. A hidden or destroyed level leads to a new search, but the buttons are listed once
    // per scene, shown or not, since shown_button checks that at each use.
    if (seen_ == &scene && level_object_.get() && level_object_.get()->shown()) return;
    if (seen_ != &scene) {
        seen_ = &scene;
        buttons_.clear();
        for (Object* o : scene.objects_in_order())
            if (o->get<Button>()) buttons_.push_back(o->handle());
    }
    // Cleared first, so that with no level shown drive finds none and leaves the controls at rest.
    level_object_ = {};
    for (Object* o : scene.objects_in_order())
        if (o->get<LevelInfo>() && o->shown()) {
            level_object_ = o->handle();
            break;
        }
}

Object* LevelDriver::shown_button(std::string_view operation, std::string_view binding) const {
    for (const Weak<Object>& h : buttons_) {
        Object* o = h.get();
        if (!o || o->destroyed() || !o->shown()) continue;
        Button* b = o->get<Button>();
        if (b && b->interactable && does(*b, operation, binding)) return o;
    }
    return nullptr;
}

void LevelDriver::update(Engine& engine, double dt) {
    // Written on each early return, so that pedals pressed in an earlier frame do not stay
    // pressed.
    DriveControls rest;
    Scene* scene = engine.scene();
    if (!scene || over()) {
        DriveInput::of(engine).script() = rest;
        return;
    }
    look_around(*scene);
    Behaviour* controller = shown_behaviour(*scene, "GameController");
    Behaviour* controller2 = controller ? nullptr : shown_behaviour(*scene, "GameControllerM2");
    Behaviour* ctl = controller ? controller : controller2;
    course_ = controller2 != nullptr;
    if (!ctl) {
        DriveInput::of(engine).script() = rest;
        return;
    }
    // The end of the level, on screen.
    if (shown(field_object(ctl, controller ? "LevelCompletePanel" : "LevelCompletePanelM2"))) {
        state_ = State::Completed;
        DriveInput::of(engine).script() = rest;
        return;
    }
    if (shown(field_object(ctl, controller ? "LevelFailPanel" : "LevelFailPanelM2"))) {
        state_ = State::Failed;
        DriveInput::of(engine).script() = rest;
        return;
    }

    // A heart lost ends the rule it was told to break (counted from the engine's start: until
    // then the count may still be the last level's).
    int lost = hearts_lost(engine, controller2 != nullptr);
    if (state_ == State::Starting) {
        DriveInput::of(engine).script() = rest;
        if (Object* engine_button = shown_button(".enginestart")) {
            tap(engine, *scene, *engine_button);
            state_ = State::Driving;
            // The baseline for later frames: with 1 here, only a count of 2 or more ends the
            // breach.
            hearts_lost_ = lost;
        }
        return;
    }
    // Only the count is compared, so a heart lost for another reason ends the breach too.
    if (lost > hearts_lost_ && breaching_) breaching_ = false;
    hearts_lost_ = lost;
    if (!belt_tapped_) {
        if (Object* belt = shown_button(".SeatbeltFun")) tap(engine, *scene, *belt);
        // Set whether or not a button was found: the belt is tried in the first driving frame
        // only, while the park button is looked for every frame until it has been tapped.
        belt_tapped_ = true;
    }
    if (!park_tapped_)
        if (Object* park = shown_button(".parking_button")) {
            tap(engine, *scene, *park);
            park_tapped_ = true;
            state_ = State::Parking;
        }
    drive(engine, *scene, dt);
}

void LevelDriver::drive(Engine& engine, Scene& scene, double dt) {
    VehicleController* car = VehicleController::driven_vehicle(scene);
    Object* level_object = level_object_.get();
    const LevelInfo* level = level_object ? level_object->get<LevelInfo>() : nullptr;
    if (!car || !level) {
        DriveInput::of(engine).script() = {};
        return;
    }
    if (course_) {
        CoursePilot::Settings s;
        s.hit_obstacle = breaching_ && breach_ == Breach::Obstacle;
        // The pilot holds its progress along the line, so it is kept from frame to frame. The two
        // kinds share level_, and building one drops the other, so a switch back always starts
        // with a new one.
        if (!course_pilot_ || level_ != level) {
            course_pilot_ = std::make_unique<CoursePilot>(*level, s);
            pilot_.reset();
            level_ = level;
        }
        // Passed on every frame so that the end of the breach gets through: a pilot still aiming
        // at the obstacle then starts to back off.
        course_pilot_->set_settings(s);
        DriveInput::of(engine).script() = course_pilot_->drive(*car, dt);
        return;
    }
    Autopilot::Settings s;
    s.speed_kmh = breaching_ && breach_ == Breach::Speed ? 45.0f : speed_kmh_;
    s.run_red = breaching_ && breach_ == Breach::RedLight;
    s.obey_lights = !s.run_red;
    s.obey_stops = !(breaching_ && breach_ == Breach::StopSign);
    // Up on the pavement, a lane's width further right than the lane.
    bool on_kerb = breaching_ && breach_ == Breach::Kerb;
    if (on_kerb) s.lane_offset = 7.0f;
    // set_settings only stores the values and leaves the driven points as they are, so a changed
    // lane offset needs a new Autopilot. It picks up the car wherever it is along the line.
    if (!pilot_ || level_ != level || on_kerb != kerb_line_) {
        kerb_line_ = on_kerb;
        pilot_ = std::make_unique<Autopilot>(*level, s);
        course_pilot_.reset();
        level_ = level;
    }
    pilot_->set_settings(s);

    // The indicator a turn prompt asks for, put on once; the turn check puts it out.
    settle_ += dt;
    // settle_ goes back to 0 at each tap, which leaves a quarter of a second for the lamp to show
    // before prompt and lamp are compared again.
    if (Behaviour* judge = shown_behaviour(scene, "PlayerScript");
        judge && !(breaching_ && breach_ == Breach::Indicator) && settle_ > 0.25) {
        struct Side {
            const char* prompt;
            const char* lamp;
            const char* binding;
        };
        for (Side side : {Side{"leftimage", "LeftIndicator", " StartLight 0"},
                          Side{"Rightimage", "RightIndicator", " StartLight 1"}}) {
            if (!shown(field_object(judge, side.prompt)) || shown(field_object(judge, side.lamp)))
                continue;
            if (Object* button = shown_button(".StartLight", side.binding)) {
                tap(engine, scene, *button);
                settle_ = 0;
            }
        }
    }
    bool blind = breaching_ && breach_ == Breach::Traffic;
    bool heedless = breaching_ && breach_ == Breach::Crossing;
    Transform cw = car->object().world();
    pilot_->see(blind ? std::vector<Autopilot::Seen>{}
                      : seen_traffic(scene, !heedless, cw.position, cw.rotation.rotate({0, 0, 1})));
    DriveInput::of(engine).script() = pilot_->drive(*car, dt);
}

std::vector<Autopilot::Seen> seen_traffic(Scene& scene, bool heed_walkers, Vec3 car_position,
                                          Vec3 car_forward) {
    std::vector<Autopilot::Seen> cars;
    // The car's right on the ground: heading (0, 0, 1) gives (1, 0, 0).
    Vec3 side = normalized(Vec3{car_forward.z, 0, -car_forward.x});
    for (Object* root : scene.roots())
        if (auto* traffic = root->get<Traffic>(); traffic && traffic->live())
            for (auto& c : traffic->seen()) {
                if (c.on_foot && !heed_walkers) {
                    float aside = dot(c.position - car_position, side);
                    // Positive when the walker is on the right heading right, or on the left
                    // heading left. At 2 m to the right and walking right they are left out;
                    // walking left, or only 1 m aside, they stay in the list.
                    bool away = aside * dot(c.forward, side) > 0;
                    if (away && std::abs(aside) > 1.2f) continue;
                }
                cars.push_back({c.position, c.forward, c.velocity, c.way});
            }
    return cars;
}

} // namespace kerbside
