/*
 * Turns the zones the car enters, the buildings it hits and its speed in a stretch into coins,
 * hearts and banners. Zones pass through on_trigger_enter, which drops repeats within a frame, to
 * judge_zone, which branches on the tag. Outcomes that need time run as named sequences, so a
 * later zone can stop one: leaving a stop sign early cancels its pending reward. notstop counts
 * the lost hearts and is also the index of the next one to hide; from three on, third_heart_check
 * slows the car, hides the controls and fails the level. Stoprule counts the lights, stops and
 * turns done right.
 */
#include "lessons/player_script.hpp"

#include "lessons/game_controller.hpp"
#include "lessons/scene_refs.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/runtime/scene.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "platform/services/progress_store.hpp"
#include "platform/ui/ui.hpp"
#include "shell/drive_journal.hpp"
#include "shell/places.hpp"
#include "shell/progress.hpp"

#include <algorithm>

namespace kerbside {

using lessons::entry;
using lessons::hide;
using lessons::show;

namespace {

void show_child(Object& zone, std::size_t index) {
    if (Object* c = zone.child(index)) c->show();
}
// Takes a pointer, unlike show_child, because the stop-sign zone in Col may be gone when
// waitforearning hides its child.
void hide_child(Object* obj, std::size_t index) {
    if (!obj) return;
    if (Object* c = obj->child(index)) c->hide();
}

// The limits in force in a stretch: fined strictly above these speeds.
constexpr float kLimit25 = 36, kLimit50 = 51, kLimit100 = 71;

} // namespace

void PlayerScript::describe(Schema<PlayerScript>& s) {
    s.field("speedImage", &PlayerScript::speedImage);
    s.field("notification", &PlayerScript::notification);
    s.field("controlcanvas", &PlayerScript::controlcanvas);
    s.field("EndCamera", &PlayerScript::EndCamera);
    s.field("EndContrl", &PlayerScript::EndContrl);
    s.field("ParkArrow", &PlayerScript::ParkArrow);
    s.field("leftimage", &PlayerScript::leftimage);
    s.field("Rightimage", &PlayerScript::Rightimage);
    s.field("LeftIndicator", &PlayerScript::LeftIndicator);
    s.field("RightIndicator", &PlayerScript::RightIndicator);
    s.field("Deduction", &PlayerScript::Deduction);
    s.field("Earning", &PlayerScript::Earning);
    s.field("Finishsound", &PlayerScript::Finishsound);
    s.field("CheckpopintSound", &PlayerScript::CheckpopintSound);
    // lose_heart hides entries 0, 1 and 2 in turn, and the third loss fails the level.
    s.field("hearts", &PlayerScript::hearts, at_least(3));
    s.field("PlayerCountryProfile", &PlayerScript::PlayerCountryProfile, at_least(1));
    s.field("Earningheart", &PlayerScript::Earningheart);
    s.field("Earningbox", &PlayerScript::Earningbox);
    s.field("Earningcandy", &PlayerScript::Earningcandy);
    s.field("Earningdiamond", &PlayerScript::Earningdiamond);
    s.field("Earningkey", &PlayerScript::Earningkey);
    s.operation("parking_button", &PlayerScript::parking_button);
    s.run_wide("Stoprule", &PlayerScript::Stoprule);
    s.run_wide("notstop", &PlayerScript::notstop);
}

// The counters must be zero before anything is judged: with a leftover 3 in notstop, bump would
// ignore every hit and the next broken rule would fail the level at once.
void PlayerScript::start() {
    // A stored index outside the list shows no badge.
    show(entry(PlayerCountryProfile, store().get_int(keys::CountryProfile)));
    start_journal(scene(), object());
    Stoprule = 0;
    notstop = 0;
    store().set_int(keys::CompleteLevelM2, 0);
    rightsignal = false;
    wrongsignal = false;
    check = false;
}

// Common steps ----------------------------------------------------------------------------------

void PlayerScript::fine(int coins, std::string_view text, const std::string& why) {
    // `coins` comes in positive and is taken off here; `text` is shown as given, so the two must
    // agree, as 100 and "-100" do. Taking the heart is left to the caller.
    store().add_int(keys::Dollars, -coins);
    // restart_banner hides the banner's "Why" line, so explain_banner has to come after it.
    lessons::restart_banner(Deduction, 6, text);
    lessons::explain_banner(Deduction, why);
    log().write("fine " + std::string(text) + ": " + why);
    // The journal gets the signed amount, with true for a broken rule; reward passes false.
    if (DriveJournal* journal = journal_of(scene())) journal->note(-coins, true, why);
}

// Does not touch Stoprule: lights, stops and turns raise it beside their reward, the speed
// stretches do not.
void PlayerScript::reward(int coins, std::string_view text, const std::string& why) {
    store().add_int(keys::Dollars, coins);
    lessons::restart_banner(Earning, 5, text);
    lessons::explain_banner(Earning, why);
    log().write("reward " + std::string(text) + ": " + why);
    if (DriveJournal* journal = journal_of(scene())) journal->note(coins, false, why);
}

void PlayerScript::on_collision_enter(Object& other) {
    // The buildings of a lesson are its "block_" pieces; the car's own wheels, the ground and the
    // traffic (judged by the traffic itself) are none of them.
    const Object* piece = piece_of(other);
    // rfind from position 0 is a prefix test: only names that begin with "block_" go on.
    if (!piece || piece->name().rfind("block_", 0) != 0) return;
    double now = engine().game_time();
    for (auto& [was, when] : hit_)
        if (was.get() == piece) {
            // Scraping along a wall touches and parts many times: one bump a second at most.
            bool again = now - when > 1.0;
            // Refreshed on ignored touches too, so the second runs from the last touch: touches at
            // 0, 0.8 and 1.6 s make one bump, and another at 2.7 s makes a second.
            when = now;
            if (!again) return;
            bump(100, rule_at("Hit a building", place_near(other)));
            return;
        }
    // First touch of this piece, so it counts at once; the loop above finds this entry on later
    // touches.
    hit_.emplace_back(const_cast<Object*>(piece)->handle(), now);
    bump(100, rule_at("Hit a building", place_near(other)));
}

void PlayerScript::bump(int coins, const std::string& why) {
    // After the third heart the lesson is over: nothing more to judge.
    if (notstop >= 3 || coins <= 0) return;
    // 100 becomes "-100", the same form the zone fines pass.
    std::string text = std::to_string(-coins);
    // Whatever one bump books is saved together.
    store().transaction([&] { fine(coins, text, why); });
    // The heart goes first, since third_heart_check reads the new count.
    lose_heart();
    third_heart_check();
}

// Hides before counting: with none lost yet, entry 0 goes and notstop becomes 1.
void PlayerScript::lose_heart() {
    // Past the third heart (in the half second before the fail path) there is none left to hide.
    hide(entry(hearts, notstop));
    // The cap only stops the count from growing on; every value from 3 up means the same to
    // third_heart_check.
    if (notstop < 1000) ++notstop;
}

void PlayerScript::set_drag(float drag) {
    if (RigidBody* body = object().get<RigidBody>()) body->drag = drag;
}

// To be called after lose_heart. Below three it does nothing.
void PlayerScript::third_heart_check() {
    if (notstop < 3) return;
    set_drag(3);
    hide(controlcanvas);
    start_sequence("failcall", failcall());
}

// Every frame: the speed in a stretch ---------------------------------------------------------

void PlayerScript::update() {
    log().write(notstop);
    // `flag` points at the stretch being judged so that a fine can end it. When several are in
    // force, the one with the lowest limit is judged.
    bool* flag = nullptr;
    float limit = 0;
    int stretch = 0;
    if (Speedcheck25) {
        flag = &Speedcheck25;
        limit = kLimit25;
    } else if (Speedcheck50) {
        flag = &Speedcheck50;
        limit = kLimit50;
        stretch = 1;
    } else if (Speedcheck100) {
        flag = &Speedcheck100;
        limit = kLimit100;
        stretch = 2;
    } else {
        return;
    }
    // In the 25 stretch, 36 passes and 37 is fined, with the heart taken in the same frame.
    if (VehicleController::current_speed_kmh(engine()) > limit) {
        static const char* const rule[] = {"Speed 25", "Speed 50", "Speed 100"};
        std::string why = rule_at(rule[stretch], stretch_place_[stretch]);
        store().transaction([&] { fine(100, "-100", why); });
        // One fine per stretch, and no reward at its end.
        *flag = false;
        lose_heart();
        third_heart_check();
    }
}

// Zones -----------------------------------------------------------------------------------------

void PlayerScript::on_trigger_enter(Object& zone) {
    std::uint64_t frame = scene().frame_count();
    // The first zone of a new frame empties the list, so a zone entered again later counts again.
    if (frame != entered_frame_) {
        entered_this_frame_.clear();
        entered_frame_ = frame;
    }
    bool seen = std::any_of(entered_this_frame_.begin(), entered_this_frame_.end(),
                            [&](const Weak<Object>& w) { return w.get() == &zone; });
    if (seen) return;
    // Noted before judging, so the next collider reporting this zone in the same frame is dropped.
    entered_this_frame_.push_back(zone.handle());
    // Whatever one zone books is saved together.
    store().transaction([&] { judge_zone(zone); });
}

// Runs inside on_trigger_enter's transaction. At most one branch is taken, and a tag not named
// here does nothing. A destroyed zone stays until the end of the frame, so its place can still be
// read after destroy.
void PlayerScript::judge_zone(Object& zone) {
    const std::string& tag = zone.tag();
    if (tag == "openfinsh") {
        show_child(zone, 0);
        log().write("open finish ");
    } else if (tag == "arrow") {
        show_child(zone, 0);
        hide_child(&zone, 1);
    } else if (tag == "checkpoint") {
        checkpoint_zone(zone);
    } else if (tag == "red") {
        // Red and green share one lock: once either is judged, zones of both tags are ignored
        // until signalfalsecall clears the two flags.
        if (rightsignal) return;
        // The sequence waits before clearing the flags, so those set just below hold for the whole
        // 7.5 s.
        start_sequence("signalfalsecall", signalfalsecall());
        fine(100, "-100", rule_at("Red light", place_of(zone)));
        rightsignal = true;
        wrongsignal = true;
        lose_heart();
        third_heart_check();
    } else if (tag == "notred") {
        if (wrongsignal) return;
        rightsignal = true;
        wrongsignal = true;
        start_sequence("signalfalsecall", signalfalsecall());
        reward(50, "+50", rule_at("Green light", place_of(zone)));
        ++Stoprule;
    } else if (tag == "stopsign") {
        // waitforearning needs the zone 3.5 s later, to hide its child and name its place.
        Col = zone.handle();
        show(speedImage);
        // Once per stop sign.
        if (BoxCollider* box = zone.get<BoxCollider>()) box->set_enabled(false);
        show_child(zone, 0);
        start_sequence("waitforearning", waitforearning());
    } else if (tag == "Rightturn") {
        check = false;
        scene().destroy(zone);
        show(Rightimage);
    } else if (tag == "Leftturn") {
        check = true;
        scene().destroy(zone);
        show(leftimage);
    } else if (tag == "trueturn") {
        turn_check(zone);
    } else if (tag == "Doller") {
        // Entered while the stop is still being timed, this costs 50 coins and a heart; stopping
        // the sequence keeps the +30 from being paid.
        scene().destroy(zone);
        lose_heart();
        hide(speedImage);
        fine(50, "-50", rule_at("Stop left early", place_of(zone)));
        stop_sequence("waitforearning");
        third_heart_check();
    } else if (tag == "Doller1") {
        // The milder form of leaving early: a notice for two seconds and no coins, so the journal
        // gets 0, still marked as a broken rule. The heart is lost all the same.
        scene().destroy(zone);
        hide(speedImage);
        stop_sequence("waitforearning");
        start_sequence("warningcall", warningcall());
        show(notification);
        std::string why = rule_at("Stop left early", place_of(zone));
        log().write("warning: " + why);
        if (DriveJournal* journal = journal_of(scene())) journal->note(0, true, why);
        lose_heart();
        third_heart_check();
    } else if (tag == "parking") {
        set_drag(5.5f);
        show(EndCamera);
        hide(EndContrl);
        start_sequence("wait_for_park", wait_for_park());
    } else if (tag == "SpeedLimitstart") {
        // The place is kept because the fine or reward comes later, from update or from the end
        // zone.
        Speedcheck25 = true;
        stretch_place_[0] = place_of(zone);
    } else if (tag == "SpeedLimitend") {
        // update clears the flag when it fines the stretch, so a driver caught speeding gets no
        // +50 here.
        if (!Speedcheck25) return;
        reward(50, "+50", rule_at("Kept to 25", stretch_place_[0]));
        Speedcheck25 = false;
    } else if (tag == "SpeedLimitstart50") {
        Speedcheck50 = true;
        stretch_place_[1] = place_of(zone);
    } else if (tag == "SpeedLimitend50") {
        if (!Speedcheck50) return;
        reward(50, "+50", rule_at("Kept to 50", stretch_place_[1]));
        Speedcheck50 = false;
    } else if (tag == "SpeedLimitstart100") {
        Speedcheck100 = true;
        stretch_place_[2] = place_of(zone);
    } else if (tag == "SpeedLimitend100") {
        if (!Speedcheck100) return;
        reward(50, "+50", rule_at("Kept to 100", stretch_place_[2]));
        Speedcheck100 = false;
    }
}

// Judges by the indicator alone, against the turn announced last. `check` starts false, so with no
// announcement yet a right turn is expected.
void PlayerScript::turn_check(Object& zone) {
    scene().destroy(zone);
    hide(Rightimage);
    hide(leftimage);
    Object* expected = check ? LeftIndicator : RightIndicator;
    std::string turn = check ? "left turn" : "right turn";
    std::string place = place_of(zone);
    if (!place.empty()) turn += ", " + place;
    // An indicator that the scene does not provide counts as not switched on.
    if (expected && expected->active()) {
        reward(50, "+50", "Indicator \u2014 " + turn);
        ++Stoprule;
    } else {
        fine(100, "-100", "No indicator \u2014 " + turn);
        lose_heart();
        third_heart_check();
    }
    // The indicator goes off after the turn.
    hide(LeftIndicator);
    hide(RightIndicator);
}

void PlayerScript::parking_button() {
    start_sequence("wait_for_park_animationM", wait_for_park_animationM());
}

// Sequences -------------------------------------------------------------------------------------

Sequence PlayerScript::signalfalsecall() {
    co_await seconds(7.5);
    rightsignal = false;
    wrongsignal = false;
}

// Pays only if it runs to its end: the "Doller" and "Doller1" zones stop it by name.
Sequence PlayerScript::waitforearning() {
    co_await seconds(3.5);
    hide(speedImage);
    hide_child(Col.get(), 0);
    // The zone may have gone during the wait; the reward is then booked without a place.
    std::string where = Col.get() ? place_of(*Col.get()) : "";
    // This runs after the zone's own transaction has closed, so it opens another.
    store().transaction([&] { reward(30, "+30", rule_at("Full stop", where)); });
    ++Stoprule;
}

Sequence PlayerScript::warningcall() {
    co_await seconds(2);
    hide(notification);
}

Sequence PlayerScript::failcall() {
    log().write("failcalll");
    co_await seconds(0.5);
    GameController::instance.with([](GameController& c) { c.Wait_for_advpanl_failpanl(); });
}

// The arrow appears after 4 s; if it is still shown 15 s later, the parking starts without a tap,
// 19 s after the zone.
Sequence PlayerScript::wait_for_park() {
    co_await seconds(4);
    show(ParkArrow);
    co_await seconds(15);
    if (ParkArrow && ParkArrow->shown())
        start_sequence("wait_for_park_animationM", wait_for_park_animationM());
}

Sequence PlayerScript::wait_for_park_animationM() {
    co_await seconds(0.5);
    if (ParkArrow) {
        // The arrow's picture goes, and with it the taps (the PARK button on it included);
        // the object stays, for its two children.
        if (Image* image = ParkArrow->get<Image>()) image->enabled = false;
        set_buttons_interactable(*ParkArrow, false);
        show_child(*ParkArrow, 0);
        show_child(*ParkArrow, 1);
    }
    // Gives the two children three seconds before the arrow goes and the level is completed, 3.5 s
    // after the sequence began.
    co_await seconds(3);
    hide(ParkArrow);
    GameController::instance.with([](GameController& c) { c.LevelComplete(); });
    show(Finishsound);
}

} // namespace kerbside
