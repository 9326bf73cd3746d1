/*
 * Turns what the car touches into the events of a course: lost hearts, opened barriers, switched
 * route lines and the drive into the bay. Collisions count down notfollow until failcall reports a
 * failure, while trigger zones are told apart by their tags. The finish hands the car from physics
 * to its Mover, and a chain of timed sequences then leads to the park button. Both outcomes go to
 * the controller through its weak instance, and the controller decides which one counts.
 */
#include "parking/player_script_modetwo.hpp"

#include "lessons/next_line.hpp"
#include "parking/game_controller_m2.hpp"
#include "parking/guarded.hpp"
#include "parking/hud.hpp"
#include "parking/wrong_park.hpp"
#include "platform/physics/physics.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "platform/services/progress_store.hpp"
#include "props/mover.hpp"
#include "shell/drive_journal.hpp"
#include "shell/places.hpp"
#include "shell/progress.hpp"
#include "shell/run_wide.hpp"

#include <algorithm>
#include <array>

namespace kerbside {

using parking::entry;
using parking::set_shown;

namespace {

int level_no() {
    return run_wide::MainMenuValues::LevelNoM2;
}

// Level numbers, counted from 0. The same list decides about the marker at the start and the
// camera at the end, so the two cannot disagree.
constexpr std::array<int, 8> kBackMarkerLevels{5, 6, 8, 9, 10, 13, 15, 18};

// Both flags are written together as opposites, so the animation is not told to open and close at
// once. A null animation is ignored, which lets callers pass on whatever they found.
void set_barrier(Animation* a, bool open) {
    if (!a) return;
    a->set_bool("Open berrer", open);
    a->set_bool("close berrer", !open);
}

} // namespace

void PlayerScriptModetwo::describe(Schema<PlayerScriptModetwo>& s) {
    s.field("EndContrl", &PlayerScriptModetwo::EndContrl);
    s.field("EndCamera", &PlayerScriptModetwo::EndCamera);
    s.field("EndCameraR", &PlayerScriptModetwo::EndCameraR);
    s.field("Silon", &PlayerScriptModetwo::Silon);
    s.field("ParkArrow", &PlayerScriptModetwo::ParkArrow);
    s.field("backwrong", &PlayerScriptModetwo::backwrong);
    s.field("VanAni", &PlayerScriptModetwo::VanAni);
    s.field("hearts", &PlayerScriptModetwo::hearts, at_least(kHearts));
    s.field("win", &PlayerScriptModetwo::win, at_least(kLevels));
    s.field("PModel", &PlayerScriptModetwo::PModel, at_least(kLevels));
    s.field("line", &PlayerScriptModetwo::line, at_least(kLevels));
    s.field("Notification", &PlayerScriptModetwo::Notification, at_least(kHearts));
    s.field("PlayerCountryProfileM2", &PlayerScriptModetwo::PlayerCountryProfileM2, at_least(1));
    s.operation("parking_button", &PlayerScriptModetwo::parking_button);
}

bool PlayerScriptModetwo::back_marker_level(int level) {
    return std::find(kBackMarkerLevels.begin(), kBackMarkerLevels.end(), level) !=
           kBackMarkerLevels.end();
}

void PlayerScriptModetwo::start() {
    set_shown(entry(PlayerCountryProfileM2, store().get_int(keys::CountryProfile)), true);
    instance = self<PlayerScriptModetwo>();
    start_journal(scene(), object());
    // One more than the hearts, so that after each loss notfollow - 1 is the index of the heart to
    // hide and 1 means that none is left.
    notfollow = kHearts + 1;
    // A course left while a wrong-park zone held the bay must not refuse the next finish.
    WrongPark::wrongpark = false;
    // Cleared here and set in finishh, so a course left halfway reads as not completed.
    store().set_int(keys::CompleteLevelM2, 0);
    if (back_marker_level(level_no())) {
        set_shown(backwrong, true);
        log().write(level_no());
    }
}

// Contacts ---------------------------------------------------------------------------------------

void PlayerScriptModetwo::on_collision_enter(Object& other) {
    // Objects with any other tag can be hit without cost.
    if (other.tag() == "Untagged") lose_heart(other);
}

void PlayerScriptModetwo::on_collision_exit(Object& /*other*/) {
    set_shown(Silon, false);
}

// With three hearts the count starts at 4. The first bump makes it 3, hides hearts[2] and shows
// Notification[0]; the second makes it 2, hides hearts[1] and shows Notification[1]; the third
// makes it 1, hides hearts[0], shows Notification[2] and starts the failure. Later bumps only show
// Silon, so failcall starts once.
void PlayerScriptModetwo::lose_heart(Object& other) {
    log().write(other.name());
    set_shown(Silon, true);
    // All hearts gone: the course is already failing.
    if (notfollow <= 1) return;
    --notfollow;
    log().write(notfollow);
    set_shown(entry(hearts, notfollow - 1), false);
    std::string why = rule_at("Bump", what_is(other));
    log().write("warning: " + why);
    if (DriveJournal* journal = journal_of(scene())) journal->note(0, true, why);
    parking::explain_banner(entry(Notification, kHearts - notfollow), why);
    switch (notfollow) {
    case 3:
        set_shown(entry(Notification, 0), true);
        log().write(other.name());
        break;
    case 2:
        set_shown(entry(Notification, 1), true);
        break;
    case 1:
        set_shown(entry(Notification, 2), true);
        start_sequence("failcall", failcall());
        break;
    default:
        break;
    }
}

Sequence PlayerScriptModetwo::failcall() {
    log().write("failcalll");
    co_await seconds(0.5);
    // The course may have been completed during the half second; the controller then ignores this
    // call.
    GameControllerM2::instance.with([](GameControllerM2& c) { c.Wait_for_advpanl_failpanl(); });
}

// Zones ------------------------------------------------------------------------------------------

void PlayerScriptModetwo::on_trigger_enter(Object& other) {
    const std::string& tag = other.tag();
    if (tag == "MoveVanAni") {
        // The animation sits on the first child and is switched on only while off, so entering
        // again changes nothing.
        if (Object* van = VanAni ? VanAni->child(0) : nullptr)
            if (Animation* a = van->get<Animation>(); a && !a->enabled()) a->set_enabled(true);
    } else if (tag == "line") {
        switch_route_line(other);
    } else if (tag == "OpenBarrier") {
        open_barrier(other);
    } else if (tag == "stopplayer") {
        // Ends the drive that finishh began by switching the Mover on.
        if (Mover* m = object().get<Mover>()) m->set_enabled(false);
    }
}

void PlayerScriptModetwo::on_trigger_exit(Object& other) {
    if (other.tag() == "OpenBarrier") leave_barrier(other);
}

void PlayerScriptModetwo::switch_route_line(Object& zone) {
    // The zone fires once: off at once, so that another part of the car entering in the same
    // step finds it gone, and out of the scene at the end of the frame.
    for (Collider* c : zone.get_all<Collider>())
        c->set_enabled(false);
    // Since removal waits for the frame's end, the zone can still be asked for its own lines
    // below.
    zone.scene().destroy(zone);
    // A switch zone may carry its own pair of lines, so that a course can switch more than once;
    // otherwise the course's switcher that started last holds them.
    NextLine* lines = zone.get<NextLine>();
    if (!lines) lines = NextLine::instance.get();
    if (!lines) return;
    set_shown(lines->Previusline, false);
    set_shown(lines->Nxtline, true);
}

// Each part of the car that enters is counted, because the barrier must stay open until the last
// one has left. With two parts inside, the first exit leaves a count of 1 and the arm stays up;
// the second brings it to 0 and closes it.
void PlayerScriptModetwo::open_barrier(Object& zone) {
    Object* arm = zone.child(0);
    Animation* a = arm ? arm->get<Animation>() : nullptr;
    if (a) barrer = Weak<Animation>(a, arm->life());
    set_barrier(a, true);
    auto it = std::find_if(barrier_zones_.begin(), barrier_zones_.end(),
                           [&](const BarrierZone& z) { return z.zone.get() == &zone; });
    // A zone without an animated arm is listed too, with an empty reference, so its exits still
    // find their entry.
    if (it == barrier_zones_.end())
        barrier_zones_.push_back(
            {zone.handle(), a ? Weak<Animation>(a, arm->life()) : Weak<Animation>(), 1});
    else
        ++it->parts;
}

void PlayerScriptModetwo::leave_barrier(Object& zone) {
    auto it = std::find_if(barrier_zones_.begin(), barrier_zones_.end(),
                           [&](const BarrierZone& z) { return z.zone.get() == &zone; });
    // Leaving a zone never entered does nothing.
    if (it == barrier_zones_.end()) return;
    if (--it->parts > 0) return;
    // The arm may be gone by now; the weak reference then gives null and set_barrier does nothing.
    set_barrier(it->animation.get(), false);
    // Removed at zero, so that the next visit starts counting from 1 again.
    barrier_zones_.erase(it);
}

// The finish -------------------------------------------------------------------------------------

void PlayerScriptModetwo::finishh() {
    const int level = level_no();
    set_shown(backwrong, false);
    // Physics lets go of the car before the Mover is switched on below, so that forces and the
    // Mover do not both move it.
    if (RigidBody* body = object().get<RigidBody>()) body->set_kinematic(true);
    set_shown(EndContrl, false);
    set_shown(entry(line, level), false);
    set_shown(entry(PModel, level), false);
    if (Mover* m = object().get<Mover>()) m->set_enabled(true);
    store().set_int(keys::CompleteLevelM2, 1);
    start_sequence("Wincall", Wincall());
}

// Counted from the finish, the win object and end camera appear at 1 s, the park button at 5 s,
// and the car parks by itself at 20 s. A tap more than 3.5 s before that has already hidden the
// button, so the last check starts nothing.
Sequence PlayerScriptModetwo::Wincall() {
    co_await seconds(1);
    const int level = level_no();
    set_shown(entry(win, level), true);
    set_shown(back_marker_level(level) ? EndCameraR : EndCamera, true);
    co_await seconds(4);
    set_shown(ParkArrow ? &ParkArrow->object() : nullptr, true);
    co_await seconds(15);
    // Not tapped in time: park by itself.
    if (ParkArrow && ParkArrow->object().shown())
        start_sequence("wait_for_park_animation", wait_for_park_animation());
}

void PlayerScriptModetwo::parking_button() {
    // The button still takes taps during the sequence's first half second, so this can run more
    // than once; the controller accepts a single completion.
    start_sequence("wait_for_park_animation", wait_for_park_animation());
}

Sequence PlayerScriptModetwo::wait_for_park_animation() {
    co_await seconds(0.5);
    if (ParkArrow) {
        // Without its picture the button takes no more taps (nor does the PARK button on
        // it); its animation plays on.
        ParkArrow->enabled = false;
        set_buttons_interactable(ParkArrow->object(), false);
        set_shown(ParkArrow->object().child(0), true);
        set_shown(ParkArrow->object().child(1), true);
    }
    co_await seconds(3);
    set_shown(ParkArrow ? &ParkArrow->object() : nullptr, false);
    // Reported 3.5 s after the tap. The controller waits another 2 s, so coins and the complete
    // panel come after 5.5 s.
    GameControllerM2::instance.with([](GameControllerM2& c) { c.LevelCompleteM2park(); });
}

} // namespace kerbside
