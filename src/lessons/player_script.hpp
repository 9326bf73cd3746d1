// The judge on the player's car in a lesson. Every trigger zone the car enters is looked up by
// its tag: traffic lights, stop signs, turn announcements and checks, speed stretches,
// checkpoints and pickups, the parking place. Obeying a rule pays coins and counts towards the
// report; breaking one costs coins and a heart, and the third heart fails the level. The speed
// in a stretch is compared with its limit every frame. The parking place leads through the
// parking manoeuvre to level complete.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/runtime/components.hpp"
#include "shell/run_wide.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kerbside {

class PlayerScript final : public Behaviour, public run_wide::PlayerScriptValues {
public:
    Object* speedImage = nullptr;   // the stop prompt while waiting at a stop sign
    Object* notification = nullptr; // the warning of a stop sign left early
    Object* controlcanvas = nullptr;
    Object* EndCamera = nullptr;
    Object* EndContrl = nullptr;
    Object* ParkArrow = nullptr; // with an image; children 0 and 1 play the parking
    Object* leftimage = nullptr;
    Object* Rightimage = nullptr;
    Object* LeftIndicator = nullptr;
    Object* RightIndicator = nullptr;
    Object* Deduction = nullptr; // fine banner; child 6 carries the amount label
    Object* Earning = nullptr;   // earning banner; child 5 carries the amount label
    Object* Finishsound = nullptr;
    AudioSource* CheckpopintSound = nullptr;
    std::vector<Object*> hearts;               // at least three
    std::vector<Object*> PlayerCountryProfile; // country badges, by stored country index
    // Pickup banners, each with its amount label on child 5.
    Object* Earningheart = nullptr;
    Object* Earningbox = nullptr;
    Object* Earningcandy = nullptr;
    Object* Earningdiamond = nullptr;
    Object* Earningkey = nullptr;

    // Traffic-light lock: both set together when a light is judged, cleared 7.5 s later.
    bool rightsignal = false;
    bool wrongsignal = false;
    bool check = false; // the last announced turn was a left one
    bool Speedcheck25 = false;
    bool Speedcheck50 = false;
    bool Speedcheck100 = false;
    Weak<Object> Col; // the stop-sign zone entered last

    static void describe(Schema<PlayerScript>& s);

    void start() override;
    void update() override;
    void on_trigger_enter(Object& zone) override;
    // Running into a building of the level is a bump, once for each building and touch.
    void on_collision_enter(Object& other) override;

    // The parking button: plays the parking at once.
    void parking_button();
    // A bump (into a traffic car, a building, onto the pavement): a fine with its reason and
    // place, and a heart. Not one of the rules the report counts.
    void bump(int coins, const std::string& why);

private:
    void judge_zone(Object& zone);
    void turn_check(Object& zone);
    void checkpoint_zone(Object& zone); // pickups.cpp

    // `why`: the rule and the place, for the banner, the log and the drive's journal ("Red
    // light — Quay St lights"). Every fine costs a heart too.
    void fine(int coins, std::string_view text, const std::string& why);
    void reward(int coins, std::string_view text, const std::string& why);
    void lose_heart();
    void third_heart_check();
    void set_drag(float drag);

    Sequence signalfalsecall();
    Sequence waitforearning();
    Sequence warningcall();
    Sequence failcall();
    Sequence wait_for_park();
    Sequence wait_for_park_animationM();
    // Pickup banners (pickups.cpp).
    Sequence hide_banner_after(Object* banner);

    // A car made of several colliders reports one zone once per collider: a zone counts once
    // per frame.
    std::vector<Weak<Object>> entered_this_frame_;
    std::uint64_t entered_frame_ = 0;
    std::string stretch_place_[3]; // where the 25, 50 and 100 stretch in force began
    std::vector<std::pair<Weak<Object>, double>> hit_; // building piece, game time last touched
};

} // namespace kerbside
