// Checkpoints and pickups: zones tagged "checkpoint" on the route. Each pays 10 coins at once and
// adds 10 to the tally that the next complete report shows; a pickup (one of six names) also
// shows its banner with "+10" for half a second.
#include "lessons/player_script.hpp"

#include "lessons/scene_refs.hpp"
#include "platform/runtime/scene.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/progress.hpp"

#include <array>
#include <string_view>

namespace kerbside {

namespace {

struct Pickup {
    std::string_view zone_name;
    Object* PlayerScript::*banner;
    const char* sequence;
};

const std::array<Pickup, 6> kPickups{{
    {"CP coin", &PlayerScript::Earning, "coinsofcall"},
    {"CP heart", &PlayerScript::Earningheart, "heartofcall"},
    {"CP box", &PlayerScript::Earningbox, "boxofcall"},
    {"CP candy", &PlayerScript::Earningcandy, "candyofcall"},
    {"CP diamond", &PlayerScript::Earningdiamond, "diamondofcall"},
    {"CP key", &PlayerScript::Earningkey, "keyofcall"},
}};

} // namespace

void PlayerScript::checkpoint_zone(Object& zone) {
    // Removed at the end of the frame: its name can still be read below.
    scene().destroy(zone);
    if (CheckpopintSound) CheckpopintSound->play();
    store().transaction([&] {
        store().add_int(keys::Dollars, 10);
        store().add_int(keys::Checkpoint, 10);
    });
    log().write(zone.name());
    for (const Pickup& p : kPickups) {
        if (zone.name() != p.zone_name) continue;
        Object* banner = this->*p.banner;
        lessons::restart_banner(banner, 5, "+10");
        start_sequence(p.sequence, hide_banner_after(banner));
        return;
    }
}

Sequence PlayerScript::hide_banner_after(Object* banner) {
    co_await seconds(0.5);
    lessons::hide(banner);
}

} // namespace kerbside
