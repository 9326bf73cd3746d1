/*
 * Runs a lesson as a set of timed sequences started by `start`, by the car's endings and by the
 * buttons. `start` resets what the previous scene may have left behind and launches the intro,
 * after which `enginestart` releases the car. Both endings hide the car, show an advertisement
 * panel for two seconds and then bring up their result panel. From there the buttons request a
 * scene, and `LevelNo`, which outlives the scene, tells the next controller which level to set up.
 * The waits follow the engine's time scale, so a paused game slows them too.
 */
#include "lessons/game_controller.hpp"

#include "lessons/scene_refs.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/runtime/level.hpp"
#include "platform/services/ads.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/drive_journal.hpp"
#include "shell/progress.hpp"
#include "shell/scenes.hpp"

#include <array>
#include <limits>
#include <string>

namespace kerbside {

using lessons::entry;
using lessons::hide;
using lessons::show;
using run_wide::MainMenuValues;
using run_wide::StoreValues;

namespace {

// One set of engine sound limits, copied as a whole into a car's `VehicleController`.
struct EngineSound {
    float min_pitch, max_pitch, min_volume, max_volume, idle_volume;
};
// Silent until the engine button; then the running sound (the minimum volume is meant to be
// above the maximum).
constexpr EngineSound kSilent{0, 0, 0, 0, 0};
constexpr EngineSound kRunning{0.5f, 1, 0.6f, 0.25f, 0.2f};

void set_engine_sound(Object* car, const EngineSound& s) {
    // A gap in `Cars`, or a car without a vehicle controller, is passed over, so callers can loop
    // over the whole list.
    if (!car) return;
    VehicleController* v = car->get<VehicleController>();
    if (!v) return;
    v->min_pitch = s.min_pitch;
    v->max_pitch = s.max_pitch;
    v->min_volume = s.min_volume;
    v->max_volume = s.max_volume;
    v->idle_volume = s.idle_volume;
}

// Anchor of each of the six driving buttons, by stored layout ("Steer" 0 to 3).
constexpr std::array<std::array<std::size_t, 6>, 4> kLayouts{{
    {5, 6, 7, 8, 9, 10},
    {0, 1, 2, 3, 4, 11},
    {5, 6, 7, 8, 9, 12},
    {0, 1, 2, 3, 4, 12},
}};

} // namespace

void GameController::describe(Schema<GameController>& s) {
    s.field("Seatbelt", &GameController::Seatbelt);
    s.field("CoinText", &GameController::CoinText);
    s.field("CarunlockSound", &GameController::CarunlockSound);
    s.field("LevelFailPanel", &GameController::LevelFailPanel);
    s.field("LevelCompletePanel", &GameController::LevelCompletePanel);
    s.field("LoadingPanel", &GameController::LoadingPanel);
    s.field("Adv_panel_complete", &GameController::Adv_panel_complete);
    s.field("Adv_panelfail", &GameController::Adv_panelfail);
    s.field("EngineButton", &GameController::EngineButton);
    s.field("Earning", &GameController::Earning);
    s.field("Sound", &GameController::Sound);
    s.field("Gameplay_music", &GameController::Gameplay_music);
    s.field("Winmusic", &GameController::Winmusic);
    s.field("licensepanel", &GameController::licensepanel);
    s.field("flag", &GameController::flag);
    s.field("Levels", &GameController::Levels, at_least(5));
    s.field("positions", &GameController::positions, at_least(5));
    s.field("levelInst", &GameController::levelInst, at_least(5));
    s.field("Cars", &GameController::Cars, at_least(5));
    s.field("CameraStart", &GameController::CameraStart, at_least(5));
    // The minimum sizes follow the indices in use: a layout moves buttons 0 to 5 and names anchors
    // up to 12, hence 6 and 13. A new anchor in `kLayouts` needs a larger minimum here.
    s.field("Bton", &GameController::Bton, at_least(6));
    s.field("BtnPos", &GameController::BtnPos, at_least(13));
    s.field("Flag_player_pos", &GameController::Flag_player_pos, at_least(5));
    s.field("loadingtxt", &GameController::loadingtxt, at_least(3));

    s.operation("enginestart", &GameController::enginestart);
    s.operation("Gotolevels", &GameController::Gotolevels);
    s.operation("RESTART", &GameController::RESTART);
    s.operation("next", &GameController::next);
    s.operation("LicenseOK", &GameController::LicenseOK);
    s.operation("HOME", &GameController::HOME);
    s.operation("st_cntrl_left", &GameController::st_cntrl_left);
    s.operation("PauseGame", &GameController::PauseGame);
    s.operation("ResumeGame", &GameController::ResumeGame);
    s.operation("SeatbeltFun", &GameController::SeatbeltFun);
    s.operation("ChangeControlbutton", &GameController::ChangeControlbutton);
    s.operation("SetAllAudios", &GameController::SetAllAudios);

    s.run_wide("Gotolevel", &GameController::Gotolevel);
    s.run_wide("Goto_modes", &GameController::Goto_modes);
    s.run_wide("Seatbeltrule", &GameController::Seatbeltrule);
}

Object* GameController::chosen_car() const {
    return entry(Cars, run_wide::car_index());
}

void GameController::start() {
    // A scene left while paused would otherwise start at the slow time scale, with the intro's
    // waits stretched.
    engine().set_time_scale(1);
    instance = self<GameController>();
    for (Object* car : Cars)
        set_engine_sound(car, kSilent);
    arrange_buttons(store().get_int(keys::Steer));
    // This value is run-wide, so without the reset a belt fastened in the last lesson would still
    // count in this one.
    Seatbeltrule = false;
    start_sequence("StartCamera", StartCamera());
    show(entry(Levels, MainMenuValues::LevelNo));
    SetAllAudios();
    ads().hide_top_left_banner();
    ads().hide_top_right_banner();
    ads().hide_bottom_left_banner();
    ads().show_top_banner();
}

void GameController::update() {
    // Read from the store every frame, so code that pays or fines need not touch the label.
    lessons::set_text(CoinText, std::to_string(store().get_int(keys::Dollars)));
}

// A button takes the place of its anchor; its size stays as placed.
void GameController::move_button(std::size_t button, std::size_t anchor) {
    Object* b = entry(Bton, static_cast<int>(button));
    Object* a = entry(BtnPos, static_cast<int>(anchor));
    if (!b || !a) return;
    UiRect* br = b->get<UiRect>();
    UiRect* ar = a->get<UiRect>();
    // Between two UI rects the anchor is copied along with x and y, since the same offset from
    // another anchor would land elsewhere. Width and height are left alone. If either object lacks
    // a `UiRect`, the world position is copied instead.
    if (br && ar) {
        br->anchor = ar->anchor;
        br->rect.x = ar->rect.x;
        br->rect.y = ar->rect.y;
    } else {
        Transform t = b->world();
        t.position = a->world_position();
        b->set_world(t);
    }
}

void GameController::arrange_buttons(int steer) {
    // Any other stored value leaves the buttons where the scene put them.
    if (steer < 0 || steer > 3) return;
    // The column is the button and the value its anchor: with `steer` 1, button 0 goes to anchor 0
    // and button 5 to anchor 11.
    const auto& layout = kLayouts[static_cast<std::size_t>(steer)];
    for (std::size_t i = 0; i < layout.size(); ++i)
        move_button(i, layout[i]);
}

void GameController::show_loading_text(int index) {
    show(entry(loadingtxt, index));
}

// Intro -----------------------------------------------------------------------------------------

Sequence GameController::StartCamera() {
    // Car and level are read once and kept across the waits, so the camera hidden later is the one
    // shown here.
    int car_index = run_wide::car_index();
    int level = MainMenuValues::LevelNo;
    Object* car = entry(Cars, car_index);
    show(entry(CameraStart, car_index));
    // A lesson that has its own opening shot shows it over the car's intro camera.
    Object* level_root = entry(Levels, level);
    const LevelInfo* info = level_root ? level_root->get<LevelInfo>() : nullptr;
    // Held weakly because five seconds pass before it is hidden, and the object may be gone by
    // then.
    Weak<Object> opening = info && info->intro ? info->intro->handle() : Weak<Object>{};
    show(opening.get());
    if (car) {
        car->show();
        if (flag) flag->set_parent(car);
        if (Object* start = entry(positions, level)) {
            // Starts from the car's own transform and replaces only position and rotation, so
            // whatever else it holds is kept.
            Transform place = car->world();
            Transform from = start->world();
            place.position = from.position;
            place.rotation = from.rotation;
            // A car with a rigid body is moved through the body, so that physics and the object
            // agree on the place; one without is moved directly.
            if (RigidBody* body = car->get<RigidBody>())
                body->teleport(place.position, place.rotation);
            else
                car->set_world(place);
            sync_physics(*car);
        }
        // Done after the car has moved: the spot is read in world coordinates, and earlier it
        // could still give the place the car came from.
        if (Object* spot = entry(Flag_player_pos, car_index); spot && flag) {
            Transform t = flag->world();
            t.position = spot->world_position();
            flag->set_world(t);
        }
    }
    // Timeline in game seconds: the camera until 5, the instructions from 5, the unlock sound at
    // 5.4, and at 10.4 the check whether the instructions are still open. If they are, the engine
    // button follows at 10.41.
    co_await seconds(5);

    hide(entry(CameraStart, car_index));
    hide(opening.get());
    Object* instructions = entry(levelInst, level);
    show(instructions);
    co_await seconds(0.4);

    show(CarunlockSound);
    co_await seconds(5);

    // A player who closed the instructions brings the engine button up from the panel itself.
    if (!instructions || !instructions->shown()) co_return;
    co_await seconds(0.01);
    instructions->hide();
    show(EngineButton);
}

void GameController::enginestart() {
    // Every car gets the running sound, but only the chosen one is released to the physics below;
    // until its body stops being kinematic, forces do not move it.
    for (Object* car : Cars)
        set_engine_sound(car, kRunning);
    if (Object* car = chosen_car())
        if (RigidBody* body = car->get<RigidBody>()) body->set_kinematic(false);
}

// Endings ---------------------------------------------------------------------------------------

void GameController::LevelComplete() {
    // The car goes at once, while the result panel waits for the sequence. Showing that panel is
    // what triggers its report.
    hide(chosen_car());
    show(Adv_panel_complete);
    start_sequence("Wait_for_advpanl", Wait_for_advpanl());
}

Sequence GameController::Wait_for_advpanl() {
    co_await seconds(2);
    hide(Adv_panel_complete);
    hide(Gameplay_music);
    ads().hide_top_banner();
    // The panel's report and the unlock of the next level are saved together.
    store().transaction([&] { show(LevelCompletePanel); });
    // A finished lesson is heard: the win music starts with the panel, when music is on.
    hide(Winmusic);
    // A stored 0 means music on, the same reading as in `SetAllAudios`.
    if (store().get_int(keys::Music) == 0) show(Winmusic);
}

void GameController::Wait_for_advpanl_failpanl() {
    hide(chosen_car());
    show(Adv_panelfail);
    start_sequence("Wait_for_advpanlfailpanl", Wait_for_advpanlfailpanl());
}

// The losing twin of `Wait_for_advpanl`: the same two seconds, but no win music and no transaction
// around the panel.
Sequence GameController::Wait_for_advpanlfailpanl() {
    co_await seconds(2);
    hide(Adv_panelfail);
    ads().hide_top_banner();
    show(LevelFailPanel);
    hide(Gameplay_music);
}

// Result buttons --------------------------------------------------------------------------------

void GameController::RESTART() {
    // Must come back to 1 before the load is waited for: at the pause's 0.01 the 1.5 seconds would
    // last 150. `LevelNo` is untouched, so the same level loads again.
    engine().set_time_scale(1);
    start_sequence("loadingcallseenM1", loadingcallseenM1());
    ads().show_bottom_left_rect_banner();
    show(LoadingPanel);
    show_loading_text(1);
    engine().set_master_volume(1);
}

void GameController::next() {
    // A second tap while the next level loads would skip a level (or run past the fifth).
    if (sequence_running("loadingcallseenM1")) return;
    // Kept because `LevelNo` changes on the next step, while the choice below depends on the level
    // just finished: 4 is the fifth, counted from 0.
    int finished = MainMenuValues::LevelNo;
    // Saturates: a number set far out of range (a tester's `set value`) must not overflow.
    if (finished < std::numeric_limits<int>::max()) MainMenuValues::LevelNo = finished + 1;
    if (finished == 4) {
        // The fifth lesson ends with the licence card instead of a sixth level.
        hide(Gameplay_music);
        ads().hide_bottom_left_banner();
        ads().hide_top_left_banner();
        ads().hide_top_right_banner();
        show(licensepanel);
        hide(LevelCompletePanel);
    } else {
        // The guard above looks for this name. `RESTART` uses it too, so a tap on next during a
        // restart is also ignored.
        start_sequence("loadingcallseenM1", loadingcallseenM1());
        ads().show_bottom_left_rect_banner();
        show(LoadingPanel);
        show_loading_text(1);
    }
    engine().set_master_volume(1);
}

// Goes to the garage directly, without the loading panel, the interstitial or the wait that `HOME`
// has.
void GameController::LicenseOK() {
    request_scene(std::string(scenes::Garage));
    Goto_modes = true;
}

void GameController::HOME() {
    hide(chosen_car());
    // Reset before the sequence starts, so that leaving from a paused game does not stretch its
    // wait.
    engine().set_time_scale(1);
    show(LoadingPanel);
    show_loading_text(2);
    start_sequence("loadingcallseenGarage", loadingcallseenGarage());
    ads().show_bottom_left_rect_banner();
    engine().set_master_volume(1);
    ads().hide_top_banner();
    ads().hide_bottom_left_banner();
}

void GameController::Gotolevels() {
    request_scene(std::string(scenes::Garage));
    // The request is the same as in `LicenseOK`; this flag instead of `Goto_modes` is what tells
    // the two arrivals apart.
    Gotolevel = true;
    ads().hide_bottom_left_banner();
}

// Serves every level, since the scene is the same one: the controller that starts in it reads
// `LevelNo` and shows that level's root.
Sequence GameController::loadingcallseenM1() {
    ads().show_interstitial();
    co_await seconds(1.5);
    request_scene(std::string(scenes::GamePlay));
}

Sequence GameController::loadingcallseenGarage() {
    ads().show_interstitial();
    co_await seconds(1.5);
    request_scene(std::string(scenes::Garage));
}

// While driving ---------------------------------------------------------------------------------

void GameController::PauseGame() {
    // Not 0: waits still run, a hundred times slower.
    engine().set_time_scale(0.01);
    // Mutes through the master volume, so the separate sound and music choices stay as they were
    // for `ResumeGame`.
    engine().set_master_volume(0);
    ads().hide_top_banner();
}

void GameController::ResumeGame() {
    engine().set_time_scale(1);
    engine().set_master_volume(1);
    // Puts the banners back as `start` left them, the top one shown and the three corner ones
    // hidden, whichever were up during the pause.
    ads().show_top_banner();
    ads().hide_bottom_left_banner();
    ads().hide_top_left_banner();
    ads().hide_top_right_banner();
}

// Slows and mutes like `PauseGame` but leaves the banners alone. It has no counterpart of its own:
// `ResumeGame`, or another call that restores both values, has to follow.
void GameController::st_cntrl_left() {
    engine().set_time_scale(0.01);
    engine().set_master_volume(0);
}

void GameController::SeatbeltFun() {
    // Disabling the button first keeps a second tap from paying again in this lesson.
    if (Seatbelt) Seatbelt->interactable = false;
    Seatbeltrule = true;
    store().add_int(keys::Dollars, 20);
    lessons::restart_banner(Earning, 5, "+20");
    lessons::explain_banner(Earning, "Seat belt on");
    log().write("reward +20: Seat belt on");
    // The journal entry must carry the same amount as the payment, because the complete panel adds
    // up the journal: this 20 and a booked -50 read "-$30". Without a journal the coins are still
    // paid.
    if (DriveJournal* journal = journal_of(scene())) journal->note(20, false, "Seat belt on");
}

void GameController::ChangeControlbutton() {
    // Flips the stored mode: nonzero stands for touch buttons and becomes the wheel with 0, and 0
    // becomes touch buttons with 1. The vehicle setting and the stored value change together, so
    // they do not drift apart.
    if (store().get_int(keys::Control) != 0) {
        VehicleController::set_control_mode(engine(), ControlMode::SteeringWheel);
        store().set_int(keys::Control, 0);
        // Only button 5 depends on the mode. With the wheel it sits at anchor 10 for a stored
        // `Steer` of 0 and at 11 otherwise; with touch buttons it sits at 12.
        move_button(5, store().get_int(keys::Steer) != 0 ? 11 : 10);
    } else {
        VehicleController::set_control_mode(engine(), ControlMode::TouchButtons);
        store().set_int(keys::Control, 1);
        move_button(5, 12);
    }
}

// Applies the stored choices, where 0 means on. `Winmusic` is left out because `Wait_for_advpanl`
// checks the music setting itself when the panel opens.
void GameController::SetAllAudios() {
    if (Sound) Sound->set_active(store().get_int(keys::Sound) == 0);
    if (Gameplay_music) Gameplay_music->set_active(store().get_int(keys::Music) == 0);
}

} // namespace kerbside
