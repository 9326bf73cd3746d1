// The camera while driving: its follow camera takes the car chosen in the garage as its target.
// The scene's follow camera names any car; this one picks the right one.
//
// It follows in one of three ways, switched by the CAMERA button (NextCamera) and the C key and
// saved under "Camera": behind the car, from the driver's seat (the cockpit: dashboard, a wheel
// that turns with the steering, a rear-view and two side mirrors), or from straight above for
// parking. In the seat and from above, guide lines on the ground show where the car goes with
// the wheels as they are, and a beep quickens as the car nears something it could touch.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/runtime/math.hpp"

#include <vector>

namespace kerbside {

class AudioSource;
class FollowCamera;

class ChaseCamera final : public Behaviour {
public:
    enum class View { Chase = 0, Cockpit = 1, Top = 2 };
    static constexpr int kViews = 3;

    std::vector<Object*> Cars; // per car number - 1
    Object* Cockpit = nullptr; // shown in the cockpit view only
    Object* Wheel = nullptr;   // turned about its own forward axis with the steering
    Object* Guides = nullptr;  // its children's lines: the left and the right guide line
    Object* Beep = nullptr;    // an object with the beep's audio source

    static void describe(Schema<ChaseCamera>& s) {
        s.field("Cars", &ChaseCamera::Cars, at_least(5));
        s.field("Cockpit", &ChaseCamera::Cockpit, optional());
        s.field("Wheel", &ChaseCamera::Wheel, optional());
        s.field("Guides", &ChaseCamera::Guides, optional());
        s.field("Beep", &ChaseCamera::Beep, optional());
        s.operation("NextCamera", &ChaseCamera::NextCamera);
    }

    void on_enable() override;
    void start() override;
    void update() override;

    // The next of the three views, saved.
    void NextCamera();
    View view() const { return view_; }
    void set_view(View v);

    // Seconds between two beeps with the nearest obstacle `gap` metres off (beyond the reach of
    // the aid: 0, no beep; nearer than the last step: a steady tone, also 0 apart).
    static float beep_interval(float gap);
    // The guide line's points on the ground for a car at `car` steering its front wheels
    // `steer_degrees` (right positive), `side` metres off its centre line (left negative),
    // driving `reverse` or forward, with `wheelbase` metres between the axles: `count` points
    // from the bumper out along the arc the car would drive.
    static std::vector<Vec3> guide_points(const Transform& car, float steer_degrees, float side,
                                          bool reverse, float wheelbase, int count);

private:
    void follow_chosen_car();
    void apply_view();
    Object* car() const;
    void update_guides(Object& car);
    void update_beep(Object& car);

    View view_ = View::Chase;
    double beep_clock_ = 0;
    Quat wheel_rest_;
};

} // namespace kerbside
