/*
 * Turns an accepted bay entry into a finishh() call on the car's script.
 */
#include "parking/finishscript_m2.hpp"

#include "parking/player_script_modetwo.hpp"
#include "parking/wrong_park.hpp"
#include "platform/physics/physics.hpp"

namespace kerbside {

void FinishscriptM2::on_trigger_enter(Object& other) {
    // A refused entry leaves the bay enabled, so entering again can still finish.
    if (other.tag() != "finishpoint" || WrongPark::wrongpark) return;
    if (BoxCollider* bay = other.get<BoxCollider>()) bay->set_enabled(false);
    PlayerScriptModetwo::instance.with([](PlayerScriptModetwo& car) { car.finishh(); });
}

} // namespace kerbside
