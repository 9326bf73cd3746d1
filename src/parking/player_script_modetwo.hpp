// The player's car on a parking course. It counts the hearts lost by hitting obstacles (anything
// untagged) and fails the course at the third; it answers the zones along the course (the van
// that sets off, the route-line switches, the barriers that open while the car is in them, the
// stop point of the final glide); and it runs the finish: the car is taken out of the player's
// hands and glides to the course's end point, the win decoration and the end camera come up, and
// the park button leads to the complete panel.
//
// Every car carries one; only the chosen car is shown, so one runs in a course. A car touches a
// zone with several of its parts at once (its body and the detectors riding on it); a barrier
// stays open until the last of them has left its zone.
#pragma once

#include "platform/runtime/animation.hpp"
#include "platform/runtime/behaviour.hpp"
#include "platform/ui/ui.hpp"
#include "shell/run_wide.hpp"

#include <vector>

namespace kerbside {

class PlayerScriptModetwo final : public Behaviour, public run_wide::PlayerScriptModetwoValues {
public:
    // The running car; set when it starts. The finish detector calls finishh() through it.
    static inline Weak<PlayerScriptModetwo> instance;

    static constexpr int kLevels = 20;
    static constexpr int kHearts = 3;

    Object* EndContrl = nullptr;       // the driving controls, hidden at the finish
    Object* EndCamera = nullptr;       // end camera of the ordinary courses
    Object* EndCameraR = nullptr;      // end camera of the back-marker courses
    Object* Silon = nullptr;           // the collision marker
    Image* ParkArrow = nullptr;        // the park button; children 0 and 1 are its animation
    Object* backwrong = nullptr;       // the wrong-park zone at the car's back
    Object* VanAni = nullptr;          // its child 0 carries the van's animation
    std::vector<Object*> hearts;       // three hearts, lost from the last
    std::vector<Object*> win;          // by course: the win decoration
    std::vector<Object*> PModel;       // by course: hidden at the finish
    std::vector<Object*> line;         // by course: the route line, hidden at the finish
    std::vector<Object*> Notification; // the warnings after each lost heart
    std::vector<Object*> PlayerCountryProfileM2; // by country: the badge on the car

    static void describe(Schema<PlayerScriptModetwo>& s);

    // The back-marker courses: the car must not back into the bay, and the end camera looks
    // from the other side.
    static bool back_marker_level(int level);

    void start() override;
    void on_collision_enter(Object& other) override;
    void on_collision_exit(Object& other) override;
    void on_trigger_enter(Object& other) override;
    void on_trigger_exit(Object& other) override;

    // The car reached the bay the right way round.
    void finishh();
    // The park button.
    void parking_button();

    // The barrier animation entered last, or empty.
    Animation* barrier() const { return barrer.get(); }

private:
    Sequence Wincall();
    Sequence wait_for_park_animation();
    Sequence failcall();

    void lose_heart(Object& other);
    void switch_route_line(Object& zone);
    void open_barrier(Object& zone);
    void leave_barrier(Object& zone);

    Weak<Animation> barrer;
    // Parts of the car inside each barrier zone.
    struct BarrierZone {
        Weak<Object> zone;
        Weak<Animation> animation;
        int parts = 0;
    };
    std::vector<BarrierZone> barrier_zones_;
};

} // namespace kerbside
