#include "props/chase_camera.hpp"

#include "platform/physics/character.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/components.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/runtime/line.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"
#include "shell/run_wide.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kerbside {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kWheelbase = 2.8f;   // the cars' axles stand 1.4 m either side of the middle
constexpr float kHalfLength = 2.15f; // bumper to the middle
constexpr float kHalfWidth = 0.9f;
constexpr float kBeepReach = 2.5f; // metres from the bumper at which the aid starts
constexpr float kSteadyGap = 0.3f; // nearer than this: one steady tone
} // namespace

void ChaseCamera::on_enable() {
    follow_chosen_car();
}

void ChaseCamera::start() {
    int forced = run_wide::DriveCameraValues::Forced;
    int saved = forced > 0 ? forced - 1 : store().get_int(keys::Camera);
    view_ = saved >= 0 && saved < kViews ? static_cast<View>(saved) : View::Chase;
    if (Wheel) wheel_rest_ = Wheel->local().rotation;
    follow_chosen_car();
    apply_view();
}

Object* ChaseCamera::car() const {
    FollowCamera* camera = object().get<FollowCamera>();
    return camera && camera->target && !camera->target->destroyed() ? camera->target : nullptr;
}

void ChaseCamera::follow_chosen_car() {
    FollowCamera* camera = object().get<FollowCamera>();
    int index = run_wide::car_index();
    // A car number outside the five keeps the car the scene named.
    if (!camera || index < 0 || static_cast<std::size_t>(index) >= Cars.size()) return;
    camera->target = Cars[static_cast<std::size_t>(index)];
    if (Object* eye = camera->target ? camera->target->find_child("Eye") : nullptr)
        camera->seat_eye = eye->local().position;
    camera->snap();
}

void ChaseCamera::NextCamera() {
    set_view(static_cast<View>((static_cast<int>(view_) + 1) % kViews));
    store().set_int(keys::Camera, static_cast<int>(view_));
}

void ChaseCamera::set_view(View v) {
    view_ = v;
    apply_view();
}

void ChaseCamera::apply_view() {
    if (FollowCamera* camera = object().get<FollowCamera>()) {
        // Each car's own seat: its "Eye" point, where the driver's eyes are.
        if (Object* c = car())
            if (Object* eye = c->find_child("Eye")) camera->seat_eye = eye->local().position;
        camera->set_mode(view_ == View::Cockpit ? FollowCamera::Mode::Seat
                         : view_ == View::Top   ? FollowCamera::Mode::Above
                                                : FollowCamera::Mode::Behind);
        camera->snap();
    }
    if (Cockpit) Cockpit->set_active(view_ == View::Cockpit);
    if (Guides) Guides->set_active(view_ != View::Chase);
    if (view_ == View::Chase) beep_clock_ = 0;
}

void ChaseCamera::update() {
    Object* c = car();
    if (!c) return;
    if (Wheel) {
        float steer = 0;
        if (const auto* v = c->get<VehicleController>()) steer = v->steer_degrees();
        // About fourteen turns of the wheel to one of the road wheels, as in a car.
        Wheel->local().rotation =
            wheel_rest_ * Quat::axis_angle({0, 0, 1}, -14 * steer * kPi / 180);
    }
    if (view_ != View::Chase) {
        // Under a level's own camera (its start or its end) the aids keep out of the picture.
        Camera* shown = active_camera(scene());
        bool ours = shown && &shown->object() == &object();
        if (Guides && Guides->active() != ours) Guides->set_active(ours);
        if (ours) {
            update_guides(*c);
            update_beep(*c);
        }
    }
}

