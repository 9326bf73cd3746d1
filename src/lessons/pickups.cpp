// Checkpoints and pickups: zones tagged "checkpoint" on the route. Each pays 10 coins at once and
// adds 10 to the tally that the next complete report shows; a pickup (one of six names) also
// shows its banner with "+10" for half a second, saying which pickup and near which place.
#include "lessons/player_script.hpp"

#include "lessons/scene_refs.hpp"
#include "platform/runtime/scene.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/drive_journal.hpp"
#include "shell/places.hpp"
#include "shell/progress.hpp"

#include <array>
#include <string_view>

namespace kerbside {

namespace {

struct Pickup {
    std::string_view zone_name;
    Object* PlayerScript::*banner;
    const char* sequence;
    const char* said; // what the banner calls it
};

const std::array<Pickup, 6> kPickups{{
    {"CP coin", &PlayerScript::Earning, "coinsofcall", "Coin"},
    {"CP heart", &PlayerScript::Earningheart, "heartofcall", "Heart"},
    {"CP box", &PlayerScript::Earningbox, "boxofcall", "Box"},
    {"CP candy", &PlayerScript::Earningcandy, "candyofcall", "Candy"},
    {"CP diamond", &PlayerScript::Earningdiamond, "diamondofcall", "Diamond"},
    {"CP key", &PlayerScript::Earningkey, "keyofcall", "Key"},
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
    const Pickup* pickup = nullptr;
    for (const Pickup& p : kPickups)
        if (zone.name() == p.zone_name) pickup = &p;
    // A pickup lies along a street between the places a level names: near the nearest one.
    std::string where = place_of(zone);
    if (where.empty() && !place_near(zone).empty()) where = "near " + place_near(zone);
    std::string why = rule_at(pickup ? pickup->said : "Checkpoint", where);
    log().write("reward +10: " + why);
    if (DriveJournal* journal = journal_of(scene())) journal->note(10, false, why);
    if (!pickup) return;
    Object* banner = this->*pickup->banner;
    lessons::restart_banner(banner, 5, "+10");
    lessons::explain_banner(banner, why);
    start_sequence(pickup->sequence, hide_banner_after(banner));
}

Sequence PlayerScript::hide_banner_after(Object* banner) {
    co_await seconds(0.5);
    lessons::hide(banner);
}

} // namespace kerbside
