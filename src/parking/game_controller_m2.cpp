/*
 * Runs a parking course from its opening shot to the request for the next scene. The run-wide
 * level and car numbers pick the entries of the scene arrays, and a number that an array does not
 * cover leads to null or a fallback. Control passes through timed sequences: the shot ends by
 * offering the start button, enginestart hands the car to physics, and the first ending claimed
 * through end_level waits two seconds before its result panel. Coins go straight to the store,
 * from which the label is refreshed, so no balance is kept here.
 */
#include "parking/game_controller_m2.hpp"

#include "parking/guarded.hpp"
#include "parking/hud.hpp"
#include "platform/physics/physics.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/services/ads.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "platform/services/progress_store.hpp"
#include "shell/drive_journal.hpp"
#include "shell/progress.hpp"
#include "shell/run_wide.hpp"
#include "shell/scenes.hpp"

#include <array>
#include <string>

namespace kerbside {

using parking::entry;
using parking::set_shown;

namespace {

// Read anew at each call. nextM2 raises the number while this scene still runs, so a sequence that
// needs one course throughout takes a copy before its first wait.
int level_no() {
    return run_wide::MainMenuValues::LevelNoM2;
}

// These are the same five fields that enginestart fills again; a field added to one belongs in the
// other too.
void silence(VehicleController& car) {
    car.min_pitch = 0;
    car.max_pitch = 0;
    car.min_volume = 0;
    car.max_volume = 0;
    car.idle_volume = 0;
}

// The anchors of the six controls for each stored layout: control 0, controls 1 to 4, control 5.
struct Layout {
    int first, block, last;
};
// Layout 1, {0, 1, 11}, puts control 0 on anchor 0, controls 1 to 4 on anchors 1 to 4 and control
// 5 on anchor 11. The highest anchor used is 12, hence the thirteen entries asked of BtnPos.
constexpr std::array<Layout, 4> kLayouts{{{5, 6, 10}, {0, 1, 11}, {5, 6, 12}, {0, 1, 12}}};

} // namespace

void GameControllerM2::describe(Schema<GameControllerM2>& s) {
    s.field("Seatbelt", &GameControllerM2::Seatbelt);
    s.field("CoinText", &GameControllerM2::CoinText);
    s.field("leveltime", &GameControllerM2::leveltime, at_least(kLevels));
    s.field("CarunlockSound", &GameControllerM2::CarunlockSound);
    s.field("LevelFailPanelM2", &GameControllerM2::LevelFailPanelM2);
    s.field("LevelCompletePanelM2", &GameControllerM2::LevelCompletePanelM2);
    s.field("EngineStartButton", &GameControllerM2::EngineStartButton);
    s.field("LoadingPanelM2", &GameControllerM2::LoadingPanelM2);
    s.field("Adv_panelM2_complete", &GameControllerM2::Adv_panelM2_complete);
    s.field("Adv_panelM2_fail", &GameControllerM2::Adv_panelM2_fail);
    s.field("Earning", &GameControllerM2::Earning);
    s.field("Sound", &GameControllerM2::Sound);
    s.field("Modetwo_music", &GameControllerM2::Modetwo_music);
    s.field("Winmusic", &GameControllerM2::Winmusic);
    s.field("flagM2", &GameControllerM2::flagM2);
    s.field("LevelsM2", &GameControllerM2::LevelsM2, at_least(kLevels));
    // Captions 1 and 2 are the ones shown, so three entries are needed although entry 0 is not
    // used here.
    s.field("LoadingPaneltxt", &GameControllerM2::LoadingPaneltxt, at_least(3));
    s.field("positionsM2", &GameControllerM2::positionsM2, at_least(kLevels));
    s.field("Cars", &GameControllerM2::Cars, at_least(kCars));
    s.field("CameraStart", &GameControllerM2::CameraStart, at_least(kLevels));
    s.field("Flag_player_posM2", &GameControllerM2::Flag_player_posM2, at_least(kCars));
    s.field("Bton", &GameControllerM2::Bton, at_least(6));
    s.field("BtnPos", &GameControllerM2::BtnPos, at_least(13));

    s.operation("enginestart", &GameControllerM2::enginestart);
    s.operation("SeatbeltFun", &GameControllerM2::SeatbeltFun);
    s.operation("ChangeControlbutton", &GameControllerM2::ChangeControlbutton);
    s.operation("PauseGame", &GameControllerM2::PauseGame);
    s.operation("ResumeGame", &GameControllerM2::ResumeGame);
    s.operation("RESTART", &GameControllerM2::RESTART);
    s.operation("nextM2", &GameControllerM2::nextM2);
    s.operation("HOME", &GameControllerM2::HOME);
    s.operation("GotolevelsM2", &GameControllerM2::GotolevelsM2);
    s.operation("SetAllAudios", &GameControllerM2::SetAllAudios);
    s.operation("LevelCompleteM2", &GameControllerM2::LevelCompleteM2);
    s.operation("LevelCompleteM2park", &GameControllerM2::LevelCompleteM2park);
    s.operation("Wait_for_advpanl_failpanl", &GameControllerM2::Wait_for_advpanl_failpanl);
}

VehicleController* GameControllerM2::chosen_car() const {
    return entry(Cars, run_wide::car_index());
}

void GameControllerM2::wake() {
    instance = self<GameControllerM2>();
}

void GameControllerM2::start() {
    // The time scale belongs to the engine and not to this scene, and StartCamera's waits depend
    // on it.
    engine().set_time_scale(1);
    for (VehicleController* car : Cars)
        silence(*car);
    place_controls(store().get_int(keys::Steer));
    Seatbeltrule = false;
    // The complete panel reads this for the seat-belt reward of this course only.
    Seatbeltpress = false;
    start_sequence("StartCamera", StartCamera());
    set_shown(entry(LevelsM2, level_no()), true);
    SetAllAudios();
    ads().hide_top_left_banner();
    ads().hide_top_right_banner();
    ads().hide_bottom_left_banner();
    ads().show_top_banner();
}

void GameControllerM2::update() {
    // Polled each frame, so a payment made anywhere through the store reaches the label without a
    // call to this class.
    if (CoinText) CoinText->text = std::to_string(store().get_int(keys::Dollars));
}

void GameControllerM2::place_controls(int steer) {
    // A stored value outside 0 to 3 leaves the controls where the scene has them.
    if (steer < 0 || steer >= static_cast<int>(kLayouts.size())) return;
    const Layout& l = kLayouts[static_cast<std::size_t>(steer)];
    parking::place_on(entry(Bton, 0), entry(BtnPos, l.first));
    // The block is consecutive: layout 2 has block 6, so controls 1 to 4 go to anchors 6, 7, 8 and
    // 9.
    for (int i = 0; i < 4; ++i)
        parking::place_on(entry(Bton, 1 + i), entry(BtnPos, l.block + i));
    parking::place_on(entry(Bton, 5), entry(BtnPos, l.last));
}

// Level and car are fixed before the first wait, so the camera switched off later is the one
// switched on here. A missing car skips the placing, but the shot and the start button still come.
Sequence GameControllerM2::StartCamera() {
    const int level = level_no();
    VehicleController* car = chosen_car();
    Object* car_obj = car ? &car->object() : nullptr;
    // Parented before the car is moved, so that the flag belongs to the car from the start point
    // onwards.
    if (flagM2 && car_obj) flagM2->set_parent(car_obj);
    set_shown(entry(CameraStart, level), true);
    set_shown(car_obj, true);
    if (Object* start = entry(positionsM2, level); start && car_obj) {
        const Transform at = start->world();
        // A car with a body is moved through physics, so that body and object agree on the place.
        // Without one the object is set directly and keeps its own scale, not the start point's.
        if (RigidBody* body = car->body())
            body->teleport(at.position, at.rotation);
        else
            car_obj->set_world({at.position, at.rotation, car_obj->world().scale});
    }
    // Comes after the car has been placed, so a seat point riding on the car gives its final
    // position. Only the position is replaced; the flag's rotation and scale stay.
    if (Object* seat = entry(Flag_player_posM2, run_wide::car_index()); seat && flagM2 && car_obj) {
        Transform t = flagM2->world();
        t.position = seat->world_position();
        flagM2->set_world(t);
    }
    log().write("get position");
    log().write(run_wide::StoreValues::CarNo);
    // A course without a time gets 0. With a time of 6 the camera goes off after 6 s and the start
    // button appears at 6.4 s.
    co_await seconds(parking::number(leveltime, level, 0.0f));
    set_shown(entry(CameraStart, level), false);
    co_await seconds(0.4);
    set_shown(CarunlockSound, true);
    set_shown(EngineStartButton, true);
}

// The sound values go to all cars, but only the chosen car's body is released. Until its kinematic
// flag is cleared, forces do not move it.
void GameControllerM2::enginestart() {
    for (VehicleController* car : Cars) {
        car->max_volume = 0.25f;
        car->min_pitch = 0.5f;
        car->idle_volume = 0.2f;
        car->max_pitch = 1;
        car->min_volume = 0.6f;
    }
    if (VehicleController* car = chosen_car())
        if (RigidBody* body = car->body()) body->set_kinematic(false);
}

void GameControllerM2::SetAllAudios() {
    // A stored 0 means on and any other value off, for sound and music alike; complete_after_adv
    // tests the music key in the same way.
    set_shown(Sound, store().get_int(keys::Sound) == 0);
    set_shown(Modetwo_music, store().get_int(keys::Music) == 0);
}

void GameControllerM2::SeatbeltFun() {
    // Disabled before paying, so the button gives its coins once per course.
    if (Seatbelt) Seatbelt->interactable = false;
    Seatbeltrule = true;
    Seatbeltpress = true;
    // Stored at once and not at the finish, so the 20 coins stay even when the course fails later.
    store().add_int(keys::Dollars, kSeatbeltReward);
    // The amount is written out as text, so a change of kSeatbeltReward has to be made here as
    // well. The explanation follows the replay because it is meant for a banner just shown.
    parking::replay_banner(Earning, 5, "+20");
    parking::explain_banner(Earning, "Seat belt on");
    if (DriveJournal* journal = journal_of(scene()))
        journal->note(kSeatbeltReward, false, "Seat belt on");
}

// Switches between the two modes, keeping the engine's mode and the stored one in step: 0 is the
// steering wheel, 1 the touch buttons. Only control 5 moves: to anchor 12 for touch, and back to
// 10 when the stored layout is 0 or to 11 otherwise.
void GameControllerM2::ChangeControlbutton() {
    if (store().get_int(keys::Control) != 0) {
        VehicleController::set_control_mode(engine(), ControlMode::SteeringWheel);
        store().set_int(keys::Control, 0);
        const int anchor = store().get_int(keys::Steer) != 0 ? 11 : 10;
        parking::place_on(entry(Bton, 5), entry(BtnPos, anchor));
    } else {
        VehicleController::set_control_mode(engine(), ControlMode::TouchButtons);
        store().set_int(keys::Control, 1);
        parking::place_on(entry(Bton, 5), entry(BtnPos, 12));
    }
}

void GameControllerM2::PauseGame() {
    // Not 0: waits still run, a hundred times slower.
    engine().set_time_scale(0.01);
    // Also engine-wide, which is why ResumeGame and the restart, next and home buttons each put it
    // back to 1.
    engine().set_master_volume(0);
    ads().hide_top_banner();
}

void GameControllerM2::ResumeGame() {
    engine().set_time_scale(1);
    engine().set_master_volume(1);
    ads().show_top_banner();
    ads().hide_bottom_left_banner();
    ads().hide_top_left_banner();
    ads().hide_top_right_banner();
}

// The end of the course -------------------------------------------------------------------------

bool GameControllerM2::end_level() {
    // Nothing clears ended_ again; another try needs a newly loaded scene. If a failure is claimed
    // while the park animation still runs, the later completion gets false and changes nothing.
    if (ended_) return false;
    ended_ = true;
    return true;
}

void GameControllerM2::LevelCompleteM2() {
    if (!end_level()) return;
    if (VehicleController* car = chosen_car()) car->object().hide();
    set_shown(Adv_panelM2_complete, true);
    // The end is claimed before this wait, so a second call during the two seconds cannot start
    // another payment.
    start_sequence("Wait_for_advpanl", Wait_for_advpanl());
}

void GameControllerM2::LevelCompleteM2park() {
    if (!end_level()) return;
    if (VehicleController* car = chosen_car()) car->object().hide();
    set_shown(Adv_panelM2_complete, true);
    start_sequence("Wait_for_advpanlparking", Wait_for_advpanlparking());
}

Sequence GameControllerM2::Wait_for_advpanl() {
    co_await seconds(2);
    complete_after_adv();
}

Sequence GameControllerM2::Wait_for_advpanlparking() {
    co_await seconds(2);
    complete_after_adv();
}

// Both completion sequences meet here after end_level has let one of them through, so the reward
// is added once per course.
void GameControllerM2::complete_after_adv() {
    set_shown(Adv_panelM2_complete, false);
    set_shown(Modetwo_music, false);
    ads().hide_top_banner();
    // The reward and the unlock that the complete panel records when it is shown are saved
    // together.
    store().transaction([&] {
        // Added before the panel is shown, because the panel writes the balance when it first
        // appears and should include these coins.
        store().add_int(keys::Dollars, kLevelReward);
        parking::replay_banner(Earning, 5, "+2000");
        parking::explain_banner(Earning, "Parked in the bay");
        if (DriveJournal* journal = journal_of(scene()))
            journal->note(kLevelReward, false, "Parked in the bay");
        set_shown(LevelCompletePanelM2, true);
    });
    // A finished course is heard: the win music starts with the panel, when music is on.
    set_shown(Winmusic, false);
    // Hidden just before, so that showing it counts as a new appearance even if it was already on.
    set_shown(Winmusic, store().get_int(keys::Music) == 0);
}

// Shares the claim with the completions but pays nothing; coins already stored for the seat belt
// are not taken back.
void GameControllerM2::Wait_for_advpanl_failpanl() {
    if (!end_level()) return;
    if (VehicleController* car = chosen_car()) car->object().hide();
    set_shown(Adv_panelM2_fail, true);
    start_sequence("Wait_for_advpanl_failpanlMtwo", Wait_for_advpanl_failpanlMtwo());
}

Sequence GameControllerM2::Wait_for_advpanl_failpanlMtwo() {
    co_await seconds(2);
    set_shown(Adv_panelM2_fail, false);
    ads().hide_top_banner();
    set_shown(Modetwo_music, false);
    set_shown(LevelFailPanelM2, true);
}

// Leaving the course ----------------------------------------------------------------------------

void GameControllerM2::show_loading(int caption) {
    set_shown(LoadingPanelM2, true);
    set_shown(entry(LoadingPaneltxt, caption), true);
}

void GameControllerM2::RESTART() {
    // The button may be pressed while paused. At a scale of 0.01 the 1.5 s wait before loading
    // would last 150 s.
    engine().set_time_scale(1);
    start_sequence("loadingcallMtwoseenMtwo", loadingcallMtwoseenMtwo());
    ads().show_bottom_left_rect_banner();
    show_loading(1);
    engine().set_master_volume(1);
}

void GameControllerM2::nextM2() {
    // A second tap while the next course loads would skip a course (or run past the last).
    if (sequence_running("loadingcallMtwoseenMtwo")) return;
    // The last course, and any number past it, leads back to the mode panel.
    int& level = run_wide::MainMenuValues::LevelNoM2;
    // Level numbers count from 0, so with 20 courses 19 is the last: 18 still goes on to 19, while
    // 19 leaves for the garage.
    if (level >= kLevels - 1) {
        log().write("garage");
        request_scene(std::string(scenes::Garage));
        Goto_modesM2 = true;
        ads().hide_bottom_left_banner();
        ads().hide_top_left_banner();
        ads().hide_top_right_banner();
    } else {
        log().write("2ndMode");
        // Raised through the reference, so the run-wide value itself changes and the next scene's
        // start reads the new course from it.
        ++level;
        start_sequence("loadingcallMtwoseenMtwo", loadingcallMtwoseenMtwo());
        ads().show_bottom_left_rect_banner();
        show_loading(1);
    }
    engine().set_master_volume(1);
}

void GameControllerM2::HOME() {
    if (VehicleController* car = chosen_car()) car->object().hide();
    engine().set_time_scale(1);
    show_loading(2);
    start_sequence("loadingcallM2seenGarage", loadingcallM2seenGarage());
    ads().show_bottom_left_rect_banner();
    engine().set_master_volume(1);
    ads().hide_top_banner();
    ads().hide_bottom_left_banner();
}

void GameControllerM2::GotolevelsM2() {
    request_scene(std::string(scenes::Garage));
    GotolevelM2 = true;
    ads().hide_bottom_left_banner();
}

// Used by both RESTART and nextM2; the level number alone decides whether the same course or the
// next one loads. nextM2 looks for this sequence by name, so the name must match in all three
// places.
Sequence GameControllerM2::loadingcallMtwoseenMtwo() {
    ads().show_interstitial();
    co_await seconds(1.5);
    request_scene(std::string(scenes::ModeTwo));
}

// The advertisement comes halfway, so the garage is requested 3 s after the button.
Sequence GameControllerM2::loadingcallM2seenGarage() {
    co_await seconds(1.5);
    ads().show_interstitial();
    co_await seconds(1.5);
    request_scene(std::string(scenes::Garage));
}

} // namespace kerbside