std::vector<Vec3> ChaseCamera::guide_points(const Transform& car, float steer_degrees, float side,
                                            bool reverse, float wheelbase, int count) {
    std::vector<Vec3> out;
    if (count < 2) return out;
    const float dir = reverse ? -1.0f : 1.0f;
    const float reach = 4.0f; // metres of path shown
    // The car turns about a point on its rear axle's line: radius from the wheelbase and the
    // front wheels' angle (a bicycle's geometry), positive to the right.
    float tan_steer = std::tan(std::clamp(steer_degrees, -40.0f, 40.0f) * kPi / 180);
    const float rear_axle = -0.5f * wheelbase;
    const float bumper = dir * kHalfLength;
    for (int i = 0; i < count; ++i) {
        // How far the car has gone along its way (backwards negative).
        float travelled = dir * reach * static_cast<float>(i) / static_cast<float>(count - 1);
        Vec3 p{side, 0, bumper + travelled};
        if (std::fabs(tan_steer) > 1e-4f) {
            // The body turns as one about the centre (r, 0, rear axle): the bumper's corner
            // keeps its distance from it.
            float r = wheelbase / tan_steer;
            float a = travelled / r;
            float vx = side - r, vz = bumper - rear_axle;
            p = {r + vx * std::cos(a) + vz * std::sin(a), 0,
                 rear_axle - vx * std::sin(a) + vz * std::cos(a)};
        }
        Vec3 w = car.position + car.rotation.rotate(p);
        // Over the road and its paint, which stand a little proud of the car's ground line.
        w.y = car.position.y + 0.1f;
        out.push_back(w);
    }
    return out;
}

void ChaseCamera::update_guides(Object& car) {
    if (!Guides) return;
    const auto* v = car.get<VehicleController>();
    float steer = v ? v->steer_degrees() : 0;
    bool reverse = v && (v->reverse_gear() || v->forward_speed_kmh() < -0.5f);
    Transform t = car.world();
    std::size_t n = 0;
    for (Object* child : Guides->children()) {
        Line* line = child->get<Line>();
        if (!line) continue;
        float side = n == 0 ? -kHalfWidth : kHalfWidth;
        auto points = guide_points(t, steer, side, reverse, kWheelbase, 12);
        line->set_point_count(static_cast<long long>(points.size()));
        for (std::size_t i = 0; i < points.size(); ++i)
            line->set_point(i, points[i]);
        if (++n == 2) break;
    }
}

float ChaseCamera::beep_interval(float gap) {
    if (!(gap < kBeepReach)) return 0;
    if (gap <= kSteadyGap) return 0;
    // From 0.9 s apart at the edge of the reach to under 0.1 s just short of the steady tone.
    float k = (gap - kSteadyGap) / (kBeepReach - kSteadyGap);
    return 0.08f + 0.82f * k;
}

void ChaseCamera::update_beep(Object& car) {
    AudioSource* sound = Beep ? Beep->get<AudioSource>() : nullptr;
    if (!sound) return;
    const auto* v = car.get<VehicleController>();
    if (!v || v->speed_kmh() > 15) {
        beep_clock_ = 0;
        return;
    }
    bool reverse = v->reverse_gear() || v->forward_speed_kmh() < -0.5f;
    Transform t = car.world();
    const float dir = reverse ? -1.0f : 1.0f;
    Vec3 ahead = t.rotation.rotate({0, 0, dir});
    // Three rays out of the bumper, a hand clear of the car's own body, at bumper height.
    float gap = 1e9f;
    PhysicsWorld& world = physics_of(car.scene());
    for (float x : {-0.7f, 0.0f, 0.7f}) {
        Vec3 from = t.position + t.rotation.rotate({x, 0.5f, dir * (kHalfLength + 0.1f)});
        if (auto hit = world.raycast(from, ahead, kBeepReach))
            if (hit->object != &car) gap = std::min(gap, hit->distance + 0.1f);
    }
    float interval = beep_interval(gap);
    bool steady = gap < kSteadyGap;
    if (steady) {
        if (!sound->is_playing()) sound->play();
        beep_clock_ = 0;
        return;
    }
    if (interval <= 0) {
        beep_clock_ = 0;
        return;
    }
    beep_clock_ += delta_time();
    if (beep_clock_ >= interval) {
        beep_clock_ = 0;
        sound->play();
    }
}

} // namespace kerbside
