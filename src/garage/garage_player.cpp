#include "garage/garage_player.hpp"

#include "garage/guarded.hpp"
#include "garage/store.hpp"

#include <array>
#include <string_view>

namespace kerbside {

using garage::set_shown;

namespace {

constexpr std::string_view kEffectTag = "Open_effect";
constexpr std::string_view kStopTag = "StopGarage";
constexpr std::string_view kLockTag = "lockcar";

constexpr std::array<std::string_view, 5> kEffectZones{"effect1", "effect2", "effect3", "effect4",
                                                       "effect5"};

// The car number a stop zone stands for when it makes a car current: "2" to "5"; 0 otherwise.
int stop_zone_car(std::string_view name) {
    if (name.size() == 1 && name[0] >= '2' && name[0] <= '5') return name[0] - '0';
    return 0;
}

} // namespace

void GaragePlayer::on_trigger_enter(Object& other) {
    const std::string& tag = other.tag();
    if (tag == kEffectTag) {
        for (std::size_t i = 0; i < kEffectZones.size(); ++i)
            if (other.name() == kEffectZones[i]) {
                set_shown(garage::entry(effect, static_cast<int>(i)), true);
                break;
            }
    } else if (tag == kStopTag) {
        if (other.name() == "1") {
            // Car 1 is current already; the store leaves its select button alone.
            Store::instance.with([](Store& s) { set_shown(s.SelectBtn, true); });
        } else if (int car = stop_zone_car(other.name())) {
            Store::CarNo = car;
        }
        Store::instance.with([](Store& s) { s.SelectCar(); });
    } else if (tag == kLockTag) {
        set_shown(lockbutton, true);
    }
}

void GaragePlayer::on_trigger_exit(Object& other) {
    const std::string& tag = other.tag();
    if (tag == kEffectTag) {
        // The five zone highlights only; anything listed after them is not theirs to hide.
        for (std::size_t i = 0; i < kEffectZones.size(); ++i)
            set_shown(garage::entry(effect, static_cast<int>(i)), false);
    } else if (tag == kStopTag) {
        set_shown(PlayBtn, false);
        Store::CarNo = 1;
        Store::instance.with([](Store& s) { s.SelectCar(); });
    } else if (tag == kLockTag) {
        set_shown(lockbutton, false);
    }
}

void GaragePlayer::Play() {
    set_shown(LoadingPnl, true);
}

} // namespace kerbside
