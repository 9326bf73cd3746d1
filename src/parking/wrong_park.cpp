#include "parking/wrong_park.hpp"

#include "parking/guarded.hpp"

namespace kerbside {

void WrongPark::on_trigger_enter(Object& other) {
    // Held from the first step of the overlap, so that the finish detector arriving in the step
    // after is already refused.
    on_trigger_stay(other);
}

void WrongPark::on_trigger_stay(Object& other) {
    if (other.tag() != "finishpoint") return;
    wrongpark = true;
    parking::set_shown(wrongmsg, true);
}

void WrongPark::on_trigger_exit(Object& other) {
    if (other.tag() != "finishpoint") return;
    wrongpark = false;
    parking::set_shown(wrongmsg, false);
}

} // namespace kerbside
